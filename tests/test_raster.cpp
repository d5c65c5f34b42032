// Our raster ops, pixel by pixel: the masked sprite, clipping at every edge, the doubling
// copy, and the shapes' rasterisation.
#include <gtest/gtest.h>
#include <string>
#include "platform/draw/draw.h"

namespace {
constexpr uint32_t W = 0xFFFFFF, K = 0, R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255);

Surface Make(int w, int h, uint32_t back) {
  Surface s;
  s.backColour = back;
  SurfaceResize(s, w, h);
  return s;
}

// One character per pixel: '.' black, '#' white, 'r', 'g', 'b', '?' anything else.
std::string Picture(const Surface& s) {
  std::string out;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = GetPixel(s, x, y);
      out += c == K ? '.' : c == W ? '#' : c == R ? 'r' : c == G ? 'g' : c == B ? 'b' : '?';
    }
    out += '\n';
  }
  return out;
}

// A 2 x 2 sprite sheet: picture cell at (0, 0), mask cell at (2, 0). The sprite is an "L"
// of red: opaque at (0,0), (0,1), (1,1); transparent at (1,0).
Surface Sheet() {
  Surface s = Make(4, 2, W);
  s.px = {R, K, K, W, R, R, K, K};
  return s;
}
}  // namespace

TEST(MaskedSprite, ClearsUnderTheMaskAndPaintsThePicture) {
  Surface dst = Make(3, 3, G);
  MaskedSprite(dst, 1, 1, 2, 2, Sheet(), 0, 0, 2, 0);
  EXPECT_EQ(Picture(dst),
            "ggg\n"
            "grg\n"
            "grr\n");
}

TEST(MaskedSprite, ClipsAtEveryEdgeWithNegativePlacements) {
  struct Case {
    int x, y;
    const char* expected;
  };
  const Case cases[] = {
      {-1, -1, "rgg\nggg\nggg\n"},  // only the sprite's bottom-right pixel lands
      {2, -1, "ggr\nggg\nggg\n"},   // top-right corner: the bottom-left pixel
      {-1, 2, "ggg\nggg\nggg\n"},   // bottom-left: its top-right pixel is transparent
      {2, 2, "ggg\nggg\nggr\n"},    // bottom-right: the top-left pixel
      {-5, 0, "ggg\nggg\nggg\n"},   // wholly outside
      {1, 7, "ggg\nggg\nggg\n"},
  };
  for (const auto& c : cases) {
    Surface dst = Make(3, 3, G);
    MaskedSprite(dst, c.x, c.y, 2, 2, Sheet(), 0, 0, 2, 0);
    EXPECT_EQ(Picture(dst), c.expected) << "at " << c.x << "," << c.y;
  }
}

TEST(BitBlt, RasterOperationsCombinePixelsBitwise) {
  Surface src = Make(1, 1, 0x0F0F0F), dst = Make(1, 1, 0x3C3C3C);
  BitBlt(dst, 0, 0, 1, 1, src, 0, 0, SRCAND);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0x0C0C0Cu);
  BitBlt(dst, 0, 0, 1, 1, src, 0, 0, SRCPAINT);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0x0F0F0Fu);
  BitBlt(dst, 0, 0, 1, 1, Make(1, 1, 0x123456), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst, 0, 0), 0x123456u);
}

TEST(BitBlt, ASourceRectangleOutsideTheSheetCopiesOnlyWhatExists) {
  Surface dst = Make(3, 1, G);
  BitBlt(dst, 0, 0, 3, 1, Make(2, 1, R), 1, 0, SRCCOPY);
  EXPECT_EQ(Picture(dst), "rgg\n");
}

TEST(StretchBlt, DoublesEveryPixelIntoATwoByTwoBlock) {
  Surface src = Make(2, 2, K);
  src.px = {R, G, B, W};
  Surface dst = Make(5, 5, K);
  StretchBlt(dst, 0, 0, 4, 4, src, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Picture(dst),
            "rrgg.\n"
            "rrgg.\n"
            "bb##.\n"
            "bb##.\n"
            ".....\n");
  Surface clipped = Make(3, 3, K);  // the general path, clipped at the target's edges
  StretchBlt(clipped, -1, -1, 4, 4, src, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Picture(clipped), "rgg\nb##\nb##\n");
}

TEST(Shapes, LinesIncludeBothEndsAndBoxesBothCorners) {
  Surface s = Make(5, 4, K);
  Line(s, 0, 0, 4, 2, W);
  EXPECT_EQ(Picture(s), "#....\n.##..\n...##\n.....\n");  // a tie at x 1 steps down
  s = Make(5, 4, K);
  FilledBox(s, 3, 2, 1, 1, R);  // corners in either order
  EXPECT_EQ(Picture(s), ".....\n.rrr.\n.rrr.\n.....\n");
  s = Make(5, 4, K);
  s.fillColour = G;
  FramedBox(s, 0, 0, 4, 3, B);
  EXPECT_EQ(Picture(s), "bbbbb\nbgggb\nbgggb\nbbbbb\n");
  FilledBox(s, -10, -10, 20, 0, W);  // clipped, no crash
  EXPECT_EQ(Picture(s).substr(0, 6), "#####\n");
}

TEST(Shapes, CirclesAreDiscsWithARimAndTheFillColourInside) {
  Surface s = Make(7, 7, K);
  s.fillColour = W;
  Circle(s, 3, 3, 2, R);
  EXPECT_EQ(Picture(s),
            ".......\n"
            "..rrr..\n"
            ".r###r.\n"
            ".r###r.\n"
            ".r###r.\n"
            "..rrr..\n"
            ".......\n");
  s = Make(3, 3, K);
  Circle(s, 1, 1, 0, G);
  EXPECT_EQ(Picture(s), "...\n.g.\n...\n");
  Circle(s, 1, 1, -1, R);  // a negative radius draws nothing
  EXPECT_EQ(Picture(s), "...\n.g.\n...\n");
  s = Make(3, 3, K);
  s.fillColour = W;
  Circle(s, -2, 1, 3, R);  // mostly outside: clipped
  EXPECT_EQ(GetPixel(s, 0, 1), W);
  EXPECT_EQ(GetPixel(s, 1, 1), R);
  EXPECT_EQ(GetPixel(s, 2, 1), K);
}

TEST(Shapes, PointsOutsideTheSurfaceAreIgnored) {
  Surface s = Make(2, 2, K);
  PSet(s, -1, 0, W);
  PSet(s, 2, 1, W);
  PSet(s, 1, 1, W);
  EXPECT_EQ(Picture(s), "..\n.#\n");
}

TEST(Shapes, CirclesMatchTheirDefinitionAtEverySizeAndClipping) {
  // The definition, pixel by pixel: inside when dx*dx + dy*dy <= r*r + r; on the rim when a
  // 4-neighbour is not inside.
  auto expected = [](int cx, int cy, int r, int x, int y) -> char {
    int64_t limit = int64_t(r) * r + r;
    auto in = [&](int64_t dx, int64_t dy) { return dx * dx + dy * dy <= limit; };
    int64_t dx = x - cx, dy = y - cy;
    if (!in(dx, dy)) return '.';
    return (!in(dx - 1, dy) || !in(dx + 1, dy) || !in(dx, dy - 1) || !in(dx, dy + 1)) ? 'r' : '#';
  };
  for (int r = 0; r <= 40; ++r)
    for (auto [cx, cy] : {std::pair{30, 30}, std::pair{-5, 12}, std::pair{58, 61}}) {
      Surface s = Make(60, 60, K);
      s.fillColour = W;
      Circle(s, cx, cy, r, R);
      std::string want;
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) want += expected(cx, cy, r, x, y);
        want += '\n';
      }
      ASSERT_EQ(Picture(s), want) << "r " << r << " at " << cx << "," << cy;
    }
}
