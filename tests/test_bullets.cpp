// Boss bullets: the steps a shot gets at each angle and speed, when a bullet leaves the
// field, the burst countdown, the reuse of records, and how they are drawn.
#include <gtest/gtest.h>
#include "game/bullets.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
void World() {
  MakeTestWorld();
  BulletMax = 99;
  Boss().x = 100;
  Boss().y = 60;
}
}  // namespace

TEST(BulletSteps, FloorAndTheShortRadianFactorLeanEveryStepLeftAndUp) {
  // clang-format off
  struct Row { int angle; int steps[3][2]; };  // at speeds 2, 4, 8
  const Row table[] = {
    {  0, {{ 2,  0}, { 4,  0}, { 8,  0}}},
    { 45, {{ 1,  1}, { 2,  2}, { 5,  5}}},
    { 90, {{-1,  1}, {-1,  3}, {-1,  7}}},
    {135, {{-2,  1}, {-3,  2}, {-6,  5}}},
    {180, {{-2, -1}, {-4, -1}, {-8, -1}}},
    {225, {{-2, -2}, {-3, -3}, {-6, -6}}},
    {270, {{ 0, -2}, { 0, -4}, { 0, -8}}},
    {315, {{ 1, -2}, { 2, -3}, { 5, -6}}},
  };
  // clang-format on
  const int16_t speeds[] = {2, 4, 8};
  for (const Row& row : table)
    for (int s = 0; s < 3; ++s) {
      World();
      BulletSpeed = speeds[s];
      FireBullet(BossIndex, row.angle);
      EXPECT_EQ(Bullets[0].dx, row.steps[s][0]) << "angle " << row.angle << " speed " << speeds[s];
      EXPECT_EQ(Bullets[0].dy, row.steps[s][1]) << "angle " << row.angle << " speed " << speeds[s];
    }
}

TEST(BulletSteps, AnyAngleIsAllowedAndOnlyTheFiringSpeedCounts) {
  World();
  FireBullet(BossIndex, 360 + 90);  // a whole turn on: the 0.0175 factor makes it differ from 90
  FireBullet(BossIndex, -90);
  BulletSpeed = 8;
  FireBullet(BossIndex, 0);
  EXPECT_EQ(Bullets[0].dx, -1);  // cos(450 x 0.0175) is just below 0
  EXPECT_EQ(Bullets[0].dy, 1);
  EXPECT_EQ(Bullets[1].dx, -1);  // and cos(-90 x 0.0175) too
  EXPECT_EQ(Bullets[1].dy, -2);
  EXPECT_EQ(Bullets[2].dx, 8);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bullets[i].x, 100);
    EXPECT_EQ(Bullets[i].y, 60);
    EXPECT_EQ(Bullets[i].state, 1);
  }
  EXPECT_EQ(BulletCount, 3);
  MoveBullets();
  EXPECT_EQ(Bullets[0].x, 99);  // nearly straight down, drifting left
  EXPECT_EQ(Bullets[0].y, 61);
  EXPECT_EQ(Bullets[2].x, 108);  // the old bullets kept their speed-2 steps
  EXPECT_EQ(Bullets[1].y, 58);
}

TEST(BulletFlight, LeavesTheFieldJustPastEachBound) {
  // clang-format off
  struct Case { int x, y, dx, dy; bool gone; const char* why; };
  const Case cases[] = {
    {196, 60, 1, 0, false, "x 197 stays"},
    {196, 60, 2, 0, true, "x 198 leaves"},
    {50, 132, 0, 1, false, "y 133 stays"},
    {50, 132, 0, 2, true, "y 134 leaves"},
    {-4, 60, -1, 0, false, "x -5 stays"},
    {-4, 60, -2, 0, true, "x -6 leaves"},
    {50, -4, 0, -1, false, "y -5 stays"},
    {50, -4, 0, -2, true, "y -6 leaves"},
  };
  // clang-format on
  for (const Case& c : cases) {
    World();
    Bullets[4] = {};
    Bullets[4].x = static_cast<int16_t>(c.x);
    Bullets[4].y = static_cast<int16_t>(c.y);
    Bullets[4].dx = static_cast<int16_t>(c.dx);
    Bullets[4].dy = static_cast<int16_t>(c.dy);
    Bullets[4].state = 1;
    BulletCount = 1;
    MoveBullets();
    EXPECT_EQ(Bullets[4].state, c.gone ? 0 : 1) << c.why;
    EXPECT_EQ(BulletCount, c.gone ? 0 : 1) << c.why;
  }
}

TEST(BulletFlight, ABurstStandsStillAndHoldsItsRecordForThreeMoves) {
  World();
  FireBullet(BossIndex, 0);
  FireBullet(BossIndex, 0);
  Bullets[0].state = 2;  // as a hit routine leaves it
  Bullets[0].timer = 3;
  for (int move = 1; move <= 3; ++move) {
    MoveBullets();
    EXPECT_EQ(Bullets[0].x, 100) << move;
    EXPECT_EQ(Bullets[0].state, move < 3 ? 2 : 0) << move;
    EXPECT_EQ(BulletCount, move < 3 ? 2 : 1) << move;
  }
  FireBullet(BossIndex, 180);  // the lowest free record is taken again
  EXPECT_EQ(Bullets[0].state, 1);
  EXPECT_EQ(Bullets[0].dx, -2);
  EXPECT_EQ(Bullets[1].dx, 2);
  EXPECT_EQ(BulletCount, 2);
}

TEST(BulletFlight, OnlyRecordsBelowBulletMaxAreVisited) {
  World();
  Bullets[99] = {};
  Bullets[99].state = 1;
  Bullets[99].dx = 5;
  BulletMax = 99;
  MoveBullets();
  EXPECT_EQ(Bullets[99].x, 0);
  Bullets[5].state = 1;
  Bullets[5].x = 10;
  Bullets[5].y = 10;
  Bullets[5].dx = 1;
  BulletMax = 5;
  MoveBullets();
  EXPECT_EQ(Bullets[5].x, 10);
}

TEST(BulletDrawing, AFlyingBulletIsTheSheetCellAndABurstAYellowRimmedDisc) {
  World();
  Bullets[0] = {};
  Bullets[0].state = 1;
  Bullets[0].x = 50;
  Bullets[0].y = 50;
  Bullets[1] = {};
  Bullets[1].state = 2;
  Bullets[1].x = 120;
  Bullets[1].y = 60;
  Bullets[1].timer = 3;
  DrawBullets();
  EXPECT_EQ(GetPixel(Mk_p, 46, 46), GetPixel(Mt, 80, 0));  // top-left of the 8 x 8 cell
  EXPECT_EQ(GetPixel(Mk_p, 53, 53), GetPixel(Mt, 87, 7));
  EXPECT_EQ(GetPixel(Mk_p, 54, 50), 0u);
  EXPECT_EQ(GetPixel(Mk_p, 120, 60), RGB(255, 255, 255));  // radius 9: white inside
  EXPECT_EQ(GetPixel(Mk_p, 129, 60), RGB(255, 255, 0));    // yellow rim
  EXPECT_EQ(GetPixel(Mk_p, 131, 60), 0u);
}
