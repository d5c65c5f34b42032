// Surfaces, our own raster ops on them, and their images in files. Pixels are 0x00RRGGBB;
// every op clips at all four edges and accepts negative placements.
#pragma once
#include <cstdint>
#include <string>
#include "platform/draw/pixels.h"

struct Surface {
  int left = 0, top = 0;  // position in the window's client area
  int width = 0, height = 0;
  bool visible = false;
  uint32_t backColour = 0;
  bool persistent = false;  // persistent-image switch (kept for the screens; we always keep pixels)
  uint32_t fillColour = 0xFFFFFF;
  Pixels px;             // width * height, row-major
  uint64_t version = 0;  // bumped by every change, so a present can skip an unchanged picture
};

enum Rop { SRCCOPY, SRCAND, SRCPAINT };

constexpr uint32_t RGB(int r, int g, int b) {
  return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

void SurfaceResize(Surface& s, int width, int height);
void ClearSurface(Surface& s);                      // fills with backColour
uint32_t GetPixel(const Surface& s, int x, int y);  // 0 outside

void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);
// Scales src (sx, sy, sw, sh) onto dst (x, y, w, h), nearest source pixel.
void StretchBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy,
                int sw, int sh, Rop rop);
// The masked sprite: mask with SRCAND, then picture with SRCPAINT.
void MaskedSprite(Surface& dst, int x, int y, int w, int h, const Surface& sheet, int picX,
                  int picY, int maskX, int maskY);

void PSet(Surface& s, int x, int y, uint32_t colour);
// Both end points are drawn.
void Line(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// Both corners are included, whatever their order.
void FilledBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// Outline in colour, inside in the surface's fill colour.
void FramedBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour);
// A disc of the pixels with dx*dx + dy*dy <= r*r + r; its rim (pixels with a 4-neighbour
// outside the disc) in colour, the rest in the surface's fill colour. r < 0 draws nothing.
void Circle(Surface& s, int cx, int cy, int r, uint32_t colour);

// Images in files: BMP in and out through SDL, PNG out through libpng.

// Loads a BMP of exactly the surface's size into it. False when it cannot be read or has
// another size, with the reason in why when asked for.
bool LoadBmp(Surface& s, const std::string& path, std::string* why = nullptr);
// Writes a surface as a 24-bit BMP.
bool SaveBmp(const Surface& s, const std::string& path);
// Writes a surface as an 8-bit RGB PNG into a new file, never through a link nor over what is
// there (NameTaken then); Failed, with a reason naming the file, leaves no file behind.
enum class Saved { Written, NameTaken, Failed };
Saved SavePng(const Surface& s, const std::string& path, std::string& error);
