// Enemy waves and patterns: the records each wave sets up, the first steps of every pattern
// against hand-worked values, the field's bounds, the ring's life, the dying countdown and
// its sound, and AimAngle at the axes.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include "game/enemies.h"
#include "game/mathx.h"
#include "game/random.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "sound/media.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
constexpr int16_t Untouched = 777;  // a value no spawn writes

// Cases that loop over several inputs call SetUp again by hand, so each input starts from the same
// generator, ship and cleared records. Anything a case arranges itself, such as Phase, Ship or the
// draw, has to come after that call or it is lost.
class EnemiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTestWorld(42);
    // Position and step hold the marker while state is 0, so a record is both free to be taken and
    // able to show which of its fields a spawn wrote.
    for (auto& e : Enemies)
      e = {Untouched, Untouched, Untouched, Untouched, 0, 0, 0, 0, 0, 0, 0, 0};
    FlyShip(40, 64);
    Phase = 1;
    StageNo = 0;
    // With RingMode at 2 a pattern 6 record flies straight on. Cases about spawning, orbiting or
    // aiming the ring set 3, 0 or 1 themselves.
    RingMode = 2;
  }

  // Arranges the generator so that the next draw chooses formation n.
  static void NextFormationIs(int n) {
    // Draws until one gives n, then puts back the state from just before it, so the code under
    // test repeats that very draw. n must lie in 0..6: floor(7 * Rnd()) gives nothing else, and
    // the loop would not end.
    for (;;) {
      uint64_t s = RandomState();
      if (static_cast<int>(std::floor(7 * Rnd())) == n) return SetRandomState(s);
    }
  }

  // Only spawns: no movement step runs, so the records can be checked exactly as the wave wrote
  // them.
  static void Spawn(int stageTime) {
    StageTime = static_cast<int16_t>(stageTime);
    SpawnWaves();
  }

  // The steps are written after PutEnemy because it is not given them. The reference points into
  // Enemies, so a case can go on changing the record and see what MoveEnemies does to it.
  static Actor& Place(int i, int x, int y, int dx, int dy, int pattern) {
    Actor& e = PutEnemy(i, x, y, 2, 0, pattern);
    e.dx = static_cast<int16_t>(dx);
    e.dy = static_cast<int16_t>(dy);
    return e;
  }
};

TEST_F(EnemiesTest, FixedWavesTakeTheirFiveRecordsWhateverTheyHold) {
  // Records 2 and 3 are made busy first. A fixed wave overwrites them, whereas a random formation
  // passes over a busy record.
  Enemies[2].state = 2;  // dying
  Enemies[3].state = 1;
  Enemies[3].hp = 1;
  Spawn(300);
  for (int i = 0; i < 5; ++i) {
    const Actor& e = Enemies[i];
    EXPECT_EQ(e.x, 200 + 20 * i);
    EXPECT_EQ(e.y, 30);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.pattern, 0);
    EXPECT_EQ(e.state, 1);
    EXPECT_EQ(e.hp, 5);
    EXPECT_EQ(e.timer, 0);
    EXPECT_EQ(e.dx, Untouched) << "the steps are not set";
  }
  EXPECT_EQ(Enemies[5].state, 0);
  // These two times fill records 5..9 at height 100 and leave 0..4 alone. SetUp clears the
  // previous wave, which would otherwise satisfy the checks for this one.
  for (int t : {200, 400}) {
    SetUp();
    Spawn(t);
    for (int i = 5; i < 10; ++i) {
      EXPECT_EQ(Enemies[i].state, 1) << t;
      EXPECT_EQ(Enemies[i].x, 200 + 20 * (i - 5)) << t;
      EXPECT_EQ(Enemies[i].y, 100) << t;
    }
    EXPECT_EQ(Enemies[0].state, 0) << t;
  }
}

// One record as a formation should leave it; index is its place in Enemies, which also tells the
// formation it belongs to.
struct Expected {
  int index, x, y, kind, pattern, dx, dy;
};

// Formation 3, records 7..11, has no rows because its heights are drawn; the next case covers it.
TEST_F(EnemiesTest, EachRandomFormationSetsItsRecordsFromTheTable) {
  // clang-format off
  const Expected rows[] = {
    {0, 140, 0, 1, 1, 0, 4},     {1, 140, 0, 1, 1, 0, 4},     {2, 140, 0, 1, 1, 0, 4},
    {3, 200, 20, 3, 2, -4, 0},   {4, 200, 50, 3, 2, -4, 0},   {5, 200, 80, 3, 2, -4, 0},
    {6, 200, 110, 3, 2, -4, 0},
    {12, 200, 10, 2, 4, -5, 4},  {13, 220, 30, 2, 4, -6, 5},  {14, 240, 50, 2, 4, -6, 5},
    {15, 200, 130, 2, 4, -5, -4}, {16, 220, 110, 2, 4, -6, -5}, {17, 240, 90, 2, 4, -6, -5},
    {18, 200, 30, 1, 5, -3, 0},  {19, 220, 30, 1, 5, -3, 0},  {20, 240, 30, 1, 5, -3, 0},
    {21, 260, 120, 1, 5, -3, 0}, {22, 280, 120, 1, 5, -3, 0}, {23, 300, 120, 1, 5, -3, 0},
  };
  // clang-format on
  const int size[7] = {0, 3, 4, 5, 3, 3, 6};
  // Maps a record to the formation that owns it. The ranges do not overlap: record 13 belongs to
  // formation 4, whose size above is 3, for records 12..14.
  const int formationOf[24] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3,
                               4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6, 6};
  for (const auto& r : rows) {
    SetUp();
    // Must follow SetUp, which builds the world anew, and come directly before Spawn, since a draw
    // in between would use up the arranged choice.
    NextFormationIs(formationOf[r.index]);
    Spawn(450);
    const Actor& e = Enemies[r.index];
    EXPECT_EQ(e.x, r.x) << r.index;
    EXPECT_EQ(e.y, r.y) << r.index;
    EXPECT_EQ(e.kind, r.kind) << r.index;
    EXPECT_EQ(e.pattern, r.pattern) << r.index;
    EXPECT_EQ(e.dx, r.dx) << r.index;
    EXPECT_EQ(e.dy, r.dy) << r.index;
    EXPECT_EQ(e.state, 1) << r.index;
    EXPECT_EQ(e.hp, 2) << r.index;
    EXPECT_EQ(e.timer, 0) << r.index;
    int spawned = 0;
    for (int i = 0; i < 24; ++i) spawned += Enemies[i].state == 1;
    EXPECT_EQ(spawned, size[formationOf[r.index]]) << "nothing outside the formation's range";
  }
}

TEST_F(EnemiesTest, FastLineDrawsEachHeightAfterTheChoiceInRecordOrder) {
  NextFormationIs(3);
  uint64_t before = RandomState();
  Spawn(465);
  // Replays the generator from before the spawn. The first draw is the formation's choice and the
  // next five are the heights in record order, so a draw too many or in another order shows up
  // here. A draw of 0.5 gives 10 + 70 = 80; the range is 10..149.
  SetRandomState(before);
  Rnd();  // the choice
  for (int i = 7; i <= 11; ++i) {
    double r = Rnd();
    EXPECT_EQ(Enemies[i].x, 200 + 20 * (i - 7));
    EXPECT_EQ(Enemies[i].y, 10 + static_cast<int>(std::floor(140 * r))) << i;
    EXPECT_EQ(Enemies[i].dx, -8);
    EXPECT_EQ(Enemies[i].kind, 0);
  }
}

TEST_F(EnemiesTest, FormationsSkipBusyRecordsAndDrawOnlyOnTheirTimes) {
  // Formation 2 owns records 3..6. With 4 busy, record 5 still gets its own height of 80: the
  // others do not move up to fill the gap.
  Enemies[4].state = 2;
  NextFormationIs(2);
  Spawn(480);
  EXPECT_EQ(Enemies[3].state, 1);
  EXPECT_EQ(Enemies[4].x, Untouched) << "a busy record is skipped";
  EXPECT_EQ(Enemies[4].state, 2);
  EXPECT_EQ(Enemies[5].y, 80);

  SetUp();
  NextFormationIs(0);
  Spawn(450);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(Enemies[i].state, 0) << "a draw of 0 spawns nothing";

  // Times around those that draw: 449 and 451 are either side of 450, 464 is one short of 465, and
  // 435 is one interval of 15 before 450. An unchanged generator state proves that nothing was
  // drawn, which empty records alone would not, as a draw of 0 spawns nothing either.
  for (int t : {449, 451, 435, 464}) {
    SetUp();
    uint64_t before = RandomState();
    Spawn(t);
    EXPECT_EQ(RandomState(), before) << "no draw at " << t;
  }
  SetUp();
  Phase = 2;
  StageNo = 1;
  uint64_t before = RandomState();
  Spawn(450);
  Spawn(100);
  EXPECT_EQ(RandomState(), before) << "the extra stage's boss silences the waves";
  EXPECT_EQ(Enemies[0].state, 0);
}

TEST_F(EnemiesTest, RingIsSpawnedAroundTheBossOnlyBetween600And1150) {
  const int offsets[8][2] = {{32, 0},  {23, 23},   {0, 32},  {-23, 22},
                             {-32, 0}, {-22, -23}, {0, -32}, {23, -22}};
  Phase = 2;
  StageNo = 1;
  // Both ends are excluded. RingMode must still be 3 afterwards, so that the request for a ring is
  // kept until a time that allows it.
  for (int t : {600, 1150}) {
    RingMode = 3;
    Spawn(t);
    EXPECT_EQ(Enemies[0].state, 0) << t;
    EXPECT_EQ(RingMode, 3) << t;
  }
  RingMode = 0;
  Spawn(700);
  EXPECT_EQ(Enemies[0].state, 0) << "only while RingMode is 3";
  Enemies[5].state = 2;
  RingMode = 3;
  Spawn(601);
  for (int i = 0; i < 8; ++i) {
    const Actor& e = Enemies[i];
    EXPECT_EQ(e.dx, offsets[i][0]) << i;
    EXPECT_EQ(e.dy, offsets[i][1]) << i;
    EXPECT_EQ(e.kind, 4);
    EXPECT_EQ(e.pattern, 6);
    EXPECT_EQ(e.state, 1) << "taken whatever it held, " << i;
    EXPECT_EQ(e.hp, 50);
    // For a ring member the timer starts as its number, not 0, which sets its place in the orbit.
    // dx and dy hold its offset from the boss rather than a step.
    EXPECT_EQ(e.timer, i);
    EXPECT_EQ(e.x, Untouched) << "placed by its first movement step";
  }
  EXPECT_EQ(RingMode, 0);
}

TEST_F(EnemiesTest, Pattern0RushesInHovers31TicksAndLeaves) {
  Actor& e = Place(0, 200, 30, 0, 0, 0);
  // The timer advances before the step is chosen, so the first call already moves as timer 1: nine
  // calls take x from 200 to 200 - 36 = 164.
  for (int i = 0; i < 9; ++i) MoveEnemies();
  EXPECT_EQ(e.x, 164) << "timer 1..9: -4 each";
  for (int i = 0; i < 31; ++i) MoveEnemies();
  EXPECT_EQ(e.x, 133) << "timer 10..40: -1 each";
  MoveEnemies();
  EXPECT_EQ(e.x, 129);
  EXPECT_EQ(e.y, 30);
}

TEST_F(EnemiesTest, Pattern1DropsSixteenTicksThenFansOutAboutTheLineToTheShip) {
  // Ship level with them and to the left: aim 180; the three take 165, 180 and 195 degrees.
  const int want[3][2] = {{-5, 1}, {-5, 0}, {-5, -1}};
  // Sixteen steps of 4 bring them from y 0 to 64, exactly the ship's height from SetUp, which
  // makes the aim a clean 180. At 165 degrees and speed 5 the step is (-4.83, 1.29), rounded to
  // (-5, 1).
  for (int i = 0; i < 3; ++i) Place(i, 140, 0, 0, 4, 1);
  for (int t = 0; t < 15; ++t) MoveEnemies();
  EXPECT_EQ(Enemies[0].dy, 4) << "no turn before timer 16";
  MoveEnemies();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Enemies[i].x, 140);
    EXPECT_EQ(Enemies[i].y, 64) << "moved before it turns";
    EXPECT_EQ(Enemies[i].dx, want[i][0]) << i;
    EXPECT_EQ(Enemies[i].dy, want[i][1]) << i;
  }
  MoveEnemies();
  EXPECT_EQ(Enemies[0].x, 135);
  EXPECT_EQ(Enemies[0].y, 65);
}

TEST_F(EnemiesTest, Pattern4WeavesWithAPeriodOfEightTicks) {
  // The vertical steps are 3, 4, 3, 0, -3, -4, -3, 0 and sum to 0, so the height returns every
  // eight ticks. They match dy times the sine of 45 degrees a tick, rounded: dy is the size of the
  // weave, not a plain step.
  const int down[] = {13, 17, 20, 20, 17, 13, 10, 10, 13};         // from y 10, dy 4
  const int up[] = {127, 123, 120, 120, 123, 127, 130, 130, 127};  // from y 130, dy -4
  Actor& a = Place(12, 200, 10, -5, 4, 4);
  Actor& b = Place(15, 200, 130, -5, -4, 4);
  for (int t = 0; t < 9; ++t) {
    MoveEnemies();
    EXPECT_EQ(a.y, down[t]) << "timer " << t + 1;
    EXPECT_EQ(b.y, up[t]) << "timer " << t + 1;
  }
  EXPECT_EQ(a.x, 155);
}

TEST_F(EnemiesTest, Pattern5TurnsInTheBandAndThenSpeedsUp) {
  // clang-format off
  struct { int x, y, dx, dy; } want[] = {
    {140, 30, -3, 0}, {137, 30, -1, -1}, {136, 29, -1, 0}, {135, 29, -2, 0}, {133, 29, -3, 0}, {130, 29, -4, 0},
  };
  // clang-format on
  Ship.y = 30;  // level with it, to its left
  Actor& e = Place(18, 200, 30, -3, 0, 5);
  // Nineteen steps of -3 reach x 143, so the first row is the twentieth. The record turns at 137
  // and again at 136, one pixel higher; from 135 on it is out of the band and gains one pixel of
  // speed a tick.
  for (int i = 0; i < 19; ++i) MoveEnemies();
  for (const auto& w : want) {
    MoveEnemies();
    EXPECT_EQ(e.x, w.x);
    EXPECT_EQ(e.y, w.y);
    EXPECT_EQ(e.dx, w.dx) << "at x " << w.x;
    EXPECT_EQ(e.dy, w.dy) << "at x " << w.x;
  }
}

// Flooring cosine and sine leaves only -1, 0 or 1. Below and to the right both lie between 0 and 1
// and become 0, while a value a hair under 0 becomes -1, which explains the uneven results.
TEST_F(EnemiesTest, Pattern5InTheBandTakesTheFlooredDirectionOfTheShip) {
  struct {
    int shipX, shipY, dx, dy;
    const char* why;
  } cases[] = {
      {180, 64, 1, 0, "level, to the right: off to the right for good"},
      {137, 100, -1, 0, "straight below (90): cos comes out just below 0"},
      {40, 64, -1, -1, "level, to the left (180): sin just below 0"},
      {137, 10, 0, -1, "straight above (270)"},
      {170, 100, 0, 0, "below and to the right: it waits"},
  };
  for (const auto& c : cases) {
    SetUp();
    Ship.x = static_cast<int16_t>(c.shipX);
    Ship.y = static_cast<int16_t>(c.shipY);
    // One step of -2 from 139 lands on 137, inside the band, so the turn happens within the single
    // MoveEnemies call.
    Actor& e = Place(18, 139, 64, -2, 0, 5);
    MoveEnemies();
    ASSERT_EQ(e.x, 137);
    EXPECT_EQ(e.dx, c.dx) << c.why;
    EXPECT_EQ(e.dy, c.dy) << c.why;
  }
}

TEST_F(EnemiesTest, RingOrbitsTheBossFifteenDegreesATickWithATwentyThirdPhaseSkip) {
  // Offsets on the second step. They fit an angle of 45 * i + 15 * (i + 1) degrees at radius 32:
  // member 1 is at 45 + 30 = 75, giving (8, 31), and member 7 at 315 + 120 = 435, which is 75
  // again.
  const int second[8][2] = {{31, 8},   {8, 31},   {-23, 22}, {-31, -9},
                            {-8, -31}, {23, -22}, {31, 9},   {8, 31}};
  Actor& boss = Enemies[BossIndex];
  boss.x = 150;
  boss.y = 64;
  Phase = 2;
  StageNo = 1;
  RingMode = 3;
  Spawn(601);
  MoveEnemies();
  EXPECT_EQ(Enemies[0].x, 182) << "at its base angle on the first step";
  EXPECT_EQ(Enemies[3].x, 127);
  EXPECT_EQ(Enemies[3].y, 86);
  MoveEnemies();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Enemies[i].x, 150 + second[i][0]) << i;
    EXPECT_EQ(Enemies[i].y, 64 + second[i][1]) << i;
  }
  EXPECT_EQ(Enemies[7].x, Enemies[1].x) << "member 7 falls onto member 1";
  EXPECT_EQ(Enemies[7].timer, 9);
  while (Enemies[0].timer != 22) MoveEnemies();
  // Phases run 0..22. Phase 22 is 330 degrees past the base, and the next is 0 instead of 345, so
  // the orbit jumps 30 degrees there.
  MoveEnemies();
  EXPECT_EQ(Enemies[0].timer, 0) << "phase 23 wraps to 0";
  EXPECT_EQ(RingMode, 0) << "orbiting on";
}

TEST_F(EnemiesTest, RingAimsOnceThenFliesStraightAndIsFreedPast200) {
  Ship.x = 40;
  Ship.y = 64;
  Actor& e = Place(2, 100, 64, 0, 0, 6);
  e.timer = 2;
  RingMode = 1;
  MoveEnemies();
  EXPECT_EQ(e.dx, -4) << "aim 180 at speed 4";
  EXPECT_EQ(e.dy, 0);
  EXPECT_EQ(e.x, 96) << "the new step is taken at once";
  EXPECT_EQ(RingMode, 2) << "the aim lasts one movement step";
  // The ship moves away so that a second aim would change dy; a dy still 0 shows that the
  // direction was fixed once.
  Ship.y = 10;
  MoveEnemies();
  EXPECT_EQ(e.x, 92) << "flying on, no new aim";
  EXPECT_EQ(e.dy, 0);

  // 197 + 4 = 201 is just past the bound. The same flight under pattern 2 below survives, so the
  // bound belongs to the ring's pattern.
  Actor& f = Place(3, 197, 64, 4, 0, 6);
  MoveEnemies();
  EXPECT_EQ(f.state, 0) << "a ring member is freed past x 200";
  Actor& g = Place(4, 197, 64, 4, 0, 2);
  MoveEnemies();
  EXPECT_EQ(g.state, 1) << "others have no right-hand bound";
}

TEST_F(EnemiesTest, WhenAllEightMembersAreGoneTheRingMayBeSpawnedAgain) {
  for (int i = 0; i < 8; ++i) Place(i, 60, 64, 0, 0, 6).state = 0;
  // The last member is dying with one tick left, so the next movement step frees it. The check for
  // an empty ring does not see that until the step after, hence the two calls.
  Enemies[7].state = 2;
  Enemies[7].timer = 1;
  RingMode = 0;
  MoveEnemies();
  EXPECT_EQ(Enemies[7].state, 0);
  EXPECT_EQ(RingMode, 0) << "the record freed in this visit is not counted yet";
  MoveEnemies();
  EXPECT_EQ(RingMode, 3);
}

// A start, a single step, and whether that one step frees the record. The bounds are tested on the
// position after the step.
struct BoundCase {
  int x, y, dx, dy;
  bool freed;
  const char* why;
};

// The rows pin y to -8..136 and x to -8 and up. On the right only the 16-bit range ends a flight:
// 32760 + 5 fits, 32765 + 5 = 32770 is over 32767.
TEST_F(EnemiesTest, RecordsLeavingTheFieldAreFreed) {
  // clang-format off
  const BoundCase cases[] = {
    {100, 136, 0, 0, false, "y 136 stays"},        {100, 137, 0, 0, true, "y 137 leaves at once"},
    {100, 149, 0, 0, true, "the fast line's lowest"}, {-7, 50, -1, 0, false, "x -8 stays"},
    {-7, 50, -2, 0, true, "x -9 leaves"},          {100, -7, 0, -1, false, "y -8 stays"},
    {100, -7, 0, -2, true, "y -9 leaves"},         {1000, 50, 5, 0, false, "far right stays active"},
    {32760, 50, 5, 0, false, "up to the 16-bit top"}, {32765, 50, 5, 0, true, "past it, freed"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SetUp();
    Actor& e = Place(9, c.x, c.y, c.dx, c.dy, 2);
    MoveEnemies();
    EXPECT_EQ(e.state == 0, c.freed) << c.why;
  }
}

TEST_F(EnemiesTest, DyingCountdownShowsShrinkingCirclesAndSoundsAtItsEnd) {
  std::string folder = MakeProgramFolder();
  std::string wav = folder + "/bang.wav";
  std::ofstream(wav) << "RIFF";
  MMCBak.DeviceType = "WaveAudio";
  MMCBak.FileName = wav;
  MMCBak.Command("Open");
  // The player must be open and stopped here, otherwise the PLAY checked at the end would prove
  // nothing about the countdown.
  ASSERT_EQ(MMCBak.Mode(), MCI_MODE_STOP);

  Actor& e = Place(6, 96, 64, 0, 0, 2);
  e.state = 2;
  e.timer = 4;
  for (int r : {15, 9, 5, 3}) {
    // Each circle is smaller than the last, so without clearing, the earlier one would still show
    // at radius + 1.
    ClearSurface(Mk_p);
    DrawEnemies();
    EXPECT_EQ(GetPixel(Mk_p, 96 + r, 64), RGB(255, 255, 255)) << "radius " << r;
    EXPECT_EQ(GetPixel(Mk_p, 96 + r + 1, 64), 0u) << "radius " << r;
    EXPECT_EQ(MMCBak.Mode(), MCI_MODE_STOP) << "silent during the countdown";
    MoveEnemies();
  }
  EXPECT_EQ(e.state, 0);
  EXPECT_EQ(MMCBak.Mode(), MCI_MODE_PLAY) << "the bang at the end of the countdown";
  MMCBak.Command("Close");
  std::filesystem::remove_all(folder);
}

TEST_F(EnemiesTest, HitFlashIsASparkAtARandomPointAndIsDrawnOnce) {
  Actor& e = Place(0, 60, 60, 0, 0, 2);
  e.kind = 3;
  e.hit = True;
  uint64_t before = RandomState();
  DrawEnemies();
  // Repeats the two draws that DrawEnemies made, x first and then y. Each adds 0..16 to 52, so the
  // spark's centre stays within 8 pixels of the record at (60, 60).
  SetRandomState(before);
  double r1 = Rnd(), r2 = Rnd();
  int cx = 52 + static_cast<int>(std::floor(17 * r1)),
      cy = 52 + static_cast<int>(std::floor(17 * r2));
  EXPECT_EQ(GetPixel(Mk_p, cx + 2, cy), RGB(128, 0, 0)) << "dark red rim";
  EXPECT_EQ(GetPixel(Mk_p, cx, cy), RGB(255, 255, 255));
  EXPECT_EQ(e.hit, False);
  uint64_t after = RandomState();
  DrawEnemies();
  EXPECT_EQ(RandomState(), after) << "no spark, no draw, once the flag is cleared";
  // The spark may have covered the sprite's corner, so the picture is cleared and drawn again
  // without it. Kind 3's cell starts at 3 * 16 = 48.
  ClearSurface(Mk_p);
  DrawEnemies();
  EXPECT_EQ(GetPixel(Mk_p, 52, 52), GetPixel(Mt, 48, 0)) << "kind 3's cell, top-left at (x-8, y-8)";
}

// Angles grow clockwise on the screen because y points down. Results run from just above -90 up to
// 270, so callers cannot count on 0..359.
TEST(AimAngle, AtTheAxesAndDiagonals) {
  // clang-format off
  struct { int sx, sy, want; const char* why; } cases[] = {
    {150, 60, 0, "level, right"},   {50, 60, 180, "level, left"},
    {100, 90, 90, "below"},         {100, 60, 90, "same point"},
    {100, 20, 270, "above"},        {110, 70, 45, "down-right"},
    {90, 70, 135, "down-left"},     {90, 50, 225, "up-left"},
    {110, 50, -45, "up-right comes out negative, not 315"},
  };
  // clang-format on
  MakeTestWorld();
  Enemies[5].x = 100;
  Enemies[5].y = 60;
  for (const auto& c : cases) {
    Ship.x = static_cast<int16_t>(c.sx);
    Ship.y = static_cast<int16_t>(c.sy);
    EXPECT_EQ(AimAngle(5), c.want) << c.why;
  }
  Enemies[BossIndex].x = 160;
  Enemies[BossIndex].y = 32;
  Ship.x = 40;
  Ship.y = 32;
  EXPECT_EQ(AimAngle(BossIndex), 180) << "the boss's record too";
}
}  // namespace
