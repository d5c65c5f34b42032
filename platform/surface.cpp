// Our own raster ops on 32-bit pixel buffers, clipped at every edge.
#include "platform/surface.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

// The old picture is not kept: every pixel becomes backColour. A negative size counts as 0 and
// leaves px empty.
void SurfaceResize(Surface& s, int width, int height) {
  s.width = std::max(width, 0);
  s.height = std::max(height, 0);
  s.px.assign(static_cast<size_t>(s.width) * s.height, s.backColour);
  ++s.version;
}

void ClearSurface(Surface& s) {
  std::fill(s.px.begin(), s.px.end(), s.backColour);
  ++s.version;
}

// Outside the surface the answer is 0, which a caller cannot tell from a stored 0.
uint32_t GetPixel(const Surface& s, int x, int y) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  return s.px[static_cast<size_t>(y) * s.width + x];
}

namespace {
inline void Put(Surface& s, int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.px[static_cast<size_t>(y) * s.width + x] = c;
}

inline uint32_t Combine(uint32_t d, uint32_t sp, Rop rop) {
  switch (rop) {
    case SRCAND: return d & sp;
    case SRCPAINT: return d | sp;
    default: return sp;
  }
}

// Clips a w x h transfer from (sx, sy) of src to (x, y) of dst against both surfaces.
bool ClipTransfer(const Surface& dst, const Surface& src, int& x, int& y, int& w, int& h,
                  int& sx, int& sy) {
  // Cutting the left edge moves the source start by the same amount: x = -3, w = 10, sx = 0
  // becomes x = 0, w = 7, sx = 3.
  if (x < 0) { w += x; sx -= x; x = 0; }
  if (y < 0) { h += y; sy -= y; y = 0; }
  // Here the source starts too early, so x moves right instead; it was already at least 0 and
  // stays so.
  if (sx < 0) { w += sx; x -= sx; sx = 0; }
  if (sy < 0) { h += sy; y -= sy; sy = 0; }
  // The far edges come last because the room left depends on the final x and sx.
  w = std::min({w, dst.width - x, src.width - sx});
  h = std::min({h, dst.height - y, src.height - sy});
  return w > 0 && h > 0;
}

// The operation is a template parameter, so it is settled once per transfer rather than per pixel.
// Rows are addressed unchecked: the rectangle must already have been through ClipTransfer.
template <Rop R>
void BlitRows(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy) {
  for (int row = 0; row < h; ++row) {
    uint32_t* d = &dst.px[static_cast<size_t>(y + row) * dst.width + x];
    const uint32_t* s = &src.px[static_cast<size_t>(sy + row) * src.width + sx];
    if constexpr (R == SRCCOPY) {
      std::copy(s, s + w, d);
    } else {
      for (int i = 0; i < w; ++i) d[i] = Combine(d[i], s[i], R);
    }
  }
}
}  // namespace

void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
  // A transfer clipped to nothing leaves version as it was.
  if (!ClipTransfer(dst, src, x, y, w, h, sx, sy)) return;
  switch (rop) {
    case SRCAND: BlitRows<SRCAND>(dst, x, y, w, h, src, sx, sy); break;
    case SRCPAINT: BlitRows<SRCPAINT>(dst, x, y, w, h, src, sx, sy); break;
    default: BlitRows<SRCCOPY>(dst, x, y, w, h, src, sx, sy); break;
  }
  ++dst.version;
}

void StretchBlt(Surface& dst, int x, int y, int w, int h,
                const Surface& src, int sx, int sy, int sw, int sh, Rop rop) {
  // Also keeps the divisions by w and h below from dividing by zero.
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // The doubling copy of every tick takes the fast path.
  if (w == 2 * sw && h == 2 * sh && rop == SRCCOPY && x >= 0 && y >= 0 && sx >= 0 && sy >= 0 &&
      x + w <= dst.width && y + h <= dst.height && sx + sw <= src.width && sy + sh <= src.height) {
    for (int row = 0; row < sh; ++row) {
      const uint32_t* s = &src.px[static_cast<size_t>(sy + row) * src.width + sx];
      uint32_t* d0 = &dst.px[static_cast<size_t>(y + 2 * row) * dst.width + x];
      for (int i = 0; i < sw; ++i) d0[2 * i] = d0[2 * i + 1] = s[i];
      // The row just doubled is copied to the one beneath, so each source pixel fills a 2 x 2
      // block.
      std::copy(d0, d0 + w, d0 + dst.width);
    }
    ++dst.version;
    return;
  }
  for (int j = 0; j < h; ++j) {
    int dy = y + j;
    if (dy < 0 || dy >= dst.height) continue;
    // Each target row takes the source row at its scaled-down place: with sh = 2 and h = 5, rows 0
    // to 4 read 0, 0, 0, 1, 1. The product is 64-bit so that it cannot overflow. Clipping by
    // skipping keeps the scale that of the whole rectangle.
    int syy = sy + static_cast<int>(static_cast<int64_t>(j) * sh / h);
    if (syy < 0 || syy >= src.height) continue;
    for (int i = 0; i < w; ++i) {
      int dxx = x + i;
      if (dxx < 0 || dxx >= dst.width) continue;
      int sxx = sx + static_cast<int>(static_cast<int64_t>(i) * sw / w);
      if (sxx < 0 || sxx >= src.width) continue;
      uint32_t& d = dst.px[static_cast<size_t>(dy) * dst.width + dxx];
      d = Combine(d, src.px[static_cast<size_t>(syy) * src.width + sxx], rop);
    }
  }
  ++dst.version;
}

void MaskedSprite(Surface& dst, int x, int y, int w, int h, const Surface& sheet,
                  int picX, int picY, int maskX, int maskY) {
  // The order matters: AND clears the sprite's shape where the mask is 0 and keeps the background
  // where its bits are set, then OR adds the picture. The picture must be 0 outside the shape, or
  // it would tint the background.
  BitBlt(dst, x, y, w, h, sheet, maskX, maskY, SRCAND);
  BitBlt(dst, x, y, w, h, sheet, picX, picY, SRCPAINT);
}

void PSet(Surface& s, int x, int y, uint32_t colour) {
  Put(s, x, y, colour);
  ++s.version;
}

// Bresenham's line with both ends drawn; err decides when to step in x, in y or in both. From
// (0,0) to (3,1) it plots (0,0), (1,0), (2,1), (3,1). Put drops the points outside the surface.
void Line(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Put(s, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
  ++s.version;
}

// The corners may come in either order and both belong to the box: (2,2) to (4,3) is 3 x 2 pixels.
void FilledBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), s.width - 1);
  int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), s.height - 1);
  for (int y = t; y <= b; ++y) {
    uint32_t* row = &s.px[static_cast<size_t>(y) * s.width];
    std::fill(row + l, row + r + 1, colour);
  }
  ++s.version;
}

void FramedBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  FilledBox(s, l, t, r, b, colour);
  // A box under 3 pixels wide or high has no interior and stays all frame.
  if (r - l >= 2 && b - t >= 2) FilledBox(s, l + 1, t + 1, r - 1, b - 1, s.fillColour);
}

namespace {
// Half-width of the disc's row dy, or -1 outside it.
int HalfWidth(int64_t limit, int64_t dy) {
  int64_t left = limit - dy * dy;
  if (left < 0) return -1;
  // The floating-point root may round, so the loops below settle w as the largest whole number
  // with w * w <= left: 12 gives 3.
  int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(left)));
  while (w * w > left) --w;
  while ((w + 1) * (w + 1) <= left) ++w;
  return static_cast<int>(w);
}

// Clips only in x; the caller must pass a y inside the surface.
void Span(Surface& s, int y, int from, int to, uint32_t colour) {
  from = std::max(from, 0);
  to = std::min(to, s.width - 1);
  if (from > to) return;
  uint32_t* row = &s.px[static_cast<size_t>(y) * s.width];
  std::fill(row + from, row + to + 1, colour);
}
}  // namespace

void Circle(Surface& s, int cx, int cy, int r, uint32_t colour) {
  if (r < 0) return;
  // For whole numbers this is the same as lying within r + 1/2 of the centre, whose square is r *
  // r + r + 1/4. With r = 2 the limit is 6, and the half-widths for dy 0, 1, 2 are 2, 2, 1.
  const int64_t limit = static_cast<int64_t>(r) * r + r;
  // Keeps y within the rows that Span may address.
  int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, s.height - 1);
  for (int y = y0; y <= y1; ++y) {
    int64_t dy = y - cy;
    int w = HalfWidth(limit, dy);
    if (w < 0) continue;
    // A pixel is on the rim when a 4-neighbour lies outside: past the row's ends, or past
    // the narrower of the rows above and below.
    int inner = std::min({w - 1, HalfWidth(limit, dy - 1), HalfWidth(limit, dy + 1)});
    // The whole row is painted in the rim's colour, then its inside over it. In the top and bottom
    // rows inner is -1, so they stay all rim.
    Span(s, y, cx - w, cx + w, colour);
    if (inner >= 0) Span(s, y, cx - inner, cx + inner, s.fillColour);
  }
  ++s.version;
}
