// Our own raster ops on 32-bit pixel buffers, clipped at every edge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "platform/draw/draw.h"
#include "platform/draw/rasterpath.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
int Avx2 = -1;  // not asked yet
bool CpuHasAvx2();
}  // namespace

bool RasterAvx2() {
  if (Avx2 < 0) Avx2 = CpuHasAvx2();
  return Avx2 != 0;
}

bool RasterUseAvx2(bool use) {
  Avx2 = use && CpuHasAvx2();
  return Avx2 != 0;
}

namespace {
// Fills n pixels: a short run two pixels per store, a long one by doubling copies of its
// start, which the C library moves many bytes at a time; black, the colour of every clear of
// the work surface, by the C library's fill, which only writes.
void FillPixels(uint32_t* d, size_t n, uint32_t c) {
  if (c == 0 && n > 32) {
    std::memset(d, 0, n * 4);
    return;
  }
  const uint64_t two = (uint64_t{c} << 32) | c;
  size_t seed = std::min<size_t>(n, 32), i = 0;
  for (; i + 2 <= seed; i += 2) std::memcpy(d + i, &two, 8);
  if (i < seed) d[i++] = c;
  while (i < n) {
    size_t k = std::min(i, n - i);
    std::memcpy(d + i, d, k * 4);
    i += k;
  }
}
}  // namespace

void SurfaceResize(Surface& s, int width, int height) {
  s.width = std::max(width, 0);
  s.height = std::max(height, 0);
  s.px.assign(static_cast<size_t>(s.width) * s.height, s.backColour);
  ++s.version;
}

void ClearSurface(Surface& s) {
  FillPixels(s.px.data(), s.px.size(), s.backColour);
  ++s.version;
}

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
bool ClipTransfer(const Surface& dst, const Surface& src, int& x, int& y, int& w, int& h, int& sx,
                  int& sy) {
  // clang-format off
  if (x < 0) { w += x; sx -= x; x = 0; }
  if (y < 0) { h += y; sy -= y; y = 0; }
  if (sx < 0) { w += sx; x -= sx; sx = 0; }
  if (sy < 0) { h += sy; y -= sy; sy = 0; }
  // clang-format on
  w = std::min({w, dst.width - x, src.width - sx});
  h = std::min({h, dst.height - y, src.height - sy});
  return w > 0 && h > 0;
}

// The pixels of a masked sprite's cells and its place on the target, already clipped.
struct MaskBlock {
  uint32_t* d;
  int dPitch;
  const uint32_t* m;
  const uint32_t* p;
  int sPitch, w, h;
};

// A masked sprite's row from pixel i on: (target AND mask) OR picture, four pixels at a time
// with SSE2, then two, then one.
inline void MaskRowRest(uint32_t* d, const uint32_t* m, const uint32_t* p, int i, int w) {
#ifdef __SSE2__
  for (; i + 4 <= w; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(a, b), c));
  }
#endif
  for (; i + 2 <= w; i += 2) {
    uint64_t a, b, c;
    std::memcpy(&a, d + i, 8);
    std::memcpy(&b, m + i, 8);
    std::memcpy(&c, p + i, 8);
    a = (a & b) | c;
    std::memcpy(d + i, &a, 8);
  }
  if (i < w) d[i] = (d[i] & m[i]) | p[i];
}

void MaskBlockPlain(const MaskBlock& b) {
  for (int row = 0; row < b.h; ++row)
    MaskRowRest(b.d + static_cast<size_t>(row) * b.dPitch,
                b.m + static_cast<size_t>(row) * b.sPitch,
                b.p + static_cast<size_t>(row) * b.sPitch, 0, b.w);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The copy is bound by its stores: AVX2's 32-byte stores halve their number.
__attribute__((target("avx2"))) int DoubleRowAvx2(const uint32_t* s, int n, uint32_t* d0,
                                                  uint32_t* d1) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256i wide =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    const __m256i two = _mm256_or_si256(wide, _mm256_slli_epi64(wide, 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + 2 * i), two);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + 2 * i), two);
  }
  return i;
}

// The masked sprite's rows, eight pixels at a time, the rest as MaskRowRest does. A whole
// sprite per call: most are 8 or 16 pixels wide, and a call per row would cost more.
// Its fields in locals: a pixel store may alias them, and they would be read again every row.
__attribute__((target("avx2"))) void MaskBlockAvx2(const MaskBlock& b) {
  uint32_t* d = b.d;
  const uint32_t *m = b.m, *p = b.p;
  const int w = b.w, h = b.h, dPitch = b.dPitch, sPitch = b.sPitch;
  for (int row = 0; row < h; ++row, d += dPitch, m += sPitch, p += sPitch) {
    int i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
      const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                          _mm256_or_si256(_mm256_and_si256(a, k), c));
    }
    MaskRowRest(d, m, p, i, w);
  }
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
int DoubleRowAvx2(const uint32_t*, int, uint32_t*, uint32_t*) { return 0; }
void MaskBlockAvx2(const MaskBlock& b) { MaskBlockPlain(b); }
bool CpuHasAvx2() { return false; }
#endif

// One source row, each pixel twice, into two target rows in the same pass: four pixels
// widened to eight per step with AVX2 or SSE2 (every x86-64), two at a time elsewhere.
void DoubleRow(const uint32_t* s, int n, uint32_t* d0, uint32_t* d1) {
  int i = RasterAvx2() ? DoubleRowAvx2(s, n, d0, d1) : 0;
#ifdef __SSE2__
  for (; i + 4 <= n; i += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_unpacklo_epi32(four, four), hi = _mm_unpackhi_epi32(four, four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + 2 * i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + 2 * i + 4), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + 2 * i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + 2 * i + 4), hi);
  }
#endif
  for (; i < n; ++i) {
    const uint64_t two = (uint64_t{s[i]} << 32) | s[i];
    std::memcpy(d0 + 2 * i, &two, 8);
    std::memcpy(d1 + 2 * i, &two, 8);
  }
}

template <Rop R>
inline uint64_t Combine2(uint64_t d, uint64_t sp) {
  if constexpr (R == SRCAND) return d & sp;
  else if constexpr (R == SRCPAINT) return d | sp;
  else return sp;
}

// Every op is bitwise, so two pixels go through one 64-bit word. Rows of one surface may
// overlap and are done a pixel at a time, as they always were.
template <Rop R>
void BlitRows(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy) {
  const bool apart = &dst != &src;
  for (int row = 0; row < h; ++row) {
    uint32_t* d = &dst.px[static_cast<size_t>(y + row) * dst.width + x];
    const uint32_t* s = &src.px[static_cast<size_t>(sy + row) * src.width + sx];
    if constexpr (R == SRCCOPY) {
      std::copy(s, s + w, d);
      continue;
    }
    int i = 0;
    for (; apart && i + 2 <= w; i += 2) {
      uint64_t a, b;
      std::memcpy(&a, d + i, 8);
      std::memcpy(&b, s + i, 8);
      a = Combine2<R>(a, b);
      std::memcpy(d + i, &a, 8);
    }
    for (; i < w; ++i) d[i] = Combine(d[i], s[i], R);
  }
}
}  // namespace

void BitBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop) {
  if (!ClipTransfer(dst, src, x, y, w, h, sx, sy)) return;
  switch (rop) {
    case SRCAND: BlitRows<SRCAND>(dst, x, y, w, h, src, sx, sy); break;
    case SRCPAINT: BlitRows<SRCPAINT>(dst, x, y, w, h, src, sx, sy); break;
    default: BlitRows<SRCCOPY>(dst, x, y, w, h, src, sx, sy); break;
  }
  ++dst.version;
}

void StretchBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy,
                int sw, int sh, Rop rop) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // The doubling copy of every tick takes the fast path.
  if (w == 2 * sw && h == 2 * sh && rop == SRCCOPY && x >= 0 && y >= 0 && sx >= 0 && sy >= 0 &&
      x + w <= dst.width && y + h <= dst.height && sx + sw <= src.width && sy + sh <= src.height) {
    for (int row = 0; row < sh; ++row) {
      const uint32_t* s = &src.px[static_cast<size_t>(sy + row) * src.width + sx];
      uint32_t* d0 = &dst.px[static_cast<size_t>(y + 2 * row) * dst.width + x];
      DoubleRow(s, sw, d0, d0 + dst.width);
    }
    ++dst.version;
    return;
  }
  for (int j = 0; j < h; ++j) {
    int dy = y + j;
    if (dy < 0 || dy >= dst.height) continue;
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

namespace {
// A w x h block at (x, y) lies wholly on s.
bool Within(const Surface& s, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w > 0 && h > 0 && w <= s.width - x && h <= s.height - y;
}

void DrawMaskBlock(const MaskBlock& b) {
  if (RasterAvx2()) MaskBlockAvx2(b);
  else MaskBlockPlain(b);
}
}  // namespace

void MaskedSprite(Surface& dst, int x, int y, int w, int h, const Surface& sheet, int picX,
                  int picY, int maskX, int maskY) {
  // Nothing to clip, as for every sprite away from the edges: the clipping below cost more than
  // drawing a bullet.
  if (&dst != &sheet && Within(dst, x, y, w, h) && Within(sheet, maskX, maskY, w, h) &&
      Within(sheet, picX, picY, w, h)) {
    DrawMaskBlock({&dst.px[static_cast<size_t>(y) * dst.width + x], dst.width,
                   &sheet.px[static_cast<size_t>(maskY) * sheet.width + maskX],
                   &sheet.px[static_cast<size_t>(picY) * sheet.width + picX], sheet.width, w, h});
    dst.version += 2;
    return;
  }
  // Both transfers in one pass, when they clip alike and the target is not the sheet itself.
  int mx = x, my = y, mw = w, mh = h, msx = maskX, msy = maskY;
  int px = x, py = y, pw = w, ph = h, psx = picX, psy = picY;
  bool maskShows = ClipTransfer(dst, sheet, mx, my, mw, mh, msx, msy);
  bool picShows = ClipTransfer(dst, sheet, px, py, pw, ph, psx, psy);
  if (&dst == &sheet || maskShows != picShows || mx != px || my != py || mw != pw || mh != ph) {
    BitBlt(dst, x, y, w, h, sheet, maskX, maskY, SRCAND);
    BitBlt(dst, x, y, w, h, sheet, picX, picY, SRCPAINT);
    return;
  }
  if (!maskShows) return;
  MaskBlock b{&dst.px[static_cast<size_t>(my) * dst.width + mx],
              dst.width,
              &sheet.px[static_cast<size_t>(msy) * sheet.width + msx],
              &sheet.px[static_cast<size_t>(psy) * sheet.width + psx],
              sheet.width,
              mw,
              mh};
  DrawMaskBlock(b);
  dst.version += 2;
}

void PSet(Surface& s, int x, int y, uint32_t colour) {
  Put(s, x, y, colour);
  ++s.version;
}

void Line(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Put(s, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++s.version;
}

void FilledBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), s.width - 1);
  int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), s.height - 1);
  for (int y = t; y <= b; ++y) {
    if (l <= r)
      FillPixels(&s.px[static_cast<size_t>(y) * s.width + l], static_cast<size_t>(r - l + 1),
                 colour);
  }
  ++s.version;
}

void FramedBox(Surface& s, int x1, int y1, int x2, int y2, uint32_t colour) {
  int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  FilledBox(s, l, t, r, b, colour);
  if (r - l >= 2 && b - t >= 2) FilledBox(s, l + 1, t + 1, r - 1, b - 1, s.fillColour);
}

namespace {
// Half-width of the disc's row dy, or -1 outside it.
int HalfWidth(int64_t limit, int64_t dy) {
  int64_t left = limit - dy * dy;
  if (left < 0) return -1;
  int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(left)));
  while (w * w > left) --w;
  while ((w + 1) * (w + 1) <= left) ++w;
  return static_cast<int>(w);
}

void Span(Surface& s, int y, int from, int to, uint32_t colour) {
  from = std::max(from, 0);
  to = std::min(to, s.width - 1);
  if (from > to) return;
  FillPixels(&s.px[static_cast<size_t>(y) * s.width + from], static_cast<size_t>(to - from + 1),
             colour);
}
}  // namespace

void Circle(Surface& s, int cx, int cy, int r, uint32_t colour) {
  if (r < 0) return;
  const int64_t limit = static_cast<int64_t>(r) * r + r;
  int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, s.height - 1);
  // Each row's half-width is needed by the rows above and below it too: computed once.
  int above = HalfWidth(limit, int64_t{y0} - cy - 1), w = HalfWidth(limit, int64_t{y0} - cy);
  for (int y = y0; y <= y1; ++y) {
    int below = HalfWidth(limit, int64_t{y} - cy + 1);
    // A pixel is on the rim when a 4-neighbour lies outside: past the row's ends, or past
    // the narrower of the rows above and below.
    if (w >= 0) {
      int inner = std::min({w - 1, above, below});
      Span(s, y, cx - w, cx + w, colour);
      if (inner >= 0) Span(s, y, cx - inner, cx + inner, s.fillColour);
    }
    above = w;
    w = below;
  }
  ++s.version;
}
