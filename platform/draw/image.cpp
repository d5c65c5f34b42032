// BMP files in and out through SDL; PNG out through libpng.
#include <SDL.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include "platform/draw/draw.h"

namespace {
// Moves pictures between a Surface and files, with SDL handling BMP and libpng writing PNG.
// Loading checks the raw header, lets SDL decode, then copies into pixels the surface already has;
// it never resizes, and a refused file leaves pixels and version unchanged. Saving unpacks each
// 0x00RRGGBB word into red, green and blue bytes. LittleEndian folds bytes from the last to the
// first, so 0x40 0x01 gives 0x0140, or 320; n may be at most 4.
uint32_t LittleEndian(const unsigned char* b, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

// SDL sizes its surface by the header before it reads a pixel, so a damaged header could
// ask for gigabytes: the size it claims must be the surface's before SDL sees the file. A
// sheet of another size would put every cell in the wrong place.
std::string HeaderProblem(const std::string& path, const Surface& s) {
  // 14 bytes of file header and the first 12 of the next one, just enough for the last field read,
  // at 22 to 25. A shorter file fails the read and is refused.
  unsigned char h[26] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be opened";
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M')
    return "not a BMP file";
  bool core = LittleEndian(h + 14, 4) == 12;  // the old header with 16-bit sizes
  // Signed as read: under ?: the 16-bit size's unsigned type would make a negative one huge.
  int64_t w = core ? int64_t{LittleEndian(h + 18, 2)}
                   : int64_t{static_cast<int32_t>(LittleEndian(h + 18, 4))};
  int64_t ht = core ? int64_t{LittleEndian(h + 20, 2)}
                    : int64_t{static_cast<int32_t>(LittleEndian(h + 22, 4))};
  // For a surface 240 high, both 240 and -240 pass. The 64-bit absolute value also copes with the
  // lowest 32-bit number, which has no positive twin in 32 bits.
  if (w == s.width && std::llabs(ht) == s.height) return "";  // a negative height runs top down
  return std::to_string(w) + " x " + std::to_string(ht) + " pixels, not " +
         std::to_string(s.width) + " x " + std::to_string(s.height);
}

bool Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}
}  // namespace

bool LoadBmp(Surface& s, const std::string& path, std::string* why) {
  std::string problem = HeaderProblem(path, s);
  if (!problem.empty()) return Refuse(why, problem);
  SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
  if (!bmp) return Refuse(why, std::string("not a BMP SDL can read: ") + SDL_GetError());
  // Whatever the file's depth or palette, each pixel becomes one native 32-bit word laid out like
  // the surface's own.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(bmp);
  if (!rgb) return Refuse(why, std::string("cannot convert its pixels: ") + SDL_GetError());
  // The copy below runs to the surface's size, so a smaller decoded picture would be read past its
  // end.
  if (rgb->w != s.width || rgb->h != s.height) {
    SDL_FreeSurface(rgb);
    return Refuse(why, "its pixels are not the size its header gives");
  }
  SDL_LockSurface(rgb);
  for (int y = 0; y < s.height; ++y) {
    // The pitch counts bytes and may include padding, so the row is found with a byte pointer
    // before the cast.
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                  static_cast<size_t>(y) * rgb->pitch);
    // The top byte carries no colour and is masked off to keep pixels in the 0x00RRGGBB form.
    for (int x = 0; x < s.width; ++x)
      s.px[static_cast<size_t>(y) * s.width + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  ++s.version;
  return true;
}

bool SaveBmp(const Surface& s, const std::string& path) {
  // RGB24 means red, green, blue in memory order on any machine, which is why the bytes are stored
  // one by one.
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
  if (!out) return false;
  SDL_LockSurface(out);
  for (int y = 0; y < s.height; ++y) {
    auto* row = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = s.px[static_cast<size_t>(y) * s.width + x];
      row[3 * x] = (c >> 16) & 255;
      row[3 * x + 1] = (c >> 8) & 255;
      row[3 * x + 2] = c & 255;
    }
  }
  SDL_UnlockSurface(out);
  bool ok = SDL_SaveBMP(out, path.c_str()) == 0;
  SDL_FreeSurface(out);
  return ok;
}

Saved SavePng(const Surface& s, const std::string& path, std::string& error) {
  std::vector<unsigned char> rgb(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0; i < s.px.size(); ++i) {
    rgb[3 * i] = static_cast<unsigned char>(s.px[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(s.px[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(s.px[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.width);
  image.height = static_cast<png_uint_32>(s.height);
  image.format = PNG_FORMAT_RGB;
  // O_CREAT with O_EXCL makes checking for the name and creating it one step, so no other program
  // can slip a file in between.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EEXIST || errno == ELOOP)) return Saved::NameTaken;
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return Saved::Failed;
  }
  // The zero stride tells libpng that the rows are packed without padding, as rgb is.
  bool written = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  if (!written) error = "cannot write " + path + ": " + image.message;
  png_image_free(&image);
  // Closing flushes what is still buffered, so a full disk may show up only here. An earlier
  // libpng message is kept, being nearer the cause.
  if (std::fclose(f) != 0 && written) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (written) return Saved::Written;
  unlink(path.c_str());
  return Saved::Failed;
}
