// Collisions and scoring: every routine's box at its strict edges, the two damage forms, the
// ring trigger, the loops that go on after a hit, and what each event adds to Score and Secret.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "game/collisions.h"
#include "game/state.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
// Places records in the global game tables, calls collision routines directly and reads the
// results back from the records, Score and Secret. The routines are called without arguments, so
// these globals carry everything in and out. SetUp puts them in a known state, and a test with
// several cases calls it again before each one. In the records, state 1 is live and state 2 is hit
// or spent; the ship's state 3 is invulnerable and the boss's state 4 is entering.
class CollisionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTestWorld();
    for (auto& e : Enemies) e = {};
    for (auto& s : Shots) s = {};
    for (auto& s : OptShots) s = {};
    for (auto& b : Bullets) b = {};
    // The ship, and the option at y 300, are parked far from the spots near (100, 60) where most
    // tests place their targets. An object that a test does not place then stays out of the
    // collision.
    FlyShip(20, 20);
    Option = {};
    Option.y = 300;
    Phase = 1;
    StageNo = 0;
    BulletMax = 99;
    // Mode 2 is one that the ring trigger leaves alone, so a hit on a ring member has no side
    // effect unless a test sets the mode to 0.
    RingMode = 2;
  }

  // Sets position and state and nothing else, so hp, timer and the rest keep what they had. That
  // lets a test move a record that PutEnemy or BossFight has already filled.
  static Actor& Put(Actor& a, int x, int y, uint8_t state = 1) {
    a.x = static_cast<int16_t>(x);
    a.y = static_cast<int16_t>(y);
    a.state = state;
    return a;
  }
  // Puts the boss at (150, 64) and then overwrites its state, with 1 for a boss that can be
  // fought.
  static void BossFight(int hp, uint8_t state = 1) { PutBoss(150, 64, hp).state = state; }
};

// One routine, with the record that sits at (100, 60) and the target that is moved about it.
struct BoxCase {
  const char* name;
  // w and h are the first distances that no longer touch: with w = 8, an offset of 7 hits and 8
  // misses.
  int stageNo, w, h;
  std::function<void(int x, int y)> place;  // puts the target at (x, y)
  std::function<void()> run;
  std::function<bool()> hit;
};

// Each routine is tried with its target just inside and just outside the box on all four sides.
// The ninth offset, one short of both limits, shows that the corner belongs to the box too.
TEST_F(CollisionsTest, EveryBoxIsStrictOnBothAxes) {
  auto enemyAt = [](int x, int y) { PutEnemy(0, x, y, 5); };
  auto bulletAt = [](int x, int y) { Put(Bullets[0], x, y); };
  auto bossAt = [](int x, int y) {
    BossFight(100);
    // Moves the boss from BossFight's position to the tested one; its 100 hp stay, and bossHurt
    // looks for a drop below them.
    Put(Boss(), x, y);
  };
  auto bossHurt = [] { return Boss().hp < 100; };
  // clang-format off
  const BoxCase cases[] = {
    {"ShotsVsEnemies", 0, 8, 12, enemyAt, [] { Put(Shots[0], 100, 60); ShotsVsEnemies(); }, [] { return Enemies[0].hp == 4; }},
    {"OptShotsVsEnemies", 0, 8, 12, enemyAt, [] { Put(OptShots[0], 100, 60); OptShotsVsEnemies(); }, [] { return Enemies[0].hp == 4; }},
    {"OptionVsEnemies", 0, 8, 12, enemyAt, [] { Put(Option, 100, 60); OptionVsEnemies(); }, [] { return Enemies[0].hp == 3; }},
    {"ShipVsEnemies", 0, 7, 8, enemyAt, [] { Put(Ship, 100, 60); ShipVsEnemies(); }, [] { return Enemies[0].state == 2; }},
    {"ShipVsBullets", 0, 5, 5, bulletAt, [] { Phase = 2; Put(Ship, 100, 60); ShipVsBullets(); }, [] { return Bullets[0].state == 2; }},
    {"OptionVsBullets", 0, 5, 5, bulletAt, [] { Phase = 2; Put(Option, 100, 60); OptionVsBullets(); }, [] { return Bullets[0].state == 2; }},
    {"ShotsVsBoss first", 0, 34, 34, bossAt, [] { Put(Shots[0], 100, 60); ShotsVsBoss(); }, bossHurt},
    {"ShotsVsBoss extra", 1, 34, 34, bossAt, [] { Put(Shots[0], 100, 60); ShotsVsBoss(); }, bossHurt},
    {"OptShotsVsBoss first", 0, 34, 34, bossAt, [] { Put(OptShots[0], 100, 60); OptShotsVsBoss(); }, bossHurt},
    {"OptShotsVsBoss extra", 1, 30, 30, bossAt, [] { Put(OptShots[0], 100, 60); OptShotsVsBoss(); }, bossHurt},
    {"OptionVsBoss first", 0, 34, 34, bossAt, [] { Put(Option, 100, 60); OptionVsBoss(); }, bossHurt},
    {"OptionVsBoss extra", 1, 30, 30, bossAt, [] { Put(Option, 100, 60); OptionVsBoss(); }, bossHurt},
    {"ShipVsBoss first", 0, 32, 32, bossAt, [] { Put(Ship, 100, 60); ShipVsBoss(); }, [] { return Score == 1000; }},
    {"ShipVsBoss extra", 1, 28, 28, bossAt, [] { Put(Ship, 100, 60); ShipVsBoss(); }, [] { return Score == 1000; }},
  };
  // clang-format on
  for (const auto& c : cases) {
    // clang-format off
    struct { int dx, dy; bool touch; } offsets[] = {
      {c.w - 1, 0, true}, {c.w, 0, false}, {1 - c.w, 0, true}, {-c.w, 0, false},
      {0, c.h - 1, true}, {0, c.h, false}, {0, 1 - c.h, true}, {0, -c.h, false},
      {c.w - 1, c.h - 1, true},
    };
    // clang-format on
    for (const auto& o : offsets) {
      // The previous offset may have spent the shot, hurt the target or added to Score, so
      // everything starts again.
      SetUp();
      // Must follow SetUp, which sets the stage back to 0. Some boss boxes depend on it: 34
      // against 30 for the option.
      StageNo = static_cast<int16_t>(c.stageNo);
      c.place(100 + o.dx, 60 + o.dy);
      // The run step places the shot, option or ship at (100, 60) itself, so the offset is wholly
      // the target's.
      c.run();
      EXPECT_EQ(c.hit(), o.touch) << c.name << " at offset (" << o.dx << ", " << o.dy << ")";
    }
  }
}

TEST_F(CollisionsTest, PointsTablesByKind) {
  // The two tables agree for kinds 0 to 2 and part from kind 3 on: kind 3 is worth 40 in one and
  // 10 in the other.
  const int kill[] = {20, 30, 15, 40, 50, 55, 60, 10, 10};
  const int shotKill[] = {20, 30, 15, 10, 10, 10, 10, 10, 10};
  for (int kind = 0; kind <= 8; ++kind) {
    EXPECT_EQ(KillPoints(static_cast<uint8_t>(kind)), kill[kind]) << kind;
    EXPECT_EQ(ShotKillPoints(static_cast<uint8_t>(kind)), shotKill[kind]) << kind;
  }
  // A kind beyond the tables gets the default of 10.
  EXPECT_EQ(KillPoints(255), 10);
}

// The two rows with kind 3 tell the tables apart: the option's shot earns 40 and the ship's shot
// 10 for the same enemy.
TEST_F(CollisionsTest, EachWeaponScoresItsOwnTableOnAKill) {
  // clang-format off
  struct { const char* weapon; std::function<void()> fire; int kind, score; } cases[] = {
    {"option shot", [] { Put(OptShots[2], 100, 60); OptShotsVsEnemies(); }, 3, 40},
    {"ship shot", [] { Put(Shots[2], 100, 60); ShotsVsEnemies(); }, 3, 10},
    {"option", [] { Put(Option, 100, 60); OptionVsEnemies(); }, 4, 50},
    {"ship shot", [] { Put(Shots[2], 100, 60); ShotsVsEnemies(); }, 1, 30},
  };
  // clang-format on
  for (const auto& c : cases) {
    SetUp();
    // The offset (3, 6) is well inside the 8 by 12 box, and with 1 hp a single hit from any of the
    // weapons kills.
    Actor& e = PutEnemy(7, 103, 66, 1, c.kind);
    c.fire();
    EXPECT_EQ(e.state, 2) << c.weapon;
    EXPECT_EQ(e.timer, 4) << c.weapon;
    EXPECT_EQ(e.hit, True) << c.weapon;
    EXPECT_EQ(Score, c.score) << c.weapon;
    EXPECT_EQ(Secret, 1) << c.weapon;
  }
}

TEST_F(CollisionsTest, OneShotHurtsEveryEnemyItOverlapsInItsRun) {
  // Both routines must behave alike, so the same checks run on each, and the comparison below
  // picks the table that the routine reads.
  for (auto run : {OptShotsVsEnemies, ShotsVsEnemies}) {
    SetUp();
    Actor& shot = Put(run == OptShotsVsEnemies ? OptShots[0] : Shots[0], 100, 60);
    // Both enemies overlap the shot, at offsets (0, -5) and (4, 6). Record 3 comes first and dies,
    // so the shot is already spent when record 4 is reached.
    Actor& a = PutEnemy(3, 100, 55, 1, 0);
    Actor& b = PutEnemy(4, 104, 66, 3, 1);
    run();
    EXPECT_EQ(shot.state, 2);
    EXPECT_EQ(a.state, 2);
    EXPECT_EQ(b.hp, 2) << "the spent shot still went on through the run";
    // Kind 0 is worth 20 in both tables, so one figure serves both weapons. The surviving enemy
    // pays no points, but its hit still counts in Secret.
    EXPECT_EQ(Score, 20);
    EXPECT_EQ(Secret, 2);
    run();
    EXPECT_EQ(b.hp, 2) << "a spent shot is not tested again";
  }
}

TEST_F(CollisionsTest, OptionWearsEnemiesDownByTwoEachTickOfContact) {
  Put(Option, 100, 60);
  Actor& weak = PutEnemy(1, 100, 60, 2, 2);
  Actor& tough = PutEnemy(2, 102, 60, 5, 0);
  OptionVsEnemies();
  EXPECT_EQ(weak.state, 2) << "2 -> 0 on the first tick";
  EXPECT_EQ(tough.hp, 3);
  OptionVsEnemies();
  EXPECT_EQ(tough.hp, 1);
  EXPECT_EQ(tough.state, 1);
  OptionVsEnemies();
  EXPECT_EQ(tough.hp, -1) << "1 - 2";
  EXPECT_EQ(tough.state, 2);
  // 15 for the enemy of kind 2 and 20 for the one of kind 0, each paid once, on its kill.
  EXPECT_EQ(Score, 15 + 20);
  // One for each contact: two in the first tick, then one in each of the next two, because the
  // fallen enemy is no longer tested.
  EXPECT_EQ(Secret, 4);
}

TEST_F(CollisionsTest, ShotsLowerByOneAndKillAtExactlyZero) {
  Actor& e = PutEnemy(5, 100, 60, 2, 0);
  Put(OptShots[0], 100, 60);
  Put(OptShots[1], 100, 60, 2);  // already spent: not tested
  OptShotsVsEnemies();
  EXPECT_EQ(e.hp, 1);
  EXPECT_EQ(e.state, 1);
  // The first shot was spent on the first hit, so a fresh one is needed to take the last hp.
  Put(OptShots[3], 100, 60);
  OptShotsVsEnemies();
  EXPECT_EQ(e.state, 2);
  EXPECT_EQ(Score, 20);
}

// The trigger needs three things at once: pattern 6, RingMode 0 and hp below 25 after the hit. A
// shot takes one hp, so 25 becomes 24 and triggers while 26 becomes 25 and does not; the option
// takes two, so 26 is enough.
TEST_F(CollisionsTest, RingTriggerFollowsTheWeaponAndOnlyLeavesOrbit) {
  struct {
    const char* why;
    std::function<void()> hit;
    int pattern, hp, ringBefore, ringAfter;
  } cases[] = {
      {"option shot to 24",
       [] {
         Put(OptShots[0], 100, 60);
         OptShotsVsEnemies();
       },
       6, 25, 0, 1},
      {"option shot to 25",
       [] {
         Put(OptShots[0], 100, 60);
         OptShotsVsEnemies();
       },
       6, 26, 0, 0},
      {"option contact to 24",
       [] {
         Put(Option, 100, 60);
         OptionVsEnemies();
       },
       6, 26, 0, 1},
      {"a killing hit triggers too",
       [] {
         // The option takes 1 hp to -1, which is also below 25, so the kill does not bypass the
         // trigger.
         Put(Option, 100, 60);
         OptionVsEnemies();
       },
       6, 1, 0, 1},
      {"never a ship shot",
       [] {
         Put(Shots[0], 100, 60);
         ShotsVsEnemies();
       },
       6, 25, 0, 0},
      {"never the ship's ram",
       [] {
         Ship.state = 3;
         // State 3 has to be passed, since Put would otherwise make the ship vulnerable again.
         Put(Ship, 100, 60, 3);
         ShipVsEnemies();
       },
       6, 50, 0, 0},
      {"only a ring member",
       [] {
         Put(OptShots[0], 100, 60);
         OptShotsVsEnemies();
       },
       2, 20, 0, 0},
      {"flying stays flying",
       [] {
         Put(OptShots[0], 100, 60);
         OptShotsVsEnemies();
       },
       6, 20, 2, 2},
      {"respawn stays respawn",
       [] {
         Put(Option, 100, 60);
         OptionVsEnemies();
       },
       6, 20, 3, 3},
  };
  for (const auto& c : cases) {
    SetUp();
    PutEnemy(0, 100, 60, c.hp, 4, c.pattern);
    // Set after SetUp, whose mode 2 would hide the trigger.
    RingMode = static_cast<uint8_t>(c.ringBefore);
    c.hit();
    EXPECT_EQ(RingMode, c.ringAfter) << c.why;
  }
}

TEST_F(CollisionsTest, ShipContactWithEnemies) {
  // Invulnerable: rams anything, whatever its hp, for 495 and 6, never the points table.
  Put(Ship, 100, 60, 3);
  // The offset (6, 7) is the last one inside the ship's 7 by 8 box.
  Actor& ring = PutEnemy(9, 106, 67, 50, 4, 6);
  ShipVsEnemies();
  EXPECT_EQ(ring.state, 2);
  EXPECT_EQ(ring.timer, 4);
  EXPECT_EQ(Score, 495);
  EXPECT_EQ(Secret, 6);
  EXPECT_EQ(Ship.state, 3);

  // Vulnerable: one life, and the run goes on through every enemy it overlaps.
  SetUp();
  Put(Ship, 100, 60, 1);
  Actor& a = PutEnemy(2, 100, 60, 5);
  // At (-6, -7) this enemy is just inside the box, while the next one, at -7 across, is just
  // outside.
  Actor& b = PutEnemy(11, 94, 53, 5);
  Actor& far = PutEnemy(12, 93, 60, 5);
  ShipVsEnemies();
  // The ship is already exploding once record 2 has hit it, yet record 11 is still struck: its
  // state is not looked at again within the run.
  EXPECT_EQ(Ship.state, 2);
  EXPECT_EQ(Ship.timer, 0);
  EXPECT_EQ(a.state, 2);
  EXPECT_EQ(b.state, 2);
  EXPECT_EQ(far.state, 1);
  EXPECT_EQ(Score, 0);
  // One for each enemy struck. A vulnerable ship earns no points from it, unlike the 495 and 6 of
  // a ram.
  EXPECT_EQ(Secret, 2);

  // Exploding: skipped.
  SetUp();
  Put(Ship, 100, 60, 2);
  // A value other than 0, so that a second hit restarting the explosion would show.
  Ship.timer = 5;
  Actor& c = PutEnemy(2, 100, 60, 5);
  ShipVsEnemies();
  EXPECT_EQ(c.state, 1);
  EXPECT_EQ(Ship.timer, 5);
}

// The bullet box is 5 by 5, and both routines act in phase 2 alone, so each case has to set the
// phase again after SetUp.
TEST_F(CollisionsTest, BulletsHurtTheShipAndAreAbsorbedByTheOptionOnlyInTheBossPhase) {
  Phase = 2;
  Put(Ship, 100, 60, 3);
  Put(Bullets[0], 102, 62);
  ShipVsBullets();
  EXPECT_EQ(Bullets[0].state, 2);
  EXPECT_EQ(Bullets[0].timer, 3);
  EXPECT_EQ(Score, 20);
  EXPECT_EQ(Secret, 6);

  SetUp();
  Phase = 2;
  Put(Ship, 100, 60, 1);
  Put(Bullets[4], 100, 60);
  Put(Bullets[98], 101, 61);
  Put(Bullets[99], 100, 60);
  ShipVsBullets();
  EXPECT_EQ(Ship.state, 2);
  EXPECT_EQ(Bullets[4].state, 2);
  EXPECT_EQ(Bullets[98].state, 2) << "the loop goes on after the hit";
  EXPECT_EQ(Bullets[99].state, 1) << "record 99 is never tested";
  EXPECT_EQ(Score, 0);
  // One each for records 4 and 98. An invulnerable ship got 20 points and 6 for a single bullet.
  EXPECT_EQ(Secret, 2);

  SetUp();
  Phase = 2;
  Put(Option, 50, 50);
  // i % 3 spreads the bullets over x 50 to 52, all within the box around the option.
  for (int i = 10; i < 15; ++i) Put(Bullets[i], 50 + i % 3, 50);
  OptionVsBullets();
  for (int i = 10; i < 15; ++i) EXPECT_EQ(Bullets[i].state, 2) << "the option absorbs any number";
  EXPECT_EQ(Secret, 5);

  SetUp();
  Phase = 3;  // bullets left over after the boss
  Put(Ship, 100, 60, 1);
  Put(Option, 50, 50);
  Put(Bullets[0], 100, 60);
  Put(Bullets[1], 50, 50);
  ShipVsBullets();
  // Both pairs overlap exactly, so only the phase can explain that nothing changes.
  OptionVsBullets();
  EXPECT_EQ(Ship.state, 1);
  EXPECT_EQ(Bullets[0].state, 1);
  EXPECT_EQ(Bullets[1].state, 1);
}

// Unlike the runs against enemies, a run against the boss stops at the kill, so one kill cannot be
// paid twice.
TEST_F(CollisionsTest, AShotThatKillsTheBossEndsTheRunAndLaterShotsFlyOn) {
  for (auto run : {ShotsVsBoss, OptShotsVsBoss}) {
    SetUp();
    BossFight(1);
    // A reference to the whole array, so the checks below read the records that the routine
    // changed and not copies.
    Actor(&table)[8] = run == ShotsVsBoss ? Shots : OptShots;
    // Both shots lie within 34 of the boss at x 150, at distances 10 and 5, so the second could
    // hit if the loop went on.
    Put(table[0], 140, 64);
    Put(table[1], 145, 64);
    run();
    EXPECT_EQ(table[0].state, 2);
    EXPECT_EQ(table[1].state, 1) << "not tested after the kill";
    EXPECT_EQ(Boss().state, 2);
    EXPECT_EQ(Boss().hit, True);
    EXPECT_EQ(Score, 5000);
    EXPECT_EQ(Secret, 1);
  }
  SetUp();
  BossFight(1, 4);  // still entering
  Put(OptShots[0], 150, 64);
  Put(Option, 150, 64);
  OptShotsVsBoss();
  OptionVsBoss();
  EXPECT_EQ(Boss().hp, 1) << "shots and the option leave an entering boss alone";
  EXPECT_EQ(OptShots[0].state, 1);
}

// The boss goes from 3 to 1 to -1, so the kill must be taken at zero or below; a test for exactly
// zero would miss it.
TEST_F(CollisionsTest, OptionRamsTheBossForTwoATick) {
  BossFight(3);
  Put(Option, 150, 64);
  OptionVsBoss();
  EXPECT_EQ(Boss().hp, 1);
  EXPECT_EQ(Boss().state, 1);
  OptionVsBoss();
  EXPECT_EQ(Boss().hp, -1);
  EXPECT_EQ(Boss().state, 2);
  EXPECT_EQ(Score, 5000);
  EXPECT_EQ(Secret, 2);
  OptionVsBoss();
  EXPECT_EQ(Secret, 2) << "a falling boss is not touched";
}

TEST_F(CollisionsTest, ShipAgainstTheBoss) {
  // Vulnerable, against a boss still entering: the ship dies and the contact still pays.
  BossFight(200, 4);
  // Ten left of and four above the boss, well inside the box of 32.
  Put(Ship, 140, 60, 1);
  ShipVsBoss();
  EXPECT_EQ(Ship.state, 2);
  EXPECT_EQ(Score, 1000);
  EXPECT_EQ(Secret, 10);
  // A vulnerable ship costs the boss no hp, though its hit flag is still set.
  EXPECT_EQ(Boss().hp, 200);
  EXPECT_EQ(Boss().hit, True);
  ShipVsBoss();
  EXPECT_EQ(Score, 1000) << "an exploding ship is skipped";

  // Invulnerable: one hp a tick, 1000 a tick, and the ram bonus by stage on the kill.
  for (int stage : {0, 1}) {
    SetUp();
    StageNo = static_cast<int16_t>(stage);
    BossFight(2);
    Put(Ship, 140, 60, 3);
    ShipVsBoss();
    EXPECT_EQ(Boss().hp, 1);
    EXPECT_EQ(Score, 1000);
    ShipVsBoss();
    EXPECT_EQ(Boss().state, 2);
    // Both contacts pay 1000, the killing one included, and the bonus comes on top: 12000 on stage
    // 0 and 17000 on stage 1.
    EXPECT_EQ(Score, 2000 + (stage ? 15000 : 10000)) << "stage " << stage;
    // Ten for each of the two contacts, with nothing extra for the kill.
    EXPECT_EQ(Secret, 20);
    EXPECT_EQ(Ship.state, 3);
    ShipVsBoss();
    EXPECT_EQ(Secret, 20) << "a falling boss is skipped";
  }
}

// The four enemy routines stop before record 24. Here it overlaps both shots, the option and a
// vulnerable ship at the same point, and still nothing changes on either side.
TEST_F(CollisionsTest, RecordTwentyFourIsNeverTested) {
  Actor& e = PutEnemy(24, 100, 60, 5);
  Put(OptShots[0], 100, 60);
  Put(Shots[0], 100, 60);
  Put(Option, 100, 60);
  Put(Ship, 100, 60, 1);
  OptShotsVsEnemies();
  ShotsVsEnemies();
  OptionVsEnemies();
  ShipVsEnemies();
  EXPECT_EQ(e.hp, 5);
  EXPECT_EQ(e.state, 1);
  EXPECT_EQ(Ship.state, 1);
  EXPECT_EQ(Secret, 0);
}
}  // namespace
