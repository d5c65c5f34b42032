// The boss: its entry, the first boss's bounce, the extra boss's charges and final mode,
// the firing clock and volleys with the room rule, the laser and its hits, the drawing and
// the fall.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>
#include "game/boss.h"
#include "game/bullets.h"
#include "game/enemies.h"
#include "game/stage.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
// Plays the boss through its states, 4 while entering, 1 while fighting and 2 while falling, and
// checks its place, its bullets, its laser and the drawn pixels. CallBossOn lets the stage script
// bring the boss in, FinishEntry runs ticks until it fights, and the tests then either go on with
// BossTick or set the clocks and call one routine. Two clocks drive everything: StageTime opens
// the fan windows, the charges and the laser cycle, while the boss's own timer spaces its shots.
// Values set by hand must come after FinishEntry, whose ticks advance StageTime.
constexpr uint32_t Yellow = RGB(255, 255, 0);

// A game in progress on the given stage, with the boss just called by the stage script.
void CallBossOn(int16_t stage) {
  MakeTestWorld();
  BulletMax = 99;
  StageNo = stage;
  FlyShip(40, 64);
  LaserOn = False;
  // The script calls the boss at these times. The 31 ticks of the entry then end at 1031 on the
  // first stage and at 480 on the extra one.
  StageTime = stage == 0 ? 1000 : 449;
  StageScript();
}

// One tick of the boss's own steps, in the frame tick's order.
void BossTick() {
  // The clock goes first, so all five steps see the same time. DrawLaser comes last, so
  // LaserVsShip works with the LaserOn that the tick before left.
  StageTime = static_cast<int16_t>(StageTime + 1);
  MoveBoss();
  LaserVsShip();
  BossFire();
  DrawBoss();
  DrawLaser();
}

// Runs ticks until the entry is over (the tick on which DrawBoss activates the boss).
void FinishEntry() {
  while (Boss().state == 4) BossTick();
}

void FreeBullets() {
  // The count has to be cleared with the records, since the room rule in BossFire goes by
  // BulletCount.
  for (Actor& b : Bullets) b.state = 0;
  BulletCount = 0;
}

// Rows of the boss's cell that show on the work surface, counted down its left column.
int RowsShown() {
  // Counts pixels that aren't black, so the surface must be cleared before the tick or rows from
  // earlier ticks would count too.
  int rows = 0;
  for (int y = Boss().y - 32; y < Boss().y + 32; ++y)
    if (GetPixel(Mk_p, Boss().x - 32, y) != 0) ++rows;
  return rows;
}

// Pixels of the boss's place on the work surface that show the given sheet cell.
int CellPixels(int cell) {
  // A cell drawn whole and uncovered gives 64 x 64 = 4096. Anything drawn over it lowers the
  // count.
  int n = 0;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i)
      n += GetPixel(Mk_p, Boss().x - 32 + i, Boss().y - 32 + j) == GetPixel(Mb, cell + i, j);
  return n;
}

// Step of a bullet fired at this angle at BulletSpeed, straight from the rule.
std::pair<int, int> StepAt(int angle) {
  // The factor 0.0175 is slightly more than pi / 180 and floor rounds towards minus infinity, so
  // 180 degrees at speed 8 gives (-8, -1) and not (-8, 0).
  return {static_cast<int>(std::floor(BulletSpeed * std::cos(angle * 0.0175))),
          static_cast<int>(std::floor(BulletSpeed * std::sin(angle * 0.0175)))};
}
}  // namespace

TEST(BossEntry, RevealsTwoRowsATickForThirtyOneTicksThenMovesOnTheNext) {
  CallBossOn(0);
  ASSERT_EQ(Boss().state, 4);
  for (int tick = 1; tick <= 31; ++tick) {
    ClearSurface(Mk_p);
    BossTick();
    EXPECT_EQ(Boss().y, 32) << "stands still during the entry, tick " << tick;
    EXPECT_EQ(Boss().timer, 0) << "its clock waits, tick " << tick;
    EXPECT_EQ(BulletCount, 0) << "it cannot fire, tick " << tick;
    // Tick 31 is left out because the boss is activated and drawn whole on it, showing 64 rows and
    // not 62.
    if (tick < 31) {
      EXPECT_EQ(RowsShown(), 2 * tick) << tick;
      EXPECT_EQ(Boss().state, 4) << tick;
    }
  }
  EXPECT_EQ(Boss().state, 1);
  EXPECT_EQ(RowsShown(), 64);  // the activating call goes on to draw the whole boss
  // The boss turned active in DrawBoss, after that tick's MoveBoss, so its first step and first
  // timer count come only now. It moves up 3 to 29 and turns downwards there.
  BossTick();
  EXPECT_EQ(Boss().y, 29);
  EXPECT_EQ(Boss().dy, 1);
  EXPECT_EQ(Boss().timer, 1);
}

TEST(BossMovement, TheFirstBossBouncesOver29To107WithAPeriodOf52) {
  CallBossOn(0);
  FinishEntry();
  std::vector<int> ys;
  // Five periods of 52 moves. From 29 to 107 is 78 pixels, which at 3 a move takes 26 moves each
  // way.
  for (int i = 0; i < 260; ++i) {
    MoveBoss();
    ys.push_back(Boss().y);
    EXPECT_EQ(Boss().x, 160);
  }
  EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), 29);
  EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), 107);
  for (size_t i = 52; i < ys.size(); ++i) EXPECT_EQ(ys[i], ys[i - 52]) << i;
}

TEST(BossMovement, TheExtraBossChargesEvery150TicksThenOnlyBouncesFrom1150) {
  CallBossOn(1);
  FinishEntry();
  EXPECT_EQ(StageTime, 480);
  std::vector<int> chargeStarts;
  int leftmost = 160;
  int lastDx = 0;
  for (int t = 481; t < 1149; ++t) {
    StageTime = static_cast<int16_t>(t);
    MoveBoss();
    // A charge starts where dx turns negative after being zero or positive, so its later ticks to
    // the left aren't counted again.
    if (Boss().dx < 0 && lastDx >= 0) chargeStarts.push_back(t);
    lastDx = Boss().dx;
    leftmost = std::min<int>(leftmost, Boss().x);
    if (Boss().dx == 0) {  // 49..95, one further when a charge froze it on a turn
      EXPECT_GE(Boss().y, 48) << t;
      EXPECT_LE(Boss().y, 96) << t;
    }
    // This is 100 ticks after the charge of t 600 began and 50 before the next one.
    if (t == 700) {  // home again, bouncing one pixel a tick
      EXPECT_EQ(Boss().dx, 0);
      EXPECT_GE(Boss().x, 159);
      EXPECT_LE(Boss().x, 161);
      EXPECT_EQ(std::abs(Boss().dy), 1);
    }
  }
  EXPECT_EQ(chargeStarts, (std::vector<int>{600, 750, 900, 1050}));
  EXPECT_GE(leftmost, 35);
  EXPECT_LT(leftmost, 50);

  // Cleared so that the 1 found after t 1149 must come from that move.
  RingMode = 0;
  int dyBefore = Boss().dy;
  StageTime = 1149;
  MoveBoss();
  EXPECT_EQ(RingMode, 1);
  EXPECT_EQ(Boss().dx, 0);
  EXPECT_EQ(std::abs(Boss().dy), 2);
  // The final mode doubles the speed and keeps the direction, unless the boss is near the end of
  // its range, where the step is turned as well.
  EXPECT_EQ(Boss().dy, (Boss().y > 94 || Boss().y < 50 ? -2 : 2) * dyBefore);
  // Starting low above the range and high below it makes the first move set both.
  int x = Boss().x, low = 200, high = 0;
  for (int t = 1150; t < 1450; ++t) {  // t 1200, 1350: no more charges
    StageTime = static_cast<int16_t>(t);
    MoveBoss();
    EXPECT_EQ(Boss().x, x) << t;
    EXPECT_EQ(std::abs(Boss().dy), 2) << t;
    low = std::min<int>(low, Boss().y);
    high = std::max<int>(high, Boss().y);
  }
  // Steps of 2 can carry the boss up to two pixels past 49 and 95 before it turns.
  EXPECT_GE(low, 47);
  EXPECT_LE(high, 97);
  EXPECT_GT(high - low, 40);
}

TEST(BossFiring, AimedShotsComeAtTimer0To75WithTheLastGapOnlyFourTicks) {
  CallBossOn(0);
  FinishEntry();
  std::vector<int> shotTimers, shotTicks;
  // Each tick starts with no bullets, so a rise in BulletCount is a shot of that tick alone.
  for (int i = 0; i < 200; ++i) {  // t 1032..1231 (before 1200 no fan is due)
    int count = BulletCount;
    BossTick();
    if (StageTime > 1200) break;
    if (BulletCount > count) {
      EXPECT_EQ(BulletCount, count + 1) << StageTime;
      shotTimers.push_back(Boss().timer);
      shotTicks.push_back(StageTime);
    }
    FreeBullets();
  }
  ASSERT_GE(shotTicks.size(), 7u);
  // The timer is still 0 at t 1031 and counts from the next tick, so it reaches 15 at t 1046.
  EXPECT_EQ(shotTicks[0], 1031 + 15);  // 15 ticks after the entry
  EXPECT_EQ(std::set<int>(shotTimers.begin(), shotTimers.end()),
            (std::set<int>{0, 15, 30, 45, 60, 75}));
  for (size_t i = 1; i < shotTicks.size(); ++i) {
    // The timer runs from 0 to 78 and wraps, so timer 0 comes 4 ticks after 75, while the other
    // shots are 15 apart.
    int gap = shotTicks[i] - shotTicks[i - 1];
    EXPECT_EQ(gap, shotTimers[i] == 0 ? 4 : 15) << "to timer " << shotTimers[i];
  }
}

TEST(BossFiring, VolleysAimAtTheShipWithinThirtyDegrees) {
  CallBossOn(0);
  FinishEntry();
  Ship.x = 20;
  BulletSpeed = 8;
  std::set<std::pair<int, int>> aimedSteps;
  for (int i = 0; i < 400; ++i) {
    // Boss and ship are put back on every pass, and dy 0 keeps MoveBoss from shifting the boss off
    // the level line, so the aim is the same for all 400 shots.
    Boss().timer = 14;  // the next move makes it 15: an aimed shot, no fan
    Boss().y = 60;
    Boss().dy = 0;
    Ship.y = 60;  // level and to the left: aim 180
    MoveBoss();
    BossFire();
    ASSERT_EQ(BulletCount, 1);
    aimedSteps.insert({Bullets[0].dx, Bullets[0].dy});
    FreeBullets();
  }
  std::set<std::pair<int, int>> possible;
  // The random part runs from -30 to +29 around 180. Several angles share a step after rounding
  // down, so the test compares steps and not angles.
  for (int a = 150; a <= 209; ++a) possible.insert(StepAt(a));
  for (const auto& s : aimedSteps) EXPECT_TRUE(possible.count(s)) << s.first << "," << s.second;
  EXPECT_GE(aimedSteps.size(), 5u) << "the spread is random";
}

TEST(BossFiring, FansJoinTheAimedShotAtTimer0And30InTheirWindows) {
  struct Case {
    int16_t stage, t;
    int bullets;
    const char* why;
  };
  // The aimed shot adds 1, the three-way fan 3 and the five-way fan 5, so the total tells which
  // windows are open: 1 + 3 + 5 = 9 at t 1450.
  const Case cases[] = {
      {0, 1200, 1, "first stage, before the three-way window"},
      {0, 1300, 4, "aimed and three-way"},
      {0, 1450, 9, "aimed, three-way and five-way together"},
      {0, 1500, 6, "three-way window closed, five-way open"},
      {1, 650, 1, "extra stage, before the three-way window"},
      {1, 700, 4, "extra stage three-way"},
      {1, 1110, 6, "extra stage five-way"},
  };
  for (const Case& c : cases) {
    CallBossOn(c.stage);
    FinishEntry();
    FreeBullets();
    // Only BossFire is called after this, so the time and the timer stay exactly as the case sets
    // them.
    StageTime = c.t;
    Boss().timer = 30;
    BossFire();
    EXPECT_EQ(BulletCount, c.bullets) << c.why;
  }
}

TEST(BossFiring, FanBulletsGoAtAimMinus30ToPlus30) {
  CallBossOn(0);
  FinishEntry();
  FreeBullets();
  BulletSpeed = 8;
  Boss().y = 60;
  Ship.y = 60;
  Ship.x = 20;  // aim 180
  StageTime = 1450;
  Boss().timer = 0;
  BossFire();
  ASSERT_EQ(BulletCount, 9);
  // Record 0 is the aimed shot, whose angle is random, so it is skipped. The three-way fan steps
  // by 30 degrees and the five-way fan by 15.
  const int angles[] = {150, 180, 210, 150, 165, 180, 195, 210};  // records 1..8
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Bullets[i + 1].dx, StepAt(angles[i]).first) << i + 1;
    EXPECT_EQ(Bullets[i + 1].dy, StepAt(angles[i]).second) << i + 1;
  }
}

TEST(BossFiring, OneBulletRecordAlwaysStaysFree) {
  struct Case {
    int16_t stage, t, timer;
    int busy, fired;
    const char* why;
  };
  // A shot or fan is fired only if BulletCount stays at 98 or less afterwards, one below
  // BulletMax. From 94 the aimed shot and the three-way fan end exactly at 98, while from 95 the
  // fan would make 99.
  const Case cases[] = {
      {0, 1100, 15, 98, 0, "98 busy: not even the aimed shot"},
      {0, 1100, 15, 97, 1, "97 busy: the aimed shot fits"},
      {0, 1450, 0, 94, 4, "94: aimed and three-way, then no room for five, not tried"},
      {0, 1450, 0, 95, 1, "95: aimed only; the three-way ends the volley"},
      {0, 1450, 0, 89, 9, "89: everything"},
      {1, 1200, 5, 93, 5, "final mode, 93: a five-way fan"},
      {1, 1200, 5, 94, 0, "final mode, 94: nothing"},
  };
  for (const Case& c : cases) {
    CallBossOn(c.stage);
    FinishEntry();
    FreeBullets();
    for (int i = 0; i < c.busy; ++i) Bullets[i].state = 2;  // bursting bullets take room too
    BulletCount = static_cast<int16_t>(c.busy);
    StageTime = c.t;
    Boss().timer = c.timer;
    BossFire();
    EXPECT_EQ(BulletCount - c.busy, c.fired) << c.why;
    EXPECT_EQ(Bullets[99].state, 0) << c.why;
  }
}

TEST(BossFiring, TheExtraBossFiresAFiveWayFanOnEveryTickFrom1150AndNothingElse) {
  CallBossOn(1);
  FinishEntry();
  StageTime = 1149;
  // 79 ticks are one full round of the timer, so the ticks on which an aimed shot or another fan
  // would be due are covered too.
  for (int i = 0; i < 79; ++i) {
    FreeBullets();
    BossTick();
    EXPECT_EQ(BulletCount, 5) << "t " << StageTime << " timer " << Boss().timer;
  }
}

TEST(Laser, StartsOnMultiplesOf150AndRunsChargeFireFadeOff) {
  CallBossOn(0);
  EXPECT_EQ(LaserOn, False);
  // 1050 is 7 x 150, so the next tick is step 0 of a laser cycle. The step b is the remainder of
  // StageTime by 150.
  StageTime = 1049;
  Boss().state = 1;
  BossTick();
  EXPECT_EQ(LaserOn, True);  // b 0
  for (int b = 1; b < 35; ++b) {
    BossTick();
    EXPECT_EQ(LaserOn, True) << b;
  }
  BossTick();  // b 35
  EXPECT_EQ(LaserOn, False);

  // The boss is still in state 4 here, so the cycle starts by the clock alone and doesn't wait for
  // the entry to end.
  CallBossOn(0);  // also during the entry
  StageTime = 1049;
  DrawLaser();
  StageTime = 1050;
  DrawLaser();
  EXPECT_EQ(Boss().state, 4);
  EXPECT_EQ(LaserOn, True);

  CallBossOn(1);  // never on the extra stage
  // Also a multiple of 150, but on the extra stage that time starts a charge.
  StageTime = 600;
  Boss().state = 1;
  DrawLaser();
  EXPECT_EQ(LaserOn, False);
}

TEST(Laser, DrawsAYellowBeamFromTheEmitterToTheLeftEdge) {
  CallBossOn(0);
  Boss().state = 1;
  Boss().y = 60;
  LaserOn = True;
  struct Case {
    int16_t b;
    int half;
  };
  // The beam has half-height 16 while firing and 35 - b while fading, which gives 15 at step 20
  // and 1 at step 34.
  const Case cases[] = {{15, 16}, {20, 15}, {34, 1}};
  for (const Case& c : cases) {
    ClearSurface(Mk_p);
    StageTime = static_cast<int16_t>(1050 + c.b);
    DrawLaser();
    EXPECT_EQ(GetPixel(Mk_p, 0, 60 - c.half), Yellow) << c.b;
    EXPECT_EQ(GetPixel(Mk_p, 0, 60 + c.half), Yellow) << c.b;
    EXPECT_EQ(GetPixel(Mk_p, 0, 60 - c.half - 1), 0u) << c.b;
    // The emitter is 48 left of the boss's centre, at 160 - 48 = 112, and is the centre of the
    // disc.
    EXPECT_EQ(GetPixel(Mk_p, 112, 60), Yellow) << "the box reaches the emitter " << c.b;
    EXPECT_EQ(GetPixel(Mk_p, 112 + c.half, 60), Yellow) << "the disc's right rim " << c.b;
    EXPECT_EQ(GetPixel(Mk_p, 112 + c.half + 1, 60), 0u) << c.b;
    EXPECT_EQ(Mk_p.fillColour, RGB(255, 255, 255)) << c.b;
  }
  ClearSurface(Mk_p);
  StageTime = 1055;  // charging: a disc of 4..15 at the emitter, no beam
  DrawLaser();
  EXPECT_EQ(GetPixel(Mk_p, 112, 60), Yellow);
  EXPECT_EQ(GetPixel(Mk_p, 112 + 16, 60), 0u);
  EXPECT_EQ(GetPixel(Mk_p, 0, 60), 0u);

  ClearSurface(Mk_p);
  Boss().state = 2;  // a falling boss draws no laser and leaves LaserOn alone
  StageTime = 1065;
  DrawLaser();
  EXPECT_EQ(GetPixel(Mk_p, 0, 60), 0u);
  // Step 35 would switch the cycle off for a fighting boss.
  StageTime = 1085;
  DrawLaser();
  EXPECT_EQ(LaserOn, True);
}

TEST(Laser, HitsTheShipOnlyInsideItsWindowsAtTheirEdges) {
  // Boss at (160, 60): while firing x < 128 and |dy| < 20; while fading x < 147 - b and
  // |dy| < 39 - b.
  // clang-format off
  struct Case { int16_t b; int sx, sy; bool hit; };
  // The hit zone follows the drawn beam: it ends at the disc's right rim, 112 + 16 = 128 or 112 +
  // 35 - b, and its vertical limit is 4 more than the half-height. At step 34 that is x < 113 and
  // |dy| < 5, so a ship at y 64 is hit and one at 65 is not.
  const Case cases[] = {
    {9, 20, 60, false},  {10, 20, 60, true},   {19, 127, 60, true},  {19, 128, 60, false},
    {10, 20, 79, true},  {10, 20, 80, false},  {10, 20, 41, true},   {10, 20, 40, false},
    {20, 126, 60, true}, {20, 127, 60, false}, {20, 20, 78, true},   {20, 20, 79, false},
    {34, 112, 64, true}, {34, 113, 60, false}, {34, 20, 65, false},  {34, 20, 55, false},
    {34, 20, 56, true},  {35, 20, 60, false},  {0, 20, 60, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    CallBossOn(0);
    Boss().state = 1;
    Boss().x = 160;
    Boss().y = 60;
    LaserOn = True;
    StageTime = static_cast<int16_t>(1050 + c.b);
    Ship.x = static_cast<int16_t>(c.sx);
    Ship.y = static_cast<int16_t>(c.sy);
    Ship.state = 1;
    LaserVsShip();
    EXPECT_EQ(Ship.state, c.hit ? 2 : 1) << "b " << c.b << " at " << c.sx << "," << c.sy;
  }
}

TEST(Laser, NeedsPhase2AndARunningCycleButNotTheBossItself) {
  CallBossOn(0);
  Boss().x = 160;
  Boss().y = 60;
  Ship.y = 60;
  // Step 15 with the ship level with the boss: place and time would allow a hit, so each check
  // below depends only on the flag just changed.
  StageTime = 1065;
  Ship.state = 1;
  LaserOn = False;
  LaserVsShip();
  EXPECT_EQ(Ship.state, 1) << "cycle not running";
  LaserOn = True;
  Phase = 1;
  LaserVsShip();
  EXPECT_EQ(Ship.state, 1) << "not the boss phase";
  Phase = 2;
  Boss().state = 2;  // beaten while the cycle ran: its last beam still burns
  LaserVsShip();
  EXPECT_EQ(Ship.state, 2);
}

TEST(Laser, KeepsRestartingAnExplosionAndPaysAReEnteringShip) {
  CallBossOn(0);
  Boss().state = 1;
  Boss().y = 60;
  LaserOn = True;
  Ship.y = 60;
  Ship.state = 2;
  // A timer part way through the explosion makes the restart visible as a fall back to 0.
  Ship.timer = 6;
  StageTime = 1065;
  LaserVsShip();
  EXPECT_EQ(Ship.state, 2);
  EXPECT_EQ(Ship.timer, 0);

  Ship.state = 3;
  Ship.timer = 20;
  Score = 100;
  Secret = 7;
  // StageTime stands still, but each call still pays 495 points and 5 to Secret: the payment is
  // per call, not per cycle.
  for (int i = 0; i < 3; ++i) LaserVsShip();
  EXPECT_EQ(Ship.state, 3);
  EXPECT_EQ(Ship.timer, 20);
  EXPECT_EQ(Score, 100 + 3 * 495);
  EXPECT_EQ(Secret, 7 + 3 * 5);
}

TEST(BossDrawing, ShowsTheLaserCellWhileTheCycleRunsAndASparkWhenHit) {
  CallBossOn(0);
  FinishEntry();
  Boss().x = 100;
  Boss().y = 60;
  struct Case {
    int16_t stage, laser;
    int cell;
  };
  // The cells lie side by side on the sheet: 0 for the first boss, 64 for it while the laser cycle
  // runs, 128 for the extra boss.
  const Case cases[] = {{0, False, 0}, {0, True, 64}, {1, False, 128}};
  for (const Case& c : cases) {
    ClearSurface(Mk_p);
    StageNo = c.stage;
    LaserOn = c.laser;
    Boss().hit = False;
    DrawBoss();
    EXPECT_EQ(CellPixels(c.cell), 64 * 64) << c.cell;
  }
  StageNo = 0;
  LaserOn = False;
  ClearSurface(Mk_p);
  Boss().hit = True;
  DrawBoss();
  // DrawBoss clears the flag itself, so one hit shows one spark.
  EXPECT_EQ(Boss().hit, False);
  int dark = 0;
  for (int y = 20; y < 100; ++y)
    for (int x = 60; x < 140; ++x) dark += GetPixel(Mk_p, x, y) == RGB(128, 0, 0);
  EXPECT_GT(dark, 0) << "the spark's rim";
}

TEST(BossFall, FallsTwoPixelsATickWithTheBangEachTickThenClearsTheStage) {
  std::string folder = MakeProgramFolder();
  CallBossOn(0);
  FinishEntry();
  SetMediaFolder(folder);
  OpenEffect("Bak1");
  ASSERT_NE(MMCBak.Mode(), MCI_MODE_NOT_READY);
  // Picks the laser cell for the fall. DrawLaser isn't called below, so the flag stays set until
  // the stage is cleared.
  LaserOn = True;
  Boss().state = 2;
  Boss().y = 100;
  int ticks = 0;
  // The limit of 100 ends the loop with a failed count if the fall never clears the stage.
  while (Phase == 2 && ticks < 100) {
    // Stopped before each tick, so a playing effect afterwards shows that this very tick started
    // it again.
    MMCBak.Command("Stop");
    ClearSurface(Mk_p);
    int y = Boss().y;
    StageTime = static_cast<int16_t>(StageTime + 1);
    MoveBoss();
    DrawBoss();
    ++ticks;
    EXPECT_EQ(MMCBak.Mode(), MCI_MODE_PLAY) << ticks;
    // The last tick has already cleared the stage, so the boss's position no longer follows the
    // fall.
    if (Phase != 2) break;
    EXPECT_EQ(Boss().y, y + 2);
    if (ticks == 1) {
      EXPECT_GT(CellPixels(64), 0) << "keeps the laser cell under its explosions";
      EXPECT_EQ(CellPixels(0), 0);
    }
  }
  // Fifty ticks bring y to exactly 200, which isn't yet past the limit, so the fall takes one
  // more.
  EXPECT_EQ(ticks, 51);  // 100 -> 202 passes 200
  EXPECT_EQ(StageNo, 1) << "a clean first stage leads on";
  EXPECT_EQ(Boss().state, 0);
  EXPECT_EQ(LaserOn, False);
}
