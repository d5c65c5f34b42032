// The scaled window: where the picture goes in a drawable of any size, and the client area's
// picture that is scaled into it.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "platform/draw/draw.h"
#include "platform/video/window.h"

namespace {
struct Placement {
  int width, height;
  ScaleMode mode;
  PictureRect want;
  const char* why;
};

const Placement Placements[] = {
    {384, 250, ScaleMode::Whole, {0, 0, 384, 250}, "the first size: the picture fills the window"},
    {1152, 750, ScaleMode::Whole, {0, 0, 1152, 750}, "exactly three times"},
    {1151, 750, ScaleMode::Whole, {191, 125, 768, 500}, "a pixel short of 3x drops to 2x, centred"},
    {1920, 1080, ScaleMode::Whole, {192, 40, 1536, 1000}, "full HD: 4x, the height decides"},
    {3840, 2160, ScaleMode::Whole, {384, 80, 3072, 2000}, "4K: 10x wide fits, 8x tall decides"},
    {500, 260, ScaleMode::Whole, {58, 5, 384, 250}, "less than 2x either way stays 1x"},
    {300, 200, ScaleMode::Whole, {0, 0, 384, 250}, "smaller than the picture: 1x from the corner"},
    {1920, 1080, ScaleMode::Fit, {131, 0, 1658, 1080}, "fit: the height bounds it, the same shape"},
    {800, 1000, ScaleMode::Fit, {0, 240, 800, 520}, "fit: a tall window is bound by its width"},
    {1152, 750, ScaleMode::Fit, {0, 0, 1152, 750}, "fit on an exact multiple is that multiple"},
};

Surface Noise(int w, int h, std::mt19937& rnd) {
  Surface s;
  SurfaceResize(s, w, h);
  for (uint32_t& p : s.px) p = rnd() & 0xFFFFFF;
  return s;
}
}  // namespace

TEST(WindowScale, ThePictureTakesTheLargestWholeFactorOrFitsCentred) {
  for (const auto& p : Placements) {
    PictureRect got = PicturePlace(p.width, p.height, p.mode);
    EXPECT_EQ(got, p.want) << p.why << ": got " << got.x << "," << got.y << " " << got.w << "x"
                           << got.h;
  }
}

// The picture both present paths hand on to be scaled: each client pixel is the display's pixel
// at its place, or the display's background where a shake moved the display away (a display
// moved far up shows it in the last rows).
TEST(WindowScale, TheClientAreaShowsTheDisplayAndItsBackgroundWhereItDoesNotReach) {
  std::mt19937 rnd(3);
  Surface display = Noise(384, 384, rnd);
  display.backColour = 0x123456;
  // clang-format off
  const struct { int left, top; } places[] = {{0, -8}, {0, -16}, {0, 0}, {0, -140}, {5, -8}, {-7, 3}};
  // clang-format on
  for (const auto& at : places) {
    display.left = at.left;
    display.top = at.top;
    constexpr int Pitch = ClientWidth + 3;
    std::vector<uint32_t> px(static_cast<size_t>(Pitch) * ClientHeight, 0xEEEEEE);
    ComposeClientRows(display, px.data(), Pitch, ClientWidth, ClientHeight);
    for (int y = 0; y < ClientHeight; ++y)
      for (int x = 0; x < Pitch; ++x) {
        int dx = x - at.left, dy = y - at.top;
        uint32_t want = x >= ClientWidth ? 0xEEEEEE
                        : dx < 0 || dy < 0 || dx >= 384 || dy >= 384
                            ? 0x123456u
                            : display.px[static_cast<size_t>(dy) * 384 + dx];
        ASSERT_EQ(px[static_cast<size_t>(y) * Pitch + x], want)
            << "display at " << at.left << "," << at.top << ", pixel " << x << "," << y;
      }
  }
}
