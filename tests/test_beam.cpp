// The gauge and the beam: when charging runs and what it gives, the beam's levels and its
// bar, the three hit tests and what a hit does, the combo on Timer2 and its bonus, and the
// gauge drawing.
#include <gtest/gtest.h>
#include <vector>
#include "game/beam.h"
#include "game/collisions.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
// Drives the charging, beam, combo and gauge routines directly on a prepared field and checks the
// globals and pixels they leave behind. The routines share that global state: ChargeNear fills
// Charge, FireBeam spends it and draws the bar, the hit tests raise Combo and Secret, and
// SettleCombo turns Combo into score once Timer2 has stopped. Because it outlives a call, the
// cases rebuild the field with World before setting their own values. Limits are probed in pairs,
// the last value that counts and the first that doesn't.
constexpr uint32_t White = RGB(255, 255, 255), Blue = RGB(0, 0, 255);

// The key stays down over later calls until ForgetKeys runs, so one Hold can serve a whole loop of
// ticks.
void Hold(int vk) { KeyPressed(vk, false); }

// A flying ship at (40, 64) with nothing else on the field.
void World() {
  MakeTestWorld();
  ForgetKeys();
  // The bullet routines visit records below BulletMax, so the records used further down, 7 and 8,
  // are in range.
  BulletMax = 99;
  FlyShip(40, 64);
  Charge = 0;
  BeamTime = 0;
  Phase = 1;
  // Timer2 starts stopped with interval 0, so a running timer or a new interval after a hit can
  // only come from that hit.
  TimerEnable(Timer2, false);
  Timer2.interval = 0;
}

// Half-height of the bar just drawn, read from the work surface's last column.
int BarHalfHeight() {
  // A bar of half-height H covers 2H + 1 rows with its centre row, so 33 white rows give 16 and 3
  // give 1. No white rows give 0, which the tests read as no beam.
  int rows = 0;
  for (int y = 0; y < Mk_p.height; ++y) rows += GetPixel(Mk_p, 191, y) == White;
  return rows == 0 ? 0 : (rows - 1) / 2;
}

int BluePixels() {
  int n = 0;
  for (int y = 0; y < Mk_p.height; ++y)
    for (int x = 0; x < Mk_p.width; ++x) n += GetPixel(Mk_p, x, y) == Blue;
  return n;
}

// Fires one beam tick after C was tapped (or with the beam already running).
void BeamTick() {
  // Without the clearing, a wider bar from the tick before would still show around a thinner one
  // and BarHalfHeight would report the old height.
  ClearSurface(Mk_p);
  FireBeam();
}
}  // namespace

TEST(Charging, RunsOnlyWithXHeldAloneAndNoBeamRunning) {
  struct Case {
    std::vector<int> keys;
    int16_t beamTime;
    uint8_t charge, after;
    int score;
    const char* why;
  };
  const Case cases[] = {
      {{VK_X}, 0, 5, 6, 10, "X alone, one enemy in reach"},
      {{}, 0, 5, 5, 0, "no key"},
      {{VK_X, VK_Z}, 0, 5, 5, 0, "X with Z"},
      {{VK_X, VK_C}, 0, 5, 5, 0, "X with C"},
      {{VK_X}, 3, 5, 5, 0, "a beam still running down"},
      {{VK_X}, 0, 20, 20, 0, "full: no aura, no line, no score"},
      {{VK_X}, 0, 30, 20, 0, "above the cap: set back to 20"},
  };
  for (const Case& c : cases) {
    World();
    PutEnemy(0, 63, 87, 5);  // 23 away on both axes: in reach
    PutEnemy(1, 40, 88, 5);  // 24 below: out of reach
    // The copy stands at the same place as enemy 0, so only its state keeps it from counting. The
    // first case therefore gains one charge and 10 points, not two and 20.
    Enemies[2] = Enemies[0];
    Enemies[2].state = 2;  // a dying enemy gives nothing
    for (int vk : c.keys) Hold(vk);
    Charge = c.charge;
    BeamTime = c.beamTime;
    Score = 0;
    ChargeNear();
    EXPECT_EQ(Charge, c.after) << c.why;
    EXPECT_EQ(Score, c.score) << c.why;
    EXPECT_EQ(BluePixels() > 0, c.score > 0) << c.why;
    // The fill colour belongs to the shared surface, so a blue left over from the aura would tint
    // whatever is filled next.
    EXPECT_EQ(Mk_p.fillColour, White) << c.why;
    ForgetKeys();
  }
}

TEST(Charging, DrawsABlueAuraAndALineToEachEnemyInReach) {
  World();
  PutEnemy(0, 60, 64, 5);
  Hold(VK_X);
  ChargeNear();
  // The radius varies between 23 and 25, so the test samples a point that the smallest aura covers
  // and one that the largest misses.
  EXPECT_EQ(GetPixel(Mk_p, 40, 64 - 23), Blue) << "aura radius 23..25";
  EXPECT_EQ(GetPixel(Mk_p, 40, 64 - 26), 0u);
  // Sampled to the left of the ship, because the white line runs to the right along the same row
  // and covers the blue there.
  EXPECT_EQ(GetPixel(Mk_p, 40 - 10, 64), Blue) << "a blue disc";
  EXPECT_EQ(GetPixel(Mk_p, 50, 64), White) << "the line to the enemy";
  EXPECT_EQ(GetPixel(Mk_p, 60, 64), White);
  ForgetKeys();
}

TEST(Charging, CountsEveryEnemyInReachAndTheBossOnceInItsPhase) {
  World();
  // The enemies stand at x 30 to 50 and y 60 to 64, no more than 10 pixels from the ship on either
  // axis.
  for (int i = 0; i < 5; ++i) PutEnemy(i, 30 + 5 * i, 60 + i, 5);
  Charge = 19;
  Hold(VK_X);
  ChargeNear();
  // The cap is checked before the enemies are counted: 19 passes, then five enemies add one each.
  // A gauge already at 20 would have gained nothing.
  EXPECT_EQ(Charge, 24) << "no cap inside the tick";
  EXPECT_EQ(Score, 50);

  struct Case {
    int16_t stage, phase;
    int dx;
    bool gains;
  };
  // The boss is placed right of and above the ship by the same dx on both axes. Its reach is 47 on
  // the first stage and 45 on the extra one, and in phase 1 even a distance of 10 gives nothing.
  const Case boss[] = {
      {0, 2, 47, true}, {0, 2, 48, false}, {1, 2, 45, true}, {1, 2, 46, false}, {0, 1, 10, false},
  };
  for (const Case& c : boss) {
    World();
    Hold(VK_X);
    PutBoss(40 + c.dx, 64 - c.dx, 200);
    // Set after PutBoss, so that the case's own phase is the one in force when ChargeNear runs.
    Phase = c.phase;
    StageNo = c.stage;
    ChargeNear();
    EXPECT_EQ(Charge, c.gains ? 1 : 0)
        << "stage " << c.stage << " phase " << c.phase << " at " << c.dx;
    ForgetKeys();
  }
}

TEST(Beam, AFullGaugeFiresTwentyTicksThinningFromSixteen) {
  World();
  Charge = 20;
  Hold(VK_C);
  std::vector<int> halves;
  BeamTick();
  halves.push_back(BarHalfHeight());
  ForgetKeys();  // a tap is enough: the rest of the gauge follows by itself
  // Nineteen ticks are left after the first, so the last six calls check that the beam really
  // ends. They draw nothing and add no entry.
  for (int i = 0; i < 25; ++i) {
    BeamTick();
    if (BarHalfHeight() > 0) halves.push_back(BarHalfHeight());
  }
  // The level is Charge / 5, taken before the tick spends one: 20 gives 16 once, 19 to 15 give 8,
  // 14 to 10 give 4, 9 to 5 give 2, and 4 to 1 give 1.
  const std::vector<int> expected = {16, 8, 8, 8, 8, 8, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 1, 1, 1, 1};
  EXPECT_EQ(halves, expected);
  EXPECT_EQ(Charge, 0);
  EXPECT_EQ(BeamTime, 0);
}

TEST(Beam, AnOverfilledGaugeStartsAtLevelFourForFiveTicks) {
  World();
  for (int i = 0; i < 5; ++i) PutEnemy(i, 30 + 5 * i, 60 + i, 5);
  Charge = 19;
  Hold(VK_X);
  ChargeNear();
  ForgetKeys();
  // Takes the enemies off the field again, so the beam has nothing to hit while its bar is
  // measured.
  for (int i = 0; i < 5; ++i) Enemies[i].state = 0;
  Hold(VK_C);
  std::vector<int> halves;
  for (int i = 0; i < 6; ++i) {
    BeamTick();
    halves.push_back(BarHalfHeight());
  }
  // The gauge stands at 24, so charges 24 to 20 all give level 4, and the sixth tick starts from
  // 19, which is level 3.
  EXPECT_EQ(halves, (std::vector<int>{16, 16, 16, 16, 16, 8}));
}

TEST(Beam, TheBarIsRoundedAtTheNoseAndReachesPastTheRightEdge) {
  World();
  Charge = 12;  // level 2, half-height 4
  Hold(VK_C);
  BeamTick();
  EXPECT_EQ(GetPixel(Mk_p, 48, 64), White) << "the nose";
  EXPECT_EQ(GetPixel(Mk_p, 47, 64), 0u);
  EXPECT_EQ(GetPixel(Mk_p, 48, 60), 0u) << "rounded, not square";
  EXPECT_EQ(GetPixel(Mk_p, 52, 60), White);
  // Rows 60 to 68 are the full 2 x 4 + 1 rows. A rounded right end inside the surface would cut
  // these corners, so the bar has to end beyond it.
  EXPECT_EQ(GetPixel(Mk_p, 191, 60), White);
  EXPECT_EQ(GetPixel(Mk_p, 191, 68), White);
  EXPECT_EQ(GetPixel(Mk_p, 191, 69), 0u);
  EXPECT_EQ(Mk_p.fillColour, White);
}

TEST(Beam, NeedsAFlyingShipAndAGauge) {
  World();
  Hold(VK_C);
  BeamTick();
  EXPECT_EQ(BeamTime, 0) << "C with an empty gauge does nothing";
  EXPECT_EQ(BarHalfHeight(), 0);

  World();
  Charge = 10;
  Ship.state = 3;
  Hold(VK_C);
  BeamTick();
  EXPECT_EQ(BeamTime, 0) << "C while re-entering does nothing";
  EXPECT_EQ(Charge, 10);

  World();
  Charge = 10;
  Hold(VK_C);
  BeamTick();
  ForgetKeys();
  Ship.state = 2;  // hit: the beam stands still ...
  for (int i = 0; i < 3; ++i) BeamTick();
  // The first tick took both counters from 10 to 9, and the three ticks with the ship hit leave
  // them there.
  EXPECT_EQ(BeamTime, 9);
  EXPECT_EQ(Charge, 9);
  Ship.state = 1;  // ... and goes on after the re-entry
  BeamTick();
  EXPECT_EQ(BeamTime, 8);
  // The resumed tick starts from charge 9, which is level 1 and half-height 2.
  EXPECT_EQ(BarHalfHeight(), 2);

  World();
  Charge = 2;  // spent elsewhere (the boost): BeamTime runs down undrawn
  BeamTime = 5;
  BeamTick();
  Charge = 0;
  BeamTick();
  EXPECT_EQ(BeamTime, 3);
  EXPECT_EQ(BarHalfHeight(), 0);
}

TEST(BeamHits, EnemiesInTheBandAheadOfTheNoseWithNoRightHandLimit) {
  // clang-format off
  struct Case { int x, y; int16_t k; bool hit; const char* why; };
  // The nose is at x 48, 8 ahead of the ship, and an enemy must be strictly beyond it. Vertically
  // the reach is H + 7, so level 0 with H 1 takes 8 and level 4 with H 16 takes 23.
  const Case cases[] = {
    {250, 64, 0, true, "past the right edge"},
    {49, 64, 0, true, "just ahead of the nose"},
    {48, 64, 0, false, "at the nose"},
    {100, 72, 0, true, "H 1: 8 below"},
    {100, 73, 0, false, "H 1: 9 below"},
    {100, 56, 0, true, "H 1: 8 above"},
    {100, 55, 0, false, "H 1: 9 above"},
    {100, 87, 4, true, "H 16: 23 below"},
    {100, 88, 4, false, "H 16: 24 below"},
  };
  // clang-format on
  for (const Case& c : cases) {
    World();
    PutEnemy(3, c.x, c.y, 5);
    BeamVsEnemies(c.k);
    EXPECT_EQ(Enemies[3].hp, c.hit ? 3 : 5) << c.why;
    EXPECT_EQ(Combo, c.hit ? 1 : 0) << c.why;
  }
}

TEST(BeamHits, AnEnemyHitLosesTwoFlashesCountsAndMayDie) {
  World();
  Actor& e = PutEnemy(0, 100, 64, 1);
  e.kind = 3;
  Actor& ring = PutEnemy(1, 120, 64, 26);
  // Pattern 6 marks the ring member here. Its hp goes from 26 to 24 and so drops below 25 in a
  // single hit.
  ring.pattern = 6;
  ring.kind = 4;
  Actor& spent = PutEnemy(2, 140, 64, 0);
  RingMode = 0;
  Speed = 17;
  BeamVsEnemies(0);
  EXPECT_EQ(e.hp, -1);
  EXPECT_EQ(e.state, 2);
  EXPECT_EQ(e.timer, 4);
  EXPECT_EQ(ring.hp, 24);
  EXPECT_EQ(ring.hit, True);
  EXPECT_EQ(RingMode, 1) << "a ring member worn below 25 breaks the orbit";
  EXPECT_EQ(spent.hp, 0) << "hp at 0 stays";
  EXPECT_EQ(spent.state, 2) << "and still dies";
  // The ring member survives, so only the other two pay, while Secret and Combo count all three
  // hits.
  EXPECT_EQ(Score, KillPoints(3) + KillPoints(0));
  EXPECT_EQ(Secret, 3);
  EXPECT_EQ(Combo, 3);
  EXPECT_EQ(ComboShow, 40);
  EXPECT_TRUE(Timer2.enabled);
  // The display timer takes its interval from Speed, so a combo shows for 40 events at the game's
  // own pace.
  EXPECT_EQ(Timer2.interval, 17);

  RingMode = 2;  // only an orbit breaks
  // Put back to 26 so that the second hit crosses 25 again, this time with RingMode already at 2.
  ring.hp = 26;
  ring.state = 1;
  BeamVsEnemies(0);
  EXPECT_EQ(RingMode, 2);
}

TEST(BeamHits, TheBossIsMissedOnceTheNoseReachesItsLeftEdge) {
  struct Case {
    int16_t stage;
    int bx, by;
    bool hit;
    const char* why;
  };
  // On the first stage the box is 32 each way, so H 16 reaches offsets below 48. The extra boss's
  // box is lopsided: 36 + 16 = 52 when it is below the ship, 28 + 16 = 44 when it is above.
  const Case cases[] = {
      {0, 80, 64, false, "nose at boss x - 32"},
      {0, 81, 64, true, "nose one left of it"},
      {0, 160, 64 + 47, true, "H 16: boss 47 below"},
      {0, 160, 64 + 48, false, "H 16: boss 48 below"},
      {1, 84, 64, false, "extra: nose at boss x - 36"},
      {1, 85, 64, true, "extra: one left of it"},
      {1, 160, 64 + 51, true, "extra: its box reaches 36 above its centre"},
      {1, 160, 64 + 52, false, "extra: not 37"},
      {1, 160, 64 - 43, true, "extra: but only 28 below it"},
      {1, 160, 64 - 44, false, "extra: not 29"},
  };
  for (const Case& c : cases) {
    World();
    StageNo = c.stage;
    PutBoss(c.bx, c.by, 100);
    BeamVsBoss(4);
    // A hit takes 2 from the first boss but only 1 from the extra one.
    EXPECT_EQ(Boss().hp, c.hit ? (c.stage ? 99 : 98) : 100) << c.why;
    EXPECT_EQ(Boss().hit, c.hit ? True : False) << c.why;
    EXPECT_EQ(Combo, c.hit ? 1 : 0) << c.why;
    EXPECT_EQ(Secret, c.hit ? 1 : 0) << c.why;
  }
}

TEST(BeamHits, TheBossFallsToTheBeamForFiveThousandOnEitherStage) {
  for (int16_t stage : {0, 1}) {
    World();
    StageNo = stage;
    // With hp 1 a single hit is enough on both stages: it leaves -1 on the first and 0 on the
    // extra one.
    PutBoss(160, 64, 1);
    BeamVsBoss(0);
    EXPECT_EQ(Boss().state, 2) << stage;
    EXPECT_EQ(Score, 5000) << stage;
    BeamVsBoss(0);  // falling: no longer a target
    EXPECT_EQ(Combo, 1) << stage;
  }
  World();
  PutBoss(160, 64, 10);
  Boss().state = 4;
  BeamVsBoss(4);
  EXPECT_EQ(Boss().hp, 10) << "not while it enters";
  Boss().state = 1;
  Phase = 1;
  BeamVsBoss(4);
  EXPECT_EQ(Boss().hp, 10) << "not outside the boss phase";
}

TEST(BeamHits, BulletsBurstWithoutScoreOrCombo) {
  World();
  Actor& b = Bullets[7];
  b = {};
  b.x = 300;
  b.y = 67;
  b.state = 1;
  // The copy is taken while b is still flying, and b stays a reference to record 7, so the two
  // records are checked separately.
  Bullets[8] = b;
  Bullets[8].y = 69;  // H 1: 5 below is out
  BeamVsBullets(0);
  EXPECT_EQ(b.state, 2);
  EXPECT_EQ(b.timer, 3);
  EXPECT_EQ(Bullets[8].state, 1);
  EXPECT_EQ(Secret, 1);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(Combo, 0);
}

TEST(Combo, TheDisplayRunsFortyEventsThenTheNextTickBanksIt) {
  struct Case {
    int16_t combo;
    int32_t bonus;
  };
  // A hit is worth 20, and each one from the tenth on is worth 80 more: 12 hits give 12 x 20 + 3 x
  // 80 = 480.
  const Case cases[] = {{3, 60}, {9, 180}, {10, 280}, {12, 480}};
  for (const Case& c : cases) {
    World();
    for (int i = 0; i < c.combo; ++i) PutEnemy(i, 100 + 5 * i, 64, 100);
    BeamVsEnemies(0);
    ASSERT_EQ(Combo, c.combo);
    Score = 1000;
    Secret = 0;
    MaxCombo = 5;
    for (int event = 1; event <= 40; ++event) {
      // Settling comes before the event, so it is tried with 40 down to 1 events left and must not
      // bank while Timer2 runs.
      SettleCombo();
      EXPECT_EQ(Score, 1000) << "still showing after " << event - 1;
      ComboTick();
    }
    EXPECT_FALSE(Timer2.enabled);
    SettleCombo();
    EXPECT_EQ(Score, 1000 + c.bonus) << c.combo;
    EXPECT_EQ(Secret, c.combo);
    // A combo of 3 must not lower the earlier best of 5.
    EXPECT_EQ(MaxCombo, std::max<int16_t>(5, c.combo));
    EXPECT_EQ(Combo, 0);
    SettleCombo();
    EXPECT_EQ(Score, 1000 + c.bonus) << "nothing running, nothing banked";
  }
}

TEST(Combo, EveryHitRestartsTheDisplay) {
  World();
  PutEnemy(0, 100, 64, 100);
  BeamVsEnemies(0);
  for (int i = 0; i < 39; ++i) ComboTick();
  EXPECT_TRUE(Timer2.enabled);
  BeamVsEnemies(0);
  EXPECT_EQ(ComboShow, 40);
  // One event was left before the second hit. Had the count not gone back to 40, the display would
  // stop on the first of these.
  for (int i = 0; i < 39; ++i) ComboTick();
  EXPECT_TRUE(Timer2.enabled);
  ComboTick();
  EXPECT_FALSE(Timer2.enabled);
  EXPECT_EQ(Combo, 2);
}

TEST(Combo, ALongComboBanksItsWholeBonusInThirtyTwoBits) {
  struct Case {
    int32_t n, bonus;
  };
  // 334 and 335 hits lie on either side of 32767, the largest value a 16-bit score step could
  // hold.
  const Case cases[] = {{0, 0},       {1, 20},      {9, 180},     {10, 280},
                        {334, 32680}, {335, 32780}, {1000, 99280}};
  for (const Case& c : cases) EXPECT_EQ(ComboBonus(c.n), c.bonus) << c.n;

  World();
  PutBoss(160, 64, 30000);
  Score = 0;
  // No ComboTick runs between the hits, so the combo can't end early, and 30000 hp outlasts 400
  // hits.
  for (int i = 0; i < 400; ++i) BeamVsBoss(0);
  ASSERT_EQ(Combo, 400);
  for (int i = 0; i < 40; ++i) ComboTick();
  SettleCombo();
  EXPECT_EQ(Score, 8000 + 80 * 391);
  EXPECT_EQ(MaxCombo, 400);
  EXPECT_EQ(Secret, 400 + 400);  // one per hit, then the combo
}

TEST(Gauge, CellsGreenToFifteenThenRedInsideTheWell) {
  World();
  Charge = 20;
  DrawGauge();
  constexpr uint32_t Cyan = RGB(0, 255, 255), Green = RGB(0, 255, 0), Red = RGB(255, 0, 0);
  EXPECT_EQ(GetPixel(Mk_p, 0, 0), Cyan);
  EXPECT_EQ(GetPixel(Mk_p, 67, 2), Cyan);
  EXPECT_EQ(GetPixel(Mk_p, 68, 11), Blue);
  EXPECT_EQ(GetPixel(Mk_p, 66, 10), Blue);
  EXPECT_EQ(GetPixel(Mk_p, 2, 4), 0u) << "the well";
  // Cell n is filled from x 3n + 1 with a black border at 3n, so cell 1 starts at 4, cell 15 at
  // 46, cell 16 at 49 and cell 20 at 61.
  EXPECT_EQ(GetPixel(Mk_p, 4, 5), Green) << "cell 1";
  EXPECT_EQ(GetPixel(Mk_p, 3, 5), 0u) << "cell borders are black";
  EXPECT_EQ(GetPixel(Mk_p, 46, 7), Green) << "cell 15";
  EXPECT_EQ(GetPixel(Mk_p, 49, 7), Red) << "cell 16";
  EXPECT_EQ(GetPixel(Mk_p, 61, 7), Red) << "cell 20";
  EXPECT_EQ(GetPixel(Mk_p, 63, 7), 0u) << "a full gauge ends at x 63";
  EXPECT_EQ(GetPixel(Mk_p, 64, 7), 0u);
  // This and the next check compare opposite corners of the 16 x 8 icon, which is copied from (88,
  // 0) on Mm to (70, 4).
  EXPECT_EQ(GetPixel(Mk_p, 70, 4), GetPixel(Mm, 88, 0)) << "the icon";
  EXPECT_EQ(GetPixel(Mk_p, 85, 11), GetPixel(Mm, 103, 7));
  EXPECT_EQ(Mk_p.fillColour, White);

  World();
  Charge = 0;
  DrawGauge();
  EXPECT_EQ(GetPixel(Mk_p, 4, 5), 0u) << "an empty gauge";
}
