// BMP files in and out through SDL.
#include "platform/image.h"
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {
constexpr int64_t MaxSide = 8192;

// Starts at the highest byte and shifts each lower one in: 34 12 (hex) with n = 2 gives 0x12, then
// 0x1234.
uint32_t LittleEndian(const unsigned char* b, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

// SDL sizes its surface by the header before it reads a pixel, so a damaged header could
// ask for gigabytes; the size it claims is checked first.
bool PlausibleHeader(const std::string& path) {
  // 26 bytes reach just past the height field at 22 to 25; a shorter file fails the read and is
  // refused.
  unsigned char h[26] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[0] != 'B' || h[1] != 'M') return false;
  bool core = LittleEndian(h + 14, 4) == 12;  // the old header with 16-bit sizes
  int64_t w = core ? LittleEndian(h + 18, 2) : static_cast<int32_t>(LittleEndian(h + 18, 4));
  int64_t ht = core ? LittleEndian(h + 20, 2) : static_cast<int32_t>(LittleEndian(h + 22, 4));
  // A negative height is valid in a BMP and means rows stored top down, so the magnitude is
  // tested. The 64-bit type lets even the lowest 32-bit value be negated.
  return std::llabs(w) <= MaxSide && std::llabs(ht) <= MaxSide;
}
}  // namespace

bool LoadBmp(Surface& s, const std::string& path) {
  if (!PlausibleHeader(path)) return false;
  SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
  if (!bmp) return false;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(bmp);
  if (!rgb) return false;
  SDL_LockSurface(rgb);
  // Only the overlap is copied. A picture that is too small still changes the surface and its
  // version, although the result is false.
  int w = std::min(rgb->w, s.width), h = std::min(rgb->h, s.height);
  for (int y = 0; y < h; ++y) {
    // pitch is a row's length in bytes and may include padding, so the row is found by bytes
    // before the cast to pixels.
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                  static_cast<size_t>(y) * rgb->pitch);
    // The mask clears the unused top byte, which keeps the surface's 0x00RRGGBB form.
    for (int x = 0; x < w; ++x) s.px[static_cast<size_t>(y) * s.width + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(rgb);
  bool whole = rgb->w >= s.width && rgb->h >= s.height;
  SDL_FreeSurface(rgb);
  ++s.version;
  return whole;
}

bool SaveBmp(const Surface& s, const std::string& path) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 24, SDL_PIXELFORMAT_RGB24);
  if (!out) return false;
  SDL_LockSurface(out);
  for (int y = 0; y < s.height; ++y) {
    auto* row = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = s.px[static_cast<size_t>(y) * s.width + x];
      // RGB24 holds red, green and blue as successive bytes, so pixel x starts at byte 3 * x.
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
