// The ship and the option: steering within the open bounds, the boost and its cost, the
// trail the option walks, the explosion, the re-entry and the end of the lives.
#include <gtest/gtest.h>
#include <vector>
#include "game/ship.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
// The keys stay down until ForgetKeys or KeyReleased, so one call before Step steers for all of
// its ticks.
void Hold(const std::vector<int>& keys) {
  for (int k : keys) KeyPressed(k, false);
}

class ShipTest : public ::testing::Test {
 protected:
  // The table-driven tests call this again before each row, so whatever one row changes and the
  // next relies on has to be put back here.
  void SetUp() override {
    MakeTestWorld();
    ForgetKeys();
    // Mode 1 stands for a game in progress: the last test takes any other value as the end of the
    // game.
    ScreenMode = 1;
    FlyShip(0, 0);
    Charge = 0;
    // y 300 lies far below the open bounds, which end at 120, so a point still at 300 was not laid
    // by the ship, and an option at 300 has not yet received one.
    for (auto& p : Trail) p = {0, 300};
    Option = {};
    OptionFrame = 0;
  }
  void TearDown() override { ForgetKeys(); }

  void Fly(int x, int y) {
    Ship.x = static_cast<int16_t>(x);
    Ship.y = static_cast<int16_t>(y);
  }
  // MoveShip and MoveOption, as a tick runs them.
  void Step(int n = 1) {
    // The expected positions, such as the option at 44 on the sixth update, are counted with the
    // ship moved before the option.
    for (int i = 0; i < n; ++i) {
      MoveShip();
      MoveOption();
    }
  }
};

// Rows are filled by position, so swapping two of the int members would still compile and silently
// change what the rows mean. The charge is the gauge before the first tick, and the want members
// are compared after the last.
struct BoundCase {
  int x, y;
  std::vector<int> keys;
  int charge, steps;
  int wantX, wantY, wantCharge;
  const char* why;
};

// x must stay strictly between 8 and 160, y between 16 and 120. A step is 4 pixels, or 12 with Z
// down and charge left, and one that would touch or cross a bound is refused whole.
TEST_F(ShipTest, StepsStopShortOfTheOpenBoundsInsteadOfClamping) {
  // clang-format off
  const BoundCase cases[] = {
    {18, 64, {VK_LEFT}, 0, 1, 14, 64, 0, "a plain step of 4 to the left"},
    {18, 64, {VK_LEFT}, 0, 3, 10, 64, 0, "14, then 10, then 6 is refused: rests 2 short of 8"},
    {18, 64, {VK_LEFT, VK_Z}, 5, 1, 18, 64, 4, "boosted 12 would reach 6: refused, charge still spent"},
    {21, 64, {VK_LEFT, VK_Z}, 5, 1, 9, 64, 4, "boosted to 9, just inside 8"},
    {155, 64, {VK_RIGHT}, 0, 1, 159, 64, 0, "159 is inside the bound 160"},
    {156, 64, {VK_RIGHT}, 0, 1, 156, 64, 0, "160 itself is outside"},
    {60, 21, {VK_UP}, 0, 1, 60, 17, 0, "17 is inside the bound 16"},
    {60, 20, {VK_UP}, 0, 1, 60, 20, 0, "16 itself is outside"},
    {60, 115, {VK_DOWN}, 0, 1, 60, 119, 0, "119 is inside the bound 120"},
    {60, 116, {VK_DOWN}, 0, 1, 60, 116, 0, "120 itself is outside"},
    {60, 64, {VK_NUMPAD6, VK_NUMPAD2}, 0, 1, 64, 68, 0, "the numeric pad steers like the arrows"},
    {60, 64, {VK_NUMPAD4, VK_NUMPAD8}, 0, 1, 56, 60, 0, "numeric pad left and up"},
    {60, 64, {VK_RIGHT, VK_DOWN, VK_Z}, 1, 1, 72, 76, 0, "one unit of charge boosts both axes of one tick"},
    {60, 64, {VK_RIGHT, VK_Z}, 0, 1, 64, 64, 0, "Z with an empty gauge: normal speed, nothing spent"},
    {60, 64, {VK_Z}, 3, 2, 60, 64, 1, "Z alone still spends one a tick"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SetUp();
    Fly(c.x, c.y);
    Charge = static_cast<uint8_t>(c.charge);
    // Holding comes after SetUp, whose ForgetKeys would drop the keys again.
    Hold(c.keys);
    Step(c.steps);
    EXPECT_EQ(Ship.x, c.wantX) << c.why;
    EXPECT_EQ(Ship.y, c.wantY) << c.why;
    EXPECT_EQ(Charge, c.wantCharge) << c.why;
    ForgetKeys();
  }
}

// Frame 1 goes with Left alone and frame 2 with Right alone; with both down, picture and position
// end as with neither.
TEST_F(ShipTest, FrameFollowsTheSidewaysKeysAndBothCancel) {
  // clang-format off
  struct { std::vector<int> keys; int frame, x; } cases[] = {
    {{}, 0, 60}, {{VK_LEFT}, 1, 56}, {{VK_RIGHT}, 2, 64}, {{VK_LEFT, VK_RIGHT}, 0, 60}, {{VK_UP}, 0, 60},
  };
  // clang-format on
  for (const auto& c : cases) {
    SetUp();
    Fly(60, 64);
    Hold(c.keys);
    Step();
    EXPECT_EQ(Ship.frame, c.frame);
    EXPECT_EQ(Ship.x, c.x);
    ForgetKeys();
  }
}

// A press and release between two ticks is seen by the first poll of that key only.
TEST_F(ShipTest, EachStepPollsTheKeysAfresh) {
  Fly(60, 64);
  // The tap needs some charge to show: with an empty gauge x would advance by 4 to 64, not by 12
  // to 72.
  Charge = 5;
  KeyPressed(VK_Z, false);
  KeyReleased(VK_Z);
  Hold({VK_RIGHT, VK_DOWN});
  Step();
  EXPECT_EQ(Ship.x, 72) << "the x step's poll sees the tapped Z";
  EXPECT_EQ(Ship.y, 68) << "the y step's poll no longer does";
  EXPECT_EQ(Charge, 5) << "nor does the charge step";

  // The first half laid trail points at the ship's height. The trail must be back at y 300 for the
  // last check to tell that no point was laid.
  SetUp();
  Fly(60, 64);
  KeyPressed(VK_LEFT, false);
  KeyReleased(VK_LEFT);
  Step();
  EXPECT_EQ(Ship.x, 56) << "the steering poll sees the tapped Left";
  EXPECT_EQ(Trail[6].y, 300) << "the trail's poll does not, so the trail stays";
}

TEST_F(ShipTest, TrailIsAQueueOfSixPointsAndTheOptionWalksItsOldestEnd) {
  Fly(40, 64);
  Hold({VK_RIGHT});
  // These updates lay the points 44, 48, 52, 56 and 60; it takes a sixth to bring the first of
  // them to the option.
  for (int i = 1; i <= 5; ++i) {
    Step();
    EXPECT_EQ(Option.y, 300) << "the option waits below the field until the sixth update, " << i;
  }
  // Slots 5 and 6 both hold the newest point once an update is done, so slot 6 adds no step to the
  // option's delay.
  EXPECT_EQ(Trail[5].x, 60);
  EXPECT_EQ(Trail[6].x, 60);
  Step();
  EXPECT_EQ(Ship.x, 64);
  EXPECT_EQ(Option.x, 44) << "the first point the ship laid";
  EXPECT_EQ(Option.y, 64);
  Step(4);
  EXPECT_EQ(Ship.x - Option.x, 20) << "five updates of 4 pixels behind";

  ForgetKeys();
  Step(3);
  EXPECT_EQ(Option.x, 60) << "with no direction held the trail, and the option, stand still";
}

TEST_F(ShipTest, TrailAdvancesWhileTheShipPressesAgainstAnEdge) {
  // From 12 a step left would land on 8, which is outside, so the ship rests while the held key
  // goes on laying points at 12. Six updates push out the starting points.
  Fly(12, 64);
  Hold({VK_LEFT});
  Step(6);
  EXPECT_EQ(Ship.x, 12);
  EXPECT_EQ(Option.x, 12) << "the option closes up on a ship held against the bound";
  EXPECT_EQ(Option.y, 64);

  SetUp();
  Fly(60, 64);
  Hold({VK_LEFT, VK_RIGHT});
  Step(6);
  EXPECT_EQ(Option.x, 60) << "both sideways keys: no move, yet six trail updates";
}

TEST_F(ShipTest, ExplosionRunsNineTicksThenTheShipReentersWithOneLifeLess) {
  Fly(96, 70);
  Ship.state = 2;
  Ship.timer = 0;
  // The radii fit (t - 1) * (t - 1) + 2: 1 + 2 = 3 at t = 0, the smallest, 2, at t = 1, and 49 + 2
  // = 51 at t = 8.
  const int radii[] = {3, 2, 3, 6, 11, 18, 27, 38, 51};  // t = 0..8
  for (int t = 0; t <= 8; ++t) {
    ASSERT_EQ(Ship.state, 2);
    ASSERT_EQ(Ship.timer, t);
    // Without the clearing, the rim of radius 3 from t = 0 would still stand at x 99 when t = 1
    // expects black there.
    ClearSurface(Mk_p);
    DrawShip();
    int r = radii[t];
    EXPECT_EQ(GetPixel(Mk_p, 96 + r, 70), RGB(255, 0, 0)) << "red rim at radius " << r;
    EXPECT_EQ(GetPixel(Mk_p, 96 + r + 1, 70), RGB(0, 0, 0)) << "nothing beyond radius " << r;
    EXPECT_EQ(GetPixel(Mk_p, 96, 70), RGB(255, 255, 255)) << "filled white inside";
    MoveShip();
  }
  EXPECT_EQ(Ship.state, 3);
  EXPECT_EQ(Ship.timer, 40);
  EXPECT_EQ(Ship.x, -16);
  EXPECT_EQ(Ship.y, 64);
  EXPECT_EQ(Ship.hp, 2);
}

TEST_F(ShipTest, ReentryDriftsInBlinksAndBecomesSteerableAt23) {
  Ship.state = 3;
  Ship.timer = 40;
  Fly(-16, 64);
  // Up is held from the start, so an unchanged y proves that the key is ignored until the timer
  // reaches 23.
  Hold({VK_UP});
  Step(16);
  EXPECT_EQ(Ship.x, 16) << "sixteen drifting ticks of 2 pixels";
  EXPECT_EQ(Ship.y, 64) << "no steering while drifting";
  EXPECT_EQ(Trail[6].y, 300) << "nor trail";
  EXPECT_EQ(Ship.timer, 24);
  Step();
  EXPECT_EQ(Ship.timer, 23);
  EXPECT_EQ(Ship.y, 60) << "steerable from 23 on";
  EXPECT_EQ(Ship.state, 3);
  ForgetKeys();
  Step(22);
  EXPECT_EQ(Ship.timer, 1);
  EXPECT_EQ(Ship.state, 3);
  Step();
  EXPECT_EQ(Ship.timer, 0);
  EXPECT_EQ(Ship.state, 1);

  // Shown on even timers only.
  Fly(60, 64);
  for (int t : {22, 21}) {
    // The steps above have ended the re-entry, so its state is put back by hand.
    Ship.state = 3;
    Ship.timer = static_cast<int16_t>(t);
    ClearSurface(Mk_p);
    DrawShip();
    bool drawn = GetPixel(Mk_p, 60, 64) != 0;
    EXPECT_EQ(drawn, t % 2 == 0) << "timer " << t;
  }
}

TEST_F(ShipTest, SpriteUsesTheFrameCellCentredOnTheShip) {
  // Cells of 16 x 16 are drawn with their top-left at (x - 8, y - 8), here (52, 56). The last
  // column is then 67, and 68 must stay black.
  for (int frame = 0; frame < 3; ++frame) {
    ClearSurface(Mk_p);
    Fly(60, 64);
    Ship.frame = static_cast<int16_t>(frame);
    DrawShip();
    EXPECT_EQ(GetPixel(Mk_p, 52, 56), GetPixel(Mm, 16 * frame, 0)) << "top-left of frame " << frame;
    EXPECT_EQ(GetPixel(Mk_p, 67, 71), GetPixel(Mm, 16 * frame + 15, 15));
    EXPECT_EQ(GetPixel(Mk_p, 68, 64), 0u);
  }
}

TEST_F(ShipTest, OptionCyclesThreeFramesAndDrawsItsCell) {
  // The test sheet's lower half is black; give the option's picture rows a colour of their own.
  for (int y = 16; y < 24; ++y)
    for (int x = 72; x < 120; ++x) PSet(Mm, x, y, RGB(10 + x, 50, 60));
  // The count starts at 0 in SetUp, so the first call gives 1, and 2 wraps to 0.
  const int frames[] = {1, 2, 0, 1};
  for (int f : frames) {
    MoveOption();
    EXPECT_EQ(OptionFrame, f);
  }
  // MoveOption puts the option on the trail, so the position is set after the last call. The
  // colour carries the sheet's column, which tells frame 1's cell at 72 + 16 = 88 from its
  // neighbours at 72 and 104.
  Option.x = 50;
  Option.y = 40;
  ClearSurface(Mk_p);
  DrawOption();
  EXPECT_EQ(GetPixel(Mk_p, 42, 36), RGB(10 + 88, 50, 60))
      << "frame 1 cell at x 88, top-left at (x-8, y-4)";
  EXPECT_EQ(GetPixel(Mk_p, 57, 43), RGB(10 + 103, 50, 60));
  EXPECT_EQ(GetPixel(Mk_p, 50, 44), 0u) << "8 rows high";
}

TEST_F(ShipTest, ThreeDeathsEndTheGameOnTheFirstTickOfTheLastReentry) {
  Ship.state = 3;
  Ship.timer = 40;
  Fly(-16, 64);
  int ends = 0;
  for (int life = 3; life >= 1; --life) {
    while (Ship.state != 1) Step();
    Ship.state = 2;  // a collision
    Ship.timer = 0;
    // Exactly nine ticks finish the explosion and stop short of the re-entry's first. On the last
    // life a tenth would end the game inside the loop, and ends would become 1.
    Step(9);
    EXPECT_EQ(Ship.hp, life - 1);
    EXPECT_EQ(Ship.state, 3);
    ends += ScreenMode != 1;
  }
  EXPECT_EQ(ends, 0) << "no game over before the last re-entry";
  MoveShip();
  EXPECT_NE(ScreenMode, 1) << "EndGame on the first drifting tick with no life left";
  EXPECT_EQ(Ship.x, -16) << "and the ship does not drift";
}
}  // namespace
