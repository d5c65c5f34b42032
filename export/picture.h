// A frame's pixels as the encoders take them: the client area scaled by a whole factor, nearest
// pixel, as 0x00RRGGBB or as BT.709 Y'CbCr 4:2:0 in the limited range. Our own rather than
// libswscale's: converting each pixel of the small picture once is most of the work saved.
#pragma once
#include <cstdint>

// src is width x height, row after row; dst takes width * scale pixels a row, `stride` apart.
void ScaleNearest(const uint32_t* src, int width, int height, int scale, uint32_t* dst, int stride);

// The scaled picture's planes: Y' of (width * scale) x (height * scale), Cb and Cr of half that
// each way (rounded up), each chroma sample the rounded mean of the four it covers.
struct Planes {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
  int yStride, cStride;
};
void ToYuv420(const uint32_t* src, int width, int height, int scale, const Planes& out);
