// The program's icon: one sprite of a sheet source, cut to what it paints, scaled up by whole
// pixels so it stays crisp, centred on a transparent square. Written as PNG for the desktop's
// icon theme, or as a 32-bit BMP with alpha for the window, which SDL reads without help.
// Also the store screenshots: a headless screenshot (24-bit BMP) doubled, as PNG.
//
// Icon source format, '#' comments:
//   sprite SHEET NAME    the sprite NAME of the sheet source SHEET (beside this file)
// PNG output: 8-bit RGBA, not interlaced, its image data in stored (uncompressed) deflate
// blocks. BMP output: BITMAPV4HEADER, BI_BITFIELDS with an alpha mask, bottom-up rows.
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include "tools/assetgen/assetgen.h"

namespace {
struct Box {
  int x0, y0, x1, y1;  // x1, y1 past the end
};

Box Painted(const Picture& p) {
  Box b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.argb[static_cast<std::size_t>(y * p.width + x)] >> 24) {
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
      }
  return b;
}

Picture Scaled(const Picture& sprite, const std::string& path, int size) {
  const Box b = Painted(sprite);
  if (b.x1 <= b.x0) throw AssetError(path + ": the sprite paints nothing");
  const int w = b.x1 - b.x0, h = b.y1 - b.y0;
  const int scale = size / std::max(w, h);
  if (scale < 1)
    throw AssetError(path + ": the sprite is larger than " + std::to_string(size) + " pixels");
  const int left = (size - w * scale) / 2, top = (size - h * scale) / 2;
  Picture out{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), 0)};
  for (int y = 0; y < h * scale; ++y)
    for (int x = 0; x < w * scale; ++x)
      out.argb[static_cast<std::size_t>((top + y) * size + left + x)] =
          sprite
              .argb[static_cast<std::size_t>((b.y0 + y / scale) * sprite.width + b.x0 + x / scale)];
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBE32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks: no compression needed for a few kB, and no library.
Bytes Zlib(const Bytes& raw) {
  Bytes z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);
    PutLE16(z, static_cast<std::uint32_t>(n));
    PutLE16(z, static_cast<std::uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(z, b << 16 | a);
  return z;
}

Bytes EncodePng(const Picture& p) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBE32(header, static_cast<std::uint32_t>(p.width));
  PutBE32(header, static_cast<std::uint32_t>(p.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  Bytes raw;
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.argb[static_cast<std::size_t>(y * p.width + x)];
      raw.insert(raw.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
    }
  }
  PutChunk(out, "IDAT", Zlib(raw));
  PutChunk(out, "IEND", {});
  return out;
}

Bytes EncodeBmp32(const Picture& p) {
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(p.width * p.height * 4);
  Bytes out = BmpHeaders(p.width, p.height, 32, 3 /* BI_BITFIELDS */, 108, imageBytes);
  for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
    PutLE32(out, mask);
  PutLE32(out, 0x73524742);             // 'sRGB'
  out.resize(out.size() + 36 + 12, 0);  // end points and gammas, unused with sRGB
  for (int y = p.height - 1; y >= 0; --y)
    for (int x = 0; x < p.width; ++x)
      PutLE32(out, p.argb[static_cast<std::size_t>(y * p.width + x)]);
  return out;
}

// The headless run's screenshots: 24-bit BI_RGB, bottom-up, as platform/draw/image.cpp writes them.
Picture ReadBmp24(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le(28, 2) != 24 || le(30, 4) != 0)
    throw AssetError(path + ": not a 24-bit uncompressed BMP");
  const int w = static_cast<int>(le(18, 4)), h = static_cast<int>(le(22, 4));
  const std::size_t offset = le(10, 4),
                    row = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
      offset + row * static_cast<std::size_t>(h) > b.size())
    throw AssetError(path + ": a BMP of a size this tool does not read");
  Picture p{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t at =
          offset + static_cast<std::size_t>(h - 1 - y) * row + static_cast<std::size_t>(x) * 3;
      p.argb[static_cast<std::size_t>(y * w + x)] =
          0xFF000000u | b[at + 2] << 16 | b[at + 1] << 8 | b[at];
    }
  return p;
}

Picture Doubled(const Picture& p) {
  Picture out{p.width * 2, p.height * 2, std::vector<std::uint32_t>(p.argb.size() * 4)};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.argb[static_cast<std::size_t>(y * out.width + x)] =
          p.argb[static_cast<std::size_t>(y / 2 * p.width + x / 2)];
  return out;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

Bytes MakeIcon(const std::string& path, int size, bool png) {
  const std::vector<SourceLine> lines = ReadSource(path);
  if (lines.size() != 1) throw AssetError(path + ": expected one line 'sprite SHEET NAME'");
  const auto w = SplitWords(lines[0].text);
  if (w.size() != 3 || w[0] != "sprite")
    Fail(path, lines[0].number, "expected 'sprite SHEET NAME'");
  const Picture icon = Scaled(SheetSprite(FolderOf(path) + "/" + w[1], w[2]), path, size);
  return png ? EncodePng(icon) : EncodeBmp32(icon);
}

Bytes MakeScreenshot(const std::string& path) { return EncodePng(Doubled(ReadBmp24(path))); }
