// The scaled window: where the picture goes in a drawable of any size, and that the one-pass
// scaled copy shows every client pixel as a block of its own, touching nothing outside.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "platform/draw/surface.h"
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

// Each drawable pixel of the picture shows the client pixel its position scales back to, and
// no pixel outside the picture (the margins, the pitch's slack) is written.
TEST(WindowScale, EveryScaledPixelIsItsNearestClientPixelAndTheMarginsAreUntouched) {
  std::mt19937 rnd(17);
  Surface display = Noise(384, 384, rnd);
  display.left = 0;
  display.top = -8;
  display.backColour = 0x0A0B0C;
  Surface client;
  ComposeClient(display, client);
  // clang-format off
  const struct { int w, h; ScaleMode mode; } sizes[] = {
    {384, 250, ScaleMode::Whole}, {800, 520, ScaleMode::Whole}, {1160, 760, ScaleMode::Whole},
    {1536, 1000, ScaleMode::Whole}, {1700, 1300, ScaleMode::Whole}, {1000, 700, ScaleMode::Fit},
    {1920, 1080, ScaleMode::Fit},
  };
  // clang-format on
  constexpr uint32_t Untouched = 0xEEEEEE;
  for (const auto& s : sizes) {
    PictureRect r = PicturePlace(s.w, s.h, s.mode);
    int pitch = s.w + 5;
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * s.h, Untouched);
    ComposeScaledRows(display, px.data(), pitch, r);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < pitch; ++x) {
        bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        uint32_t want = Untouched;
        if (inside) {
          int cx = static_cast<int>(static_cast<int64_t>(x - r.x) * ClientWidth / r.w);
          int cy = static_cast<int>(static_cast<int64_t>(y - r.y) * ClientHeight / r.h);
          want = client.px[static_cast<size_t>(cy) * ClientWidth + cx];
        }
        ASSERT_EQ(px[static_cast<size_t>(y) * pitch + x], want)
            << s.w << "x" << s.h << " at " << x << "," << y;
      }
  }
}

// The shake moves the display; the scaled picture shows the display's background where the
// display does not reach, exactly as the unscaled one does (a display moved far up shows it).
TEST(WindowScale, TheShakeShowsTheBackgroundScaledAsIt) {
  std::mt19937 rnd(3);
  Surface display = Noise(384, 384, rnd);
  display.backColour = 0x123456;
  for (int top : {-16, 0, -140}) {
    display.top = top;
    Surface client;
    ComposeClient(display, client);
    PictureRect r = PicturePlace(768, 500, ScaleMode::Whole);
    std::vector<uint32_t> px(static_cast<size_t>(768) * 500, 0);
    ComposeScaledRows(display, px.data(), 768, r);
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 768; ++x)
        ASSERT_EQ(px[static_cast<size_t>(y) * 768 + x],
                  client.px[static_cast<size_t>(y / 2) * 384 + x / 2]);
    if (top == -140) {
      EXPECT_EQ(px[static_cast<size_t>(499) * 768], 0x123456u)
          << "the last rows show the background";
    }
  }
}
