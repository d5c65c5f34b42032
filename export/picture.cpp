// The frame's pixels for the encoders: nearest scaling, and BT.709 Y'CbCr in fixed point.
#include "export/picture.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// BT.709's weights, and the limited range: 219 levels of Y' from 16, 224 of Cb and Cr about 128.
constexpr double Kr = 0.2126, Kb = 0.0722, Kg = 1 - Kr - Kb;
constexpr double One = 65536;  // the fixed point's unit
// The cast drops the fraction toward zero, so half a unit is added away from zero first; negative
// weights then round as evenly as positive ones.
constexpr int Fix(double v) { return static_cast<int>(v * One + (v < 0 ? -0.5 : 0.5)); }
constexpr double YScale = 219.0 / 255, CScale = 224.0 / 255;
// These come to 11966, 40254 and 4064, together 56284, so white gives 219 after the shift and Y'
// 235, the top of the range.
constexpr int YR = Fix(Kr * YScale), YG = Fix(Kg * YScale), YB = Fix(Kb * YScale);
constexpr int BR = Fix(-Kr / (2 * (1 - Kb)) * CScale), BG = Fix(-Kg / (2 * (1 - Kb)) * CScale),
              BB = Fix(0.5 * CScale);
constexpr int RR = Fix(0.5 * CScale), RG = Fix(-Kg / (2 * (1 - Kr)) * CScale),
              RB = Fix(-Kb / (2 * (1 - Kr)) * CScale);

// One entry for each source pixel, whatever the scale. Y' is final here, while the chroma stays
// signed and unrounded so that it is rounded only once, after averaging.
struct Converted {
  std::vector<uint8_t> y;
  std::vector<int> cb, cr;  // about 0, in the fixed point
};

// Each pixel of the small picture once.
void Convert(const uint32_t* src, size_t n, Converted& c) {
  c.y.resize(n);
  c.cb.resize(n);
  c.cr.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int r = static_cast<int>(src[i] >> 16 & 255), g = static_cast<int>(src[i] >> 8 & 255),
              b = static_cast<int>(src[i] & 255);
    c.y[i] = static_cast<uint8_t>(16 + ((YR * r + YG * g + YB * b + 32768) >> 16));
    c.cb[i] = BR * r + BG * g + BB * b;
    c.cr[i] = RR * r + RG * g + RB * b;
  }
}

// The sum of four carries 18 fraction bits: 16 of the fixed point and two for the division by
// four. Adding 2 * 65536, half of 1 << 18, rounds it; four pure blues give 112, so 240.
uint8_t Chroma(long sum) { return static_cast<uint8_t>(128 + ((sum + 2 * 65536) >> 18)); }
}  // namespace

void ScaleNearest(const uint32_t* src, int width, int height, int scale, uint32_t* dst,
                  int stride) {
  const size_t w = static_cast<size_t>(width) * scale;
  for (int y = 0; y < height; ++y) {
    // The stride counts pixels here, not bytes; only the memcpy below needs the factor 4.
    uint32_t* row = dst + static_cast<size_t>(y) * scale * stride;
    const uint32_t* in = src + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) std::fill_n(row + static_cast<size_t>(x) * scale, scale, in[x]);
    for (int k = 1; k < scale; ++k) std::memcpy(row + static_cast<size_t>(k) * stride, row, w * 4);
  }
}

void ToYuv420(const uint32_t* src, int width, int height, int scale, const Planes& out) {
  // Kept between calls so that frames of one size reuse the memory; each thread has its own.
  static thread_local Converted c;
  Convert(src, static_cast<size_t>(width) * height, c);
  const int w = width * scale, h = height * scale;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = out.y + static_cast<size_t>(y) * out.yStride;
    // Row 0 is always built from the source, so the copy never reaches above the plane.
    if (y % scale) {
      std::memcpy(row, row - out.yStride, static_cast<size_t>(w));
      continue;
    }
    const uint8_t* in = c.y.data() + static_cast<size_t>(y / scale) * width;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < scale; ++k) *row++ = in[x];
  }
  // Each chroma sample covers two by two of the scaled pixels, the last ones clipped at the edge.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  static thread_local std::vector<int> left, right;
  left.resize(static_cast<size_t>(cw));
  right.resize(static_cast<size_t>(cw));
  for (int cx = 0; cx < cw; ++cx) {
    // At scale 3, sample 1 covers scaled columns 2 and 3, which are source columns 0 and 1.
    left[static_cast<size_t>(cx)] = 2 * cx / scale;
    right[static_cast<size_t>(cx)] = std::min(2 * cx + 1, w - 1) / scale;
  }
  for (int cy = 0; cy < ch; ++cy) {
    const size_t r0 = static_cast<size_t>(2 * cy / scale) * width,
                 r1 = static_cast<size_t>(std::min(2 * cy + 1, h - 1) / scale) * width;
    const int *b0 = c.cb.data() + r0, *b1 = c.cb.data() + r1;
    const int *e0 = c.cr.data() + r0, *e1 = c.cr.data() + r1;
    uint8_t* cb = out.cb + static_cast<size_t>(cy) * out.cStride;
    uint8_t* cr = out.cr + static_cast<size_t>(cy) * out.cStride;
    for (int cx = 0; cx < cw; ++cx) {
      const int a = left[static_cast<size_t>(cx)], b = right[static_cast<size_t>(cx)];
      // A source pixel that covers several of the four places is added once for each, which keeps
      // its weight in the mean.
      cb[cx] = Chroma(static_cast<long>(b0[a]) + b0[b] + b1[a] + b1[b]);
      cr[cx] = Chroma(static_cast<long>(e0[a]) + e0[b] + e1[a] + e1[b]);
    }
  }
}
