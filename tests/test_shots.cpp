// The straight shots: the option's fire cycle (also across games), the muzzle flash, flight
// and retirement, the hit display, and the ship's own fire step.
#include <gtest/gtest.h>
#include <vector>
#include "game/shots.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
// Only state 1 counts, so a shot showing its hit (state 2) is left out. The reference keeps the
// array's size in the type: a table of another length would not compile.
int Flying(const Actor (&table)[8]) {
  int n = 0;
  for (const Actor& s : table) n += s.state == 1;
  return n;
}

void FreeAll(Actor (&table)[8]) {
  for (Actor& s : table) s.state = 0;
}

class ShotsTest : public ::testing::Test {
 protected:
  // Ship and option stand at different places so that a shot or flash from the wrong one would
  // show.
  void SetUp() override {
    MakeTestWorld();
    ForgetKeys();
    for (auto& s : Shots) s = {};
    for (auto& s : OptShots) s = {};
    Option = {};
    Option.x = 40;
    Option.y = 60;
    FlyShip(30, 50);
  }
  void TearDown() override { ForgetKeys(); }
};

// The counter values on which OptionFire launched, over n calls, freeing the table each time
// so that only the cycle decides.
std::vector<int> FiringValues(int calls) {
  std::vector<int> fired;
  for (int i = 0; i < calls; ++i) {
    // The counter is read after the call, so the list holds the counts at which shots left. The
    // table has 8 records for 23 shots; without the freeing, launches would stop once it was full.
    OptionFire();
    if (Flying(OptShots)) fired.push_back(Option.rapid);
    FreeAll(OptShots);
  }
  return fired;
}

TEST_F(ShotsTest, OptionFiresOnEveryEvenCountFrom4To48ThenRestsOneTick) {
  // From 0 the first call goes straight to 4, then the count rises by one a call to 48, which
  // makes 45 calls and (48 - 4) / 2 + 1 = 23 even counts. With the resting call the cycle is 46
  // long.
  Option.rapid = 0;
  std::vector<int> first = FiringValues(45);
  std::vector<int> want;
  for (int v = 4; v <= 48; v += 2) want.push_back(v);
  EXPECT_EQ(first, want) << "23 shots in the 45 counting ticks, the first at once";
  OptionFire();
  EXPECT_EQ(Option.rapid, 0) << "the tick that would make 49 resets without firing";
  EXPECT_EQ(Flying(OptShots), 0);
  OptionFire();
  EXPECT_EQ(Option.rapid, 4);
  EXPECT_EQ(Flying(OptShots), 1) << "and the next tick fires again";
}

TEST_F(ShotsTest, ShotLeavesTwentyPixelsAheadWithAMuzzleFlashAtTheOption) {
  // The call raises 5 to 6, an even count, so it fires.
  Option.rapid = 5;
  OptionFire();
  ASSERT_EQ(OptShots[0].state, 1);
  EXPECT_EQ(OptShots[0].x, 60);
  EXPECT_EQ(OptShots[0].y, 60);
  EXPECT_EQ(OptShots[0].timer, 0);
  EXPECT_EQ(GetPixel(Mk_p, 48, 52), GetPixel(Mm, 64, 0)) << "flash cell (64, 0) at (x + 8, y - 8)";
  EXPECT_EQ(GetPixel(Mk_p, 55, 67), GetPixel(Mm, 71, 15)) << "8 x 16";
  EXPECT_EQ(GetPixel(Mk_p, 56, 60), 0u);
  // Two calls are needed for the second shot: 7 is odd, 8 launches.
  OptionFire();
  OptionFire();
  EXPECT_EQ(OptShots[1].state, 1) << "the lowest free record is taken";
}

TEST_F(ShotsTest, FullTableFiresNothingShowsNoFlashYetTheCycleGoesOn) {
  for (auto& s : OptShots) s.state = 1;
  // x 100 serves as a marker, since a launch would overwrite it with 60.
  for (auto& s : OptShots) s.x = 100;
  Option.rapid = 9;
  OptionFire();
  EXPECT_EQ(Option.rapid, 10);
  EXPECT_EQ(GetPixel(Mk_p, 48, 52), 0u) << "no muzzle flash";
  for (const auto& s : OptShots) EXPECT_EQ(s.x, 100);
}

TEST_F(ShotsTest, FireCycleCarriesOverIntoTheNextGame) {
  // From 0 the first call would fire, so a silent first call shows that the count was carried
  // over.
  Option.rapid = 38;
  ResetGame();
  StartGame();
  EXPECT_EQ(Option.rapid, 38) << "neither reset nor start touches the counter";
  OptionFire();
  EXPECT_EQ(Flying(OptShots), 0) << "39: the new game's first tick does not fire";
  OptionFire();
  EXPECT_EQ(Flying(OptShots), 1) << "40 does";
}

struct FlightCase {
  bool option;
  int x, wantX, wantState;
  const char* why;
};

TEST_F(ShotsTest, ShotsFlyRightAndAreFreedPastX195) {
  const FlightCase cases[] = {
      {true, 100, 116, 1, "option shots step 16"},
      {true, 179, 195, 1, "195 is still on the table"},
      {true, 180, 196, 0, "196 is past it"},
      {true, 190, 206, 0, "freed in the move, never drawn at 206"},
      {false, 100, 110, 1, "ship shots step 10"},
      {false, 185, 195, 1, "ship shot at 195 stays"},
      {false, 186, 196, 0, "ship shot at 196 is freed"},
  };
  for (const auto& c : cases) {
    SetUp();
    // Record 3 with free ones before it shows that the move and draw loops pass over free records
    // instead of stopping there.
    Actor& s = c.option ? OptShots[3] : Shots[3];
    s.state = 1;
    s.x = static_cast<int16_t>(c.x);
    s.y = 70;
    c.option ? MoveOptShots() : MoveShots();
    EXPECT_EQ(s.state, c.wantState) << c.why;
    // A freed record keeps the x it moved to, so this holds for state 0 too: 180 + 16 = 196.
    EXPECT_EQ(s.x, c.wantX) << c.why;
    EXPECT_EQ(s.y, 70) << c.why;
    ClearSurface(Mk_p);
    c.option ? DrawOptShots() : DrawShots();
    // The sampled pixel lies 4 left of and 4 above the shot. At x 195 that is column 191, the last
    // one below 192.
    bool drawn = GetPixel(Mk_p, c.wantX - 4, 66) != 0;
    EXPECT_EQ(drawn, c.wantState == 1 && c.wantX - 4 < 192) << c.why;
  }
}

TEST_F(ShotsTest, HitShotShowsAWhiteDiscForTwoMovesThenIsFree) {
  for (auto move : {MoveOptShots, MoveShots}) {
    SetUp();
    // Both tables get the same hit, so the checks below hold for whichever move function is being
    // run.
    for (Actor* s : {&OptShots[0], &Shots[0]}) {
      s->state = 2;
      s->timer = 0;
      s->x = 100;
      s->y = 50;
    }
    ClearSurface(Mk_p);
    DrawOptShots();
    EXPECT_EQ(GetPixel(Mk_p, 100, 50), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(Mk_p, 102, 50), RGB(255, 255, 255)) << "radius 2";
    EXPECT_EQ(GetPixel(Mk_p, 103, 50), 0u);
    move();
    Actor& s = move == MoveOptShots ? OptShots[0] : Shots[0];
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.x, 100) << "a hit shot does not move";
    move();
    EXPECT_EQ(s.state, 0);
  }
}

TEST_F(ShotsTest, ShipFireRunsWhileSpaceOrZIsHeldAndRestartsOnEveryPress) {
  KeyPressed(VK_SPACE, false);
  ShipFire();
  EXPECT_EQ(Ship.rapid, 4);
  ASSERT_EQ(Shots[0].state, 1) << "a new press fires at once";
  EXPECT_EQ(Shots[0].x, 50);
  EXPECT_EQ(Shots[0].y, 50);
  EXPECT_EQ(GetPixel(Mk_p, 38, 42), GetPixel(Mm, 64, 0)) << "the flash at (Ship.x + 8, Ship.y - 8)";
  // Nothing moves or frees the shots in this test, so the number flying is a running total: counts
  // 4 and 6 launch, 5 does not.
  ShipFire();
  EXPECT_EQ(Flying(Shots), 1) << "odd count";
  ShipFire();
  EXPECT_EQ(Flying(Shots), 2);
  ForgetKeys();
  // The reset matters for the next press: a count going on from 6 would reach 7, which is odd, and
  // Z would launch nothing at once.
  ShipFire();
  EXPECT_EQ(Ship.rapid, 0) << "let go: back to 0";
  KeyPressed(VK_Z, false);
  ShipFire();
  EXPECT_EQ(Flying(Shots), 3) << "Z fires too, again at once";
  EXPECT_EQ(Flying(OptShots), 0) << "the ship's table only";
}
}  // namespace
