// Sprite sheets: character grids with a palette, written as the picture-and-mask BMPs that
// the masked sprite (mask AND, then picture OR) expects.
//
// Sheet source format, one directive per line, '#' comments:
//   sheet W H                     size of the bitmap in pixels
//   colour C RRGGBB               palette entry: grid character C is that colour, opaque;
//                                 '.' is reserved for transparent and cannot be redefined
//   sprite NAME W H at X Y mask MX MY
//     followed by exactly H rows of W characters: the picture goes to (X, Y), and a mask
//     derived from it (black where opaque, white where '.') goes to (MX, MY)
//   sprite NAME W H at X Y mask shared MX MY
//     the same, but no mask is written: the cell at (MX, MY) must be another sprite's
//     picture, and the sprite composes through it as it stands
// Every pixel may be written once; overlapping cells are a fault. Unwritten areas stay
// black. Output: 24-bit uncompressed BMP, BITMAPINFOHEADER, bottom-up rows padded to 4 bytes.
#include <map>
#include "tools/assetgen/assetgen.h"

namespace {
struct Rgb {
  std::uint8_t r, g, b;
};

struct Cell {
  int x, y, w, h;
};

struct Sheet {
  std::string path;
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  std::vector<int> owner;  // index into names, -1 while unwritten
  std::vector<std::string> names;
  std::vector<std::pair<Cell, int>> sharedMasks;  // cell and line, checked once all is read
  std::vector<Cell> pictures;
  std::map<std::string, Picture> sprites;  // each sprite as drawn, for the icon
};

constexpr Rgb Black{0, 0, 0};
constexpr Rgb White{255, 255, 255};

void Claim(Sheet& s, const Cell& c, int line, const std::string& what) {
  if (c.x < 0 || c.y < 0 || c.x + c.w > s.width || c.y + c.h > s.height)
    Fail(s.path, line,
         what + " lies outside the " + std::to_string(s.width) + "x" + std::to_string(s.height) +
             " sheet");
  for (int y = c.y; y < c.y + c.h; ++y)
    for (int x = c.x; x < c.x + c.w; ++x) {
      const int i = y * s.width + x;
      if (s.owner[i] >= 0)
        Fail(s.path, line,
             what + " overlaps " + s.names[s.owner[i]] + " at (" + std::to_string(x) + ", " +
                 std::to_string(y) + ")");
      s.owner[i] = static_cast<int>(s.names.size());
    }
  s.names.push_back(what);
}

Rgb ParseColour(const std::string& path, int line, const std::string& hex) {
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    Fail(path, line, "colour '" + hex + "' is not RRGGBB");
  const unsigned long v = std::stoul(hex, nullptr, 16);
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

Bytes EncodeBmp(const Sheet& s) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(s.width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(s.height);
  Bytes out = BmpHeaders(s.width, s.height, 24, 0 /* BI_RGB */, 40, imageBytes);
  for (int y = s.height - 1; y >= 0; --y) {
    const std::size_t rowStart = out.size();
    for (int x = 0; x < s.width; ++x) {
      const Rgb& p = s.pixels[static_cast<std::size_t>(y * s.width + x)];
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
    out.resize(rowStart + rowBytes, 0);
  }
  return out;
}
using Palette = std::map<char, Rgb>;

void ReadColour(Palette& palette, const std::string& path, const SourceLine& head) {
  const auto w = SplitWords(head.text);
  if (w.size() != 3 || w[1].size() != 1) Fail(path, head.number, "expected 'colour C RRGGBB'");
  if (w[1][0] == '.') Fail(path, head.number, "'.' is the transparent character");
  if (palette.count(w[1][0])) Fail(path, head.number, "colour '" + w[1] + "' defined twice");
  palette[w[1][0]] = ParseColour(path, head.number, w[2]);
}

// Reads one sprite header and its rows from lines[i], leaving i after the last row.
void ReadSprite(Sheet& s, const Palette& palette, const std::vector<SourceLine>& lines,
                std::size_t& i) {
  const SourceLine& head = lines[i++];
  const auto w = SplitWords(head.text);
  const std::string& path = s.path;
  const int n = head.number;
  const bool shared = w.size() == 11 && w[8] == "shared";
  if ((w.size() != 10 && !shared) || w[4] != "at" || w[7] != "mask")
    Fail(path, n, "expected 'sprite NAME W H at X Y mask [shared] MX MY'");
  const std::string& name = w[1];
  const Cell pic{static_cast<int>(ParseLong(path, n, w[5], 0, s.width)),
                 static_cast<int>(ParseLong(path, n, w[6], 0, s.height)),
                 static_cast<int>(ParseLong(path, n, w[2], 1, s.width)),
                 static_cast<int>(ParseLong(path, n, w[3], 1, s.height))};
  const std::size_t mx = shared ? 9 : 8;
  const Cell mask{static_cast<int>(ParseLong(path, n, w[mx], 0, s.width)),
                  static_cast<int>(ParseLong(path, n, w[mx + 1], 0, s.height)), pic.w, pic.h};
  if (s.sprites.count(name)) Fail(path, n, "sprite " + name + " defined twice");
  Picture& drawn = s.sprites[name];
  drawn = {pic.w, pic.h, std::vector<std::uint32_t>(static_cast<std::size_t>(pic.w * pic.h), 0)};
  Claim(s, pic, n, name + " picture");
  s.pictures.push_back(pic);
  if (shared) s.sharedMasks.push_back({mask, n});
  else Claim(s, mask, n, name + " mask");
  for (int row = 0; row < pic.h; ++row) {
    if (i >= lines.size()) Fail(path, n, name + " needs " + std::to_string(pic.h) + " rows");
    const SourceLine& r = lines[i++];
    if (static_cast<int>(r.text.size()) != pic.w)
      Fail(path, r.number,
           name + " row is " + std::to_string(r.text.size()) + " wide, not " +
               std::to_string(pic.w));
    for (int col = 0; col < pic.w; ++col) {
      const char c = r.text[static_cast<std::size_t>(col)];
      const auto found = palette.find(c);
      if (c != '.' && found == palette.end())
        Fail(path, r.number, std::string("character '") + c + "' is not in the palette");
      const auto at = [&](const Cell& cell) {
        return static_cast<std::size_t>((cell.y + row) * s.width + cell.x + col);
      };
      s.pixels[at(pic)] = c == '.' ? Black : found->second;
      if (c != '.')
        drawn.argb[static_cast<std::size_t>(row * pic.w + col)] =
            0xFF000000u | found->second.r << 16 | found->second.g << 8 | found->second.b;
      if (!shared) s.pixels[at(mask)] = c == '.' ? White : Black;
    }
  }
}

void CheckSharedMasks(const Sheet& s) {
  for (const auto& [cell, line] : s.sharedMasks) {
    bool found = false;
    for (const Cell& p : s.pictures)
      found = found || (p.x == cell.x && p.y == cell.y && p.w == cell.w && p.h == cell.h);
    if (!found) Fail(s.path, line, "a shared mask must be exactly another sprite's picture cell");
  }
}

Sheet ReadSheet(const std::string& path) {
  const std::vector<SourceLine> lines = ReadSource(path);
  if (lines.empty()) throw AssetError(path + ": empty sheet source");
  Sheet s;
  s.path = path;
  const auto size = SplitWords(lines[0].text);
  if (size.size() != 3 || size[0] != "sheet")
    Fail(path, lines[0].number, "expected 'sheet W H' first");
  s.width = static_cast<int>(ParseLong(path, lines[0].number, size[1], 1, 4096));
  s.height = static_cast<int>(ParseLong(path, lines[0].number, size[2], 1, 4096));
  s.pixels.assign(static_cast<std::size_t>(s.width * s.height), Black);
  s.owner.assign(static_cast<std::size_t>(s.width * s.height), -1);
  Palette palette;
  for (std::size_t i = 1; i < lines.size();) {
    const std::string directive = SplitWords(lines[i].text)[0];
    if (directive == "colour") ReadColour(palette, path, lines[i++]);
    else if (directive == "sprite") ReadSprite(s, palette, lines, i);
    else Fail(path, lines[i].number, "unknown directive '" + directive + "'");
  }
  CheckSharedMasks(s);
  return s;
}
}  // namespace

Bytes MakeSheet(const std::string& path) { return EncodeBmp(ReadSheet(path)); }

Picture SheetSprite(const std::string& path, const std::string& name) {
  Sheet s = ReadSheet(path);
  auto found = s.sprites.find(name);
  if (found == s.sprites.end()) throw AssetError(path + ": no sprite " + name);
  return found->second;
}
