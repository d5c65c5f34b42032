// Coverage blended onto a surface in one colour: AVX2 where the CPU has it, else SSE2, else
// one pixel at a time, each giving the same pixels.
#include "platform/text/blend.h"
#include <algorithm>
#include <cstring>
#include "platform/draw/rasterpath.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
// (over * a + under * (255 - a) + 127) / 255 in each channel, red and blue side by side in
// 16-bit lanes; (t + (t >> 8) + 1) >> 8 is that division by 255, exact for every t here.
uint32_t Mix(uint32_t over, uint32_t under, unsigned a) {
  uint32_t rb = (over & 0xFF00FF) * a + (under & 0xFF00FF) * (255 - a) + 0x7F007F;
  uint32_t g = ((over >> 8) & 255) * a + ((under >> 8) & 255) * (255 - a) + 127;
  rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x10001) >> 8) & 0xFF00FF;
  g = (g + (g >> 8) + 1) >> 8;
  return rb | (g << 8);
}

#ifdef __SSE2__
// Mix for four pixels at once, each channel (and the spare byte) in a 16-bit lane; where the
// coverage is 0 the pixel stays as it was, elsewhere its spare byte is cleared, as Mix does.
void MixFour(uint32_t* p, const uint8_t* cover, __m128i over) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t four;
  std::memcpy(&four, cover, 4);
  __m128i a = _mm_cvtsi32_si128(static_cast<int>(four));
  a = _mm_unpacklo_epi8(a, a);
  a = _mm_unpacklo_epi16(a, a);  // each pixel's coverage in its four bytes
  const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto mix = [&](__m128i u, __m128i c) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(over, c),
                              _mm_mullo_epi16(u, _mm_sub_epi16(_mm_set1_epi16(255), c)));
    t = _mm_add_epi16(t, _mm_set1_epi16(127));
    t = _mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), _mm_set1_epi16(1)));
    return _mm_srli_epi16(t, 8);
  };
  __m128i lo = mix(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi8(a, zero));
  __m128i hi = mix(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi8(a, zero));
  __m128i mixed = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0xFFFFFF));
  __m128i bare = _mm_cmpeq_epi32(a, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_or_si128(_mm_and_si128(bare, under), _mm_andnot_si128(bare, mixed)));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i MixLanes(__m256i over, __m256i u, __m256i c) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(over, c),
                               _mm256_mullo_epi16(u, _mm256_sub_epi16(_mm256_set1_epi16(255), c)));
  t = _mm256_add_epi16(t, _mm256_set1_epi16(127));
  t = _mm256_add_epi16(t, _mm256_add_epi16(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(1)));
  return _mm256_srli_epi16(t, 8);
}

// MixFour for the pixels from..to of a line's row, at x in the surface's row, eight at a time
// with AVX2, the 16-bit lanes of each half as MixFour has them. Eight fully covered pixels are
// the ink itself (the mix at 255 is exact), and the last few go through masked loads and
// stores, which touch no pixel past the row's end.
__attribute__((target("avx2"))) inline void MixRowAvx2(uint32_t* row, int x, const uint8_t* cover,
                                                       int from, int to, uint32_t colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ink = _mm256_set1_epi32(static_cast<int>(colour & 0xFFFFFF));
  const __m256i over = _mm256_unpacklo_epi8(ink, zero);
  // Each pixel's coverage into its four bytes: pixels 0-3 from the low lane, 4-7 from the high.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                                          4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  const __m256i low24 = _mm256_set1_epi32(0xFFFFFF);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = from; i < to; i += 8) {
    const int n = std::min(8, to - i);
    uint64_t eight = 0;
    if (n == 8) std::memcpy(&eight, cover + i, 8);
    else
      for (int k = 0; k < n; ++k) eight |= uint64_t{cover[i + k]} << (8 * k);
    if (eight == 0) continue;
    auto* p = reinterpret_cast<__m256i*>(row + (x + i));
    if (eight == ~uint64_t{0}) {
      _mm256_storeu_si256(p, ink);
      continue;
    }
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
    const __m256i under = n == 8 ? _mm256_loadu_si256(p)
                                 : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), inside);
    __m256i a = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(eight)), spread);
    __m256i lo = MixLanes(over, _mm256_unpacklo_epi8(under, zero), _mm256_unpacklo_epi8(a, zero));
    __m256i hi = MixLanes(over, _mm256_unpackhi_epi8(under, zero), _mm256_unpackhi_epi8(a, zero));
    __m256i mixed = _mm256_and_si256(_mm256_packus_epi16(lo, hi), low24);
    __m256i bare = _mm256_cmpeq_epi32(a, zero);
    const __m256i out = _mm256_blendv_epi8(mixed, under, bare);
    if (n == 8) _mm256_storeu_si256(p, out);
    else _mm256_maskstore_epi32(reinterpret_cast<int*>(p), inside, out);
  }
}
#endif

// The pixels cx..x1 of a line's row at x in the surface's row, four at a time and then one by one.
inline void MixRowRest(uint32_t* row, int x, const uint8_t* a, int cx, int x1, uint32_t colour) {
#ifdef __SSE2__
  const __m128i over =
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF)), _mm_setzero_si128());
#endif
  for (; cx + 4 <= x1; cx += 4) {
    uint32_t four;
    std::memcpy(&four, a + cx, 4);
    if (four == 0) continue;
#ifdef __SSE2__
    MixFour(row + (x + cx), a + cx, over);
#else
    for (int i = cx; i < cx + 4; ++i)
      if (a[i]) row[x + i] = Mix(colour, row[x + i], a[i]);
#endif
  }
  for (; cx < x1; ++cx) {
    unsigned cover = a[cx];
    if (cover == 0) continue;
    uint32_t& p = row[x + cx];
    p = cover == 255 ? colour & 0xFFFFFF : Mix(colour, p, cover);
  }
}

// A clipped block of coverage rows (x0..x1 of rows y0..y1) onto the surface at (x, y).
struct BlendBlock {
  uint32_t* px;
  int pitch, x, y;
  const uint8_t* alpha;
  int stride, x0, x1, y0, y1;
};

#if defined(__x86_64__) && defined(__GNUC__)
// The whole block in one call, so that its constants are made once, not once a row. Its fields
// in locals: a pixel store may alias them, and they would be read again for every row.
__attribute__((target("avx2"))) void BlendBlockAvx2(const BlendBlock& b, uint32_t colour) {
  uint32_t* const px = b.px;
  const uint8_t* const alpha = b.alpha;
  const int pitch = b.pitch, x = b.x, y = b.y, stride = b.stride, x0 = b.x0, x1 = b.x1;
  for (int cy = b.y0, y1 = b.y1; cy < y1; ++cy)
    MixRowAvx2(px + static_cast<size_t>(y + cy) * pitch, x,
               alpha + static_cast<size_t>(cy) * stride, x0, x1, colour);
}
#else
void BlendBlockAvx2(const BlendBlock&, uint32_t) {}
#endif
}  // namespace

void BlendCoverage(Surface& dst, const uint8_t* alpha, int stride, int w, int h, int x, int y,
                   uint32_t colour) {
  // Rows are indexed from their start: x may be negative, and a pointer before the buffer is not
  // allowed.
  BlendBlock b{dst.px.data(),
               dst.width,
               x,
               y,
               alpha,
               stride,
               std::max(0, -x),
               std::min(w, dst.width - x),
               std::max(0, -y),
               std::min(h, dst.height - y)};
  if (RasterAvx2()) return BlendBlockAvx2(b, colour);
  for (int cy = b.y0; cy < b.y1; ++cy)
    MixRowRest(b.px + static_cast<size_t>(y + cy) * b.pitch, x,
               alpha + static_cast<size_t>(cy) * stride, b.x0, b.x1, colour);
}
