// The frame tick: the order of its steps as play sees it, the doubled copy, the status line,
// Esc, the F3 pause, the minimized window and the music loop, and the ship's own fire step.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "game/state.h"
#include "game/tick.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTestWorld(3);
    ForgetKeys();
    for (auto& e : Enemies) e = {};
    for (auto& s : OptShots) s = {};
    for (auto& s : Shots) s = {};
    StartGame();
    StageTime = 85;  // past the opening caption, before the first wave
    Ship.state = 1;
    Ship.timer = 0;
    Ship.x = 20;
    Ship.y = 110;
    Option.rapid = 1;  // odd next: no option shot unless a test wants one
  }
  void TearDown() override { ForgetKeys(); }

  // No pattern 3 moves: the enemy holds its place.
  static Actor& Still(int i, int x, int y, int hp, int kind = 0) {
    return PutEnemy(i, x, y, hp, kind, 3);
  }
};

// The option shot moves (7.3) and kills (7.13) before the ship's contact test (7.17), and the
// kill is drawn (7.31) as the biggest explosion circle in the frame copied to the display.
TEST_F(TickTest, AKillByAnOptionShotIsSeenByTheShipTestAndTheDrawingOfTheSameTick) {
  Ship.x = 60;
  Ship.y = 64;
  Actor& e = Still(0, 60, 64, 1, 0);
  OptShots[0].state = 1;
  OptShots[0].x = 44;
  OptShots[0].y = 64;
  GameTick();
  EXPECT_EQ(e.state, 2);
  EXPECT_EQ(Score, 20) << "the option shot's points, not a ram";
  EXPECT_EQ(Ship.state, 1) << "the dying enemy no longer touches the ship";
  EXPECT_EQ(GetPixel(Main_p, 2 * (60 + 15), 2 * 64), RGB(255, 255, 255)) << "radius 15, doubled";
  EXPECT_EQ(GetPixel(Main_p, 2 * (60 + 15) + 1, 2 * 64 + 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(Main_p, 2 * (60 + 16), 2 * 64), 0u);
  for (int y = 0; y < Mk_p.height; ++y)
    for (int x = 0; x < Mk_p.width; ++x)
      ASSERT_EQ(GetPixel(Mk_p, x, y), 0u) << "work surface cleared after the copy";
}

// OptionFire (7.21) comes after the hit tests: a new shot is first tested in the next tick,
// after its first move.
TEST_F(TickTest, AFreshOptionShotIsTestedOnlyAfterItsFirstMove) {
  for (auto& p : Trail) p = {60, 40};
  Option.rapid = 3;
  Actor& e = Still(5, 92, 40, 5);
  GameTick();
  ASSERT_EQ(OptShots[0].state, 1);
  EXPECT_EQ(OptShots[0].x, 80);
  EXPECT_EQ(e.hp, 5);
  GameTick();
  EXPECT_EQ(OptShots[0].x, 96);
  EXPECT_EQ(e.hp, 4);
}

// MoveOption (7.5) follows MoveShip (7.4): the sixth trail update puts the option on the
// first point in the same tick.
TEST_F(TickTest, TheOptionTakesTheTrailAsThisTicksStepLeftIt) {
  Ship.x = 40;
  Ship.y = 64;
  KeyPressed(VK_RIGHT, false);
  for (int i = 0; i < 5; ++i) GameTick();
  EXPECT_EQ(Option.y, 300);
  GameTick();
  EXPECT_EQ(Option.x, 44);
  EXPECT_EQ(Option.y, 64);
}

TEST_F(TickTest, TheLastLifeEndsTheGameBeforeAnythingElseMoves) {
  Ship.state = 3;
  Ship.timer = 40;
  Ship.hp = 0;
  Actor& e = Still(3, 100, 64, 5);
  e.pattern = 2;
  e.dx = -4;
  GameTick();
  EXPECT_NE(ScreenMode, 1);
  EXPECT_EQ(e.x, 100) << "MoveEnemies did not run";
}

TEST_F(TickTest, EscEndsTheGameOnlyAfterStageTime30) {
  StageTime = 0;
  KeyPressed(VK_ESCAPE, false);
  int ticks = 0;
  while (ScreenMode == 1 && ticks < 100) {
    GameTick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 32) << "ticks 1..31 run, the 32nd sees StageTime 31";
}

TEST_F(TickTest, StatusLineShowsTheIconSpareShipsAndTheScoreWithItsZero) {
  GameTick();
  EXPECT_EQ(GetPixel(Main_p, 330, 10), GetPixel(Mm, 0, 0)) << "icon at single size";
  EXPECT_EQ(GetPixel(Main_p, 345, 25), GetPixel(Mm, 15, 15));
  struct {
    int hp;
    const char* text;
  } ships[] = {{3, "\xC3\x97 2"}, {2, "\xC3\x97 1"}, {1, "\xC3\x97 0"}, {0, "\xC3\x97 0"}};
  for (const auto& c : ships) EXPECT_EQ(SpareShipsText(static_cast<int16_t>(c.hp)), c.text) << c.hp;
  struct {
    int score;
    const char* text;
  } scores[] = {{0, "0000000"}, {1234, "0012340"}, {1234567, "12345670"}};
  for (const auto& c : scores) EXPECT_EQ(ScoreText(c.score), c.text) << c.score;
}

// End to end through the headless run, against the real executable.
class TickScript : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeProgramFolder();
    // The headless players only ask whether a piece exists; stand in for any not yet built.
    for (const char* f : {"op.mid", "bgm.mid", "boss.mid", "Bak1.wav"})
      if (!std::filesystem::exists(folder + "/" + f)) std::ofstream(folder + "/" + f) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  int Run(const std::string& script, const std::string& args = "") {
    int status =
        RunScript(folder, "seed 9\npress Space\nexpect screen play\n" + script, &out, &err, args);
    return status;
  }
  std::string folder, out, err;
};

TEST_F(TickScript, EscAfter30AndThePausesOfF3AndOfTheWindow) {
  EXPECT_EQ(Run(R"(ticks 5
expect StageTime 5
down Esc
ticks 25
expect Timer1.enabled true
up Esc
press F3
ticks 1
expect Paused -1
expect caption TYPE-5806 -Pause
expect MMCbgm.mode 529
ticks 10
expect StageTime 30
press F3
ticks 1
expect Paused 0
expect caption TYPE-5806
expect MMCbgm.mode 526
expect StageTime 31
minimize
wait 500
expect StageTime 31
restore
expect caption Type-5806 -Pause
expect MMCbgm.mode 526
ticks 3
expect StageTime 31
press F3
ticks 1
expect caption TYPE-5806
expect MMCbgm.mode 526
expect StageTime 32
press F3
ticks 1
expect Paused -1
down Esc
ticks 1
expect Timer1.enabled false
)"),
            0)
      << err;
}

TEST_F(TickScript, MusicThatRanOutIsRestartedByTheNextTick) {
  EXPECT_EQ(Run(R"(ticks 3
music-end
expect MMCbgm.mode 525
ticks 1
expect MMCbgm.mode 526
)"),
            0)
      << err;
}

// The ship drifts in firing; its first shot flies 10 a tick and meets the still enemy at 100
// on the tenth tick. Without --ship-fire the same keys fire nothing.
const char* ShipFireScript = R"(set Enemies[12].x 100
set Enemies[12].y 64
set Enemies[12].hp 1
set Enemies[12].kind 3
set Enemies[12].pattern 3
set Enemies[12].state 1
down Space
ticks 9
expect Enemies[12].state 1
ticks 1
)";

TEST_F(TickScript, ShipFireShotsFlyHitAndScoreByTheShorterTable) {
  EXPECT_EQ(Run(ShipFireScript + std::string(R"(expect Enemies[12].state 2
expect Shots[0].state 2
expect Score 10
expect Secret 1
)"),
                "--ship-fire"),
            0)
      << "ShotKillPoints(3) is 10, KillPoints(3) 40: " << err;
}

TEST_F(TickScript, WithoutShipFireTheShotsTableStaysEmpty) {
  EXPECT_EQ(Run(ShipFireScript + std::string(R"(expect Enemies[12].state 1
expect Score 0
ticks 20
expect Shots[0].state 0
expect Shots[1].state 0
expect Ship.rapid 0
)")),
            0)
      << err;
}
}  // namespace
