// The starfield: where stars are placed anew, in which order the draws are taken, how they
// twinkle, and the streak that slows to a drift over a stage's first 100 ticks.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "game/random.h"
#include "game/stars.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "tests/support/fixture.h"

namespace {
// Each test starts from a fresh world with all the stars at one known spot, so any change in a
// star comes from the call under test.
class StarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTestWorld(5806);
    for (auto& s : Stars) s = {50, 50, -2};
  }
};

TEST_F(StarsTest, LeftStarsArePlacedAnewFromThreeDrawsEach) {
  for (auto& s : Stars) s.x = -10;
  Stars[4].x = -5;  // still on its way out: not replaced
  Stars[4].y = 77;
  // The generator's state is saved so the test can rewind it and take the same draws itself.
  // Ending on the same state then proves how many draws were taken.
  uint64_t before = RandomState();
  RespawnStars();
  uint64_t after = RandomState();

  SetRandomState(before);
  for (int i = 0; i < 20; ++i) {
    // A star that stays takes no draws, so star 5 uses the three that follow star 3's.
    if (i == 4) continue;
    double r1 = Rnd(), r2 = Rnd(), r3 = Rnd();  // sequenced by the comma-separated declarators
    EXPECT_EQ(Stars[i].x, 200 + static_cast<int>(std::floor(r1 * 250))) << i;
    EXPECT_EQ(Stars[i].y, static_cast<int>(std::floor(r2 * 128 + 10))) << i;
    EXPECT_EQ(Stars[i].speed, -(static_cast<int>(std::floor(r3 * 5)) + 1)) << i;
  }
  EXPECT_EQ(RandomState(), after) << "19 stars, three draws each, nothing more";
  EXPECT_EQ(Stars[4].x, -5);
  EXPECT_EQ(Stars[4].y, 77);
}

TEST_F(StarsTest, PlacementStaysInItsRanges) {
  int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000, minS = 0, maxS = -100;
  // 500 rounds of 20 stars give 10,000 placements, about 40 for each of the 250 x values, so both
  // ends of each range turn up.
  for (int round = 0; round < 500; ++round) {
    // -6 is the first x that counts as gone, since a star at -5 is kept.
    for (auto& s : Stars) s.x = -6;
    RespawnStars();
    for (const auto& s : Stars) {
      minX = std::min<int>(minX, s.x), maxX = std::max<int>(maxX, s.x);
      minY = std::min<int>(minY, s.y), maxY = std::max<int>(maxY, s.y);
      minS = std::min<int>(minS, s.speed), maxS = std::max<int>(maxS, s.speed);
    }
  }
  EXPECT_EQ(minX, 200);
  EXPECT_EQ(maxX, 449);
  EXPECT_EQ(minY, 10);
  EXPECT_EQ(maxY, 137);
  EXPECT_EQ(minS, -5);
  EXPECT_EQ(maxS, -1);
}

TEST_F(StarsTest, EachStarTwinklesFromTwoFreshDraws) {
  // Each star has its own row, so no star can paint over another's pixel.
  for (int i = 0; i < 20; ++i)
    Stars[i] = {static_cast<int16_t>(5 * i), static_cast<int16_t>(3 + i), -1};
  StageTime = 150;
  uint64_t before = RandomState();
  DrawStars();
  SetRandomState(before);
  int saturated = 0;
  for (int i = 0; i < 20; ++i) {
    double r1 = Rnd(), r2 = Rnd();
    int red = static_cast<int>(std::floor(r1 * 256));
    // The sum passes 255 once the draw reaches 100/256, so about three stars in five show full
    // green.
    int green = std::min(255, 155 + static_cast<int>(std::floor(r2 * 256)));
    saturated += green == 255;
    EXPECT_EQ(GetPixel(Mk_p, 5 * i, 3 + i), RGB(red, green, 255))
        << "star " << i << " drawn before it moves";
    EXPECT_EQ(Stars[i].x, 5 * i - 1);
  }
  EXPECT_GT(saturated, 0) << "green is capped at 255";
}

TEST_F(StarsTest, StreakSlowsByOneEachTickUntilTheSteadyDriftAt100) {
  struct {
    int stageTime, step;
  } cases[] = {
      {1, -102}, {2, -101}, {50, -53}, {99, -4}, {100, -3}, {400, -3},
  };
  for (const auto& c : cases) {
    for (auto& s : Stars) s = {300, 50, -3};
    StageTime = static_cast<int16_t>(c.stageTime);
    DrawStars();
    EXPECT_EQ(Stars[0].x, 300 + c.step) << "StageTime " << c.stageTime;
  }
}

TEST_F(StarsTest, FirstTickOfAGamePlacesEveryStarOffTheFieldThenStreaksIn) {
  for (auto& s : Stars) s.x = -10;
  StageTime = 1;
  // Placing comes before drawing, and drawing before moving, so on this tick the stars are painted
  // at x 200 or beyond and only then jump left.
  RespawnStars();
  DrawStars();
  for (int y = 0; y < Mk_p.height; ++y)
    for (int x = 0; x < Mk_p.width; ++x)
      ASSERT_EQ(GetPixel(Mk_p, x, y), 0u) << "no star shows on tick 1";
  for (const auto& s : Stars) {
    EXPECT_GE(s.x, 200 - 102);
    EXPECT_LE(s.x, 449 - 102);
  }
}
}  // namespace
