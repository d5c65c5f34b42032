// The drawing's shortcuts against plain pixel-by-pixel definitions: the two-pixel words and
// the one-pass masked sprite, the long fills, the client view written straight into the
// window's rows, and a font face kept for each size. None of them may change a pixel.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "platform/draw/draw.h"
#include "platform/draw/rasterpath.h"
#include "platform/text/text.h"
#include "platform/video/window.h"

namespace {
Surface Noise(int w, int h, std::mt19937& rnd) {
  Surface s;
  SurfaceResize(s, w, h);
  for (uint32_t& p : s.px) p = rnd() & 0xFFFFFF;
  return s;
}

uint32_t At(const Surface& s, int x, int y) { return s.px[static_cast<size_t>(y) * s.width + x]; }

// BitBlt by its definition: every target pixel whose source pixel exists is combined once.
void NaiveBlt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy,
              Rop rop) {
  Surface before = dst;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int dx = x + i, dy = y + j, ux = sx + i, uy = sy + j;
      if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
      if (ux < 0 || uy < 0 || ux >= src.width || uy >= src.height) continue;
      uint32_t d = At(before, dx, dy), s = At(src, ux, uy);
      dst.px[static_cast<size_t>(dy) * dst.width + dx] = rop == SRCAND     ? d & s
                                                         : rop == SRCPAINT ? d | s
                                                                           : s;
    }
}
}  // namespace

TEST(FastPaths, BlitsAndMaskedSpritesMatchTheirDefinitionAtOddSizesAndEveryEdge) {
  std::mt19937 rnd(5806);
  Surface sheet = Noise(37, 21, rnd);
  for (int round = 0; round < 3000; ++round) {
    Surface a = Noise(23, 17, rnd), b = a;
    int w = static_cast<int>(rnd() % 20), h = static_cast<int>(rnd() % 20);
    int x = static_cast<int>(rnd() % 40) - 12, y = static_cast<int>(rnd() % 34) - 10;
    // Cells partly off the sheet too, so that the mask and the picture can clip differently.
    int px = static_cast<int>(rnd() % 45) - 4, py = static_cast<int>(rnd() % 27) - 3;
    int mx = static_cast<int>(rnd() % 45) - 4, my = static_cast<int>(rnd() % 27) - 3;
    // Every other round without AVX2.
    SCOPED_TRACE("round " + std::to_string(round) +
                 (RasterUseAvx2(round % 2 == 0) ? ", AVX2" : ""));
    MaskedSprite(a, x, y, w, h, sheet, px, py, mx, my);
    NaiveBlt(b, x, y, w, h, sheet, mx, my, SRCAND);
    NaiveBlt(b, x, y, w, h, sheet, px, py, SRCPAINT);
    ASSERT_EQ(a.px, b.px) << w << "x" << h << " at " << x << "," << y;
    Rop rop = static_cast<Rop>(rnd() % 3);
    BitBlt(a, x, y, w, h, sheet, px, py, rop);
    NaiveBlt(b, x, y, w, h, sheet, px, py, rop);
    ASSERT_EQ(a.px, b.px) << "rop " << rop;
  }
  RasterUseAvx2(true);
}

TEST(FastPaths, FillsOfEveryLengthAndTheDoublingCopyMatchTheirDefinition) {
  std::mt19937 rnd(1);
  Surface s = Noise(200, 5, rnd);
  for (int l = -3; l < 200; l += 7)
    for (int r = l; r < 205; r += 5) {
      Surface want = s;
      for (int x = std::max(l, 0); x <= std::min(r, 199); ++x) want.px[200 + x] = 0x123456;
      Surface got = s;
      FilledBox(got, l, 1, r, 1, 0x123456);
      ASSERT_EQ(got.px, want.px) << "box from x " << l << " to " << r;
    }
  Surface small = Noise(3, 1, rnd);
  small.backColour = 0xABCDEF;
  ClearSurface(small);
  EXPECT_EQ(small.px, Pixels(3, 0xABCDEF));

  // With AVX2 where the CPU has it, and without.
  for (bool avx2 : {true, false}) {
    SCOPED_TRACE(RasterUseAvx2(avx2) ? "AVX2" : "SSE2 or plain");
    Surface work = Noise(192, 136, rnd), display = Noise(384, 384, rnd), want = display;
    StretchBlt(display, 0, 0, 384, 256, work, 0, 0, 192, 128, SRCCOPY);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 384; ++x)
        want.px[static_cast<size_t>(y) * 384 + x] = At(work, x / 2, y / 2);
    EXPECT_EQ(display.px, want.px);
    // Widths that leave a tail after the four-pixel steps, from a corner other than the
    // origin, and from the origin.
    for (int sw : {1, 3, 5, 6, 7, 13})
      for (int x0 : {3, 0}) {
        Surface target = Noise(40, 12, rnd), expect = target;
        StretchBlt(target, x0, 1, 2 * sw, 10, work, 9, 4, sw, 5, SRCCOPY);
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 2 * sw; ++x)
            expect.px[static_cast<size_t>(1 + y) * 40 + x0 + x] = At(work, 9 + x / 2, 4 + y / 2);
        ASSERT_EQ(target.px, expect.px) << "source width " << sw << " at x " << x0;
      }
  }
  RasterUseAvx2(true);
}

TEST(FastPaths, TheClientViewWrittenIntoWindowRowsIsTheDisplayWhereItLies) {
  std::mt19937 rnd(7);
  Surface display = Noise(384, 384, rnd);
  display.backColour = 0x0A0B0C;
  // The shake's tops, the resting place, and placements that leave the display partly or
  // wholly outside the client area.
  const int places[][2] = {{0, -8},   {0, 0},    {0, -16}, {5, -8},  {-7, 3},
                           {380, -8}, {-384, 0}, {0, 250}, {0, -390}};
  for (const auto& p : places) {
    display.left = p[0];
    display.top = p[1];
    // A pitch wider than a row, as a window surface may have; the gap must stay untouched.
    constexpr int Pitch = ClientWidth + 3;
    std::vector<uint32_t> rows(static_cast<size_t>(Pitch) * ClientHeight, 0xEEEEEE);
    ComposeClientRows(display, rows.data(), Pitch, ClientWidth, ClientHeight);
    Surface client;
    ComposeClient(display, client);
    for (int y = 0; y < ClientHeight; ++y)
      for (int x = 0; x < Pitch; ++x) {
        int dx = x - display.left, dy = y - display.top;
        uint32_t want = x >= ClientWidth                             ? 0xEEEEEE
                        : dx >= 0 && dy >= 0 && dx < 384 && dy < 384 ? At(display, dx, dy)
                                                                     : display.backColour;
        ASSERT_EQ(rows[static_cast<size_t>(y) * Pitch + x], want)
            << "at " << p[0] << "," << p[1] << ": " << x << "," << y;
        if (x < ClientWidth) { ASSERT_EQ(At(client, x, y), want); }
      }
  }
}

TEST(FastPaths, EverySizeDrawsAsItDoesAloneWhateverSizesCameBetween) {
  std::string error;
  ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error)) << error;
  // Each size first on its own, the face fresh.
  auto draw = [](int size, const std::string& text) {
    Surface s;
    s.backColour = 0x102030;
    SurfaceResize(s, 260, 90);
    DrawText(s, text, 3, 2, size, 0xFFEE00);
    return s.px;
  };
  std::vector<Pixels> alone;
  std::vector<int> skips;
  for (int size = 6; size <= 40; ++size) {
    TextShutdown();
    ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error));
    alone.push_back(draw(size, "0123456789p"));
    skips.push_back(TextLineSkip(size));
  }
  // Then every size many times over in a scrambled order, more sizes than faces are kept, each
  // string new so that it is rasterized again on whatever face the size gets.
  std::mt19937 rnd(3);
  for (int round = 0; round < 300; ++round) {
    int size = 6 + static_cast<int>(rnd() % 35);
    std::string text = "0123456789p" + std::string(round + 1, ' ');
    ASSERT_EQ(TextLineSkip(size), skips[size - 6]) << "size " << size;
    ASSERT_EQ(draw(size, text), alone[size - 6]) << "size " << size << " in round " << round;
  }
  TextShutdown();
}
