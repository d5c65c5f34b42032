// ResetGame and StartGame set exactly what they list and leave the rest alone.
#include <gtest/gtest.h>
#include "game/state.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "tests/support/fixture.h"

TEST(GameState, ResetClearsStatesAndCountersButKeepsTheRestOfEachRecord) {
  MakeTestWorld();
  // The fields hold values other than zero, so wiping the whole record instead of its state would
  // show up below.
  Enemies[3] = {50, 60, 1, 2, 0, 7, 2, 4, 1, 0, 5, -1};
  Bullets[98].state = 2;
  OptShots[0].state = 1;
  Shots[2].state = 1;
  Score = 123;
  Secret = 4;
  StageTime = 99;
  StageNo = 1;
  BulletSpeed = 8;
  BulletCount = 7;
  Combo = 3;
  ComboShow = 9;
  MaxCombo = 4;
  Paused = True;
  Phase = 2;
  Option.rapid = 17;
  ResetGame();
  EXPECT_EQ(Enemies[3].state, 0);
  EXPECT_EQ(Enemies[3].x, 50);
  EXPECT_EQ(Enemies[3].hp, 5);
  EXPECT_EQ(Enemies[3].hit, -1);
  EXPECT_EQ(Bullets[98].state, 0);
  EXPECT_EQ(OptShots[0].state, 0);
  EXPECT_EQ(Shots[2].state, 1);  // the ship's shots are not reset
  EXPECT_EQ(Option.rapid, 17);
  // Both lists pair up by position, and a failure prints the index: 4 is BulletSpeed, the one
  // value that returns to 2 rather than 0.
  const int32_t after[] = {Score, Secret,    StageTime, StageNo, BulletSpeed, BulletCount,
                           Combo, ComboShow, MaxCombo,  Paused,  Phase};
  const int32_t expected[] = {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(after); ++i) EXPECT_EQ(after[i], expected[i]) << i;
}

TEST(GameState, StartGamePutsTheShipAtItsEntryAndStartsTheFrameTimer) {
  MakeTestWorld();
  // An odd interval shows that Timer1 takes its value from Speed when the game starts.
  Speed = 17;
  KeyLog[9] = 32;
  Stars[4] = {5, 77, -3};
  Ship.rapid = 9;
  Ship.frame = 2;
  Charge = 12;
  BeamTime = 3;
  RingMode = 2;
  BossEscaped = True;
  StartGame();
  EXPECT_EQ(Ship.x, -16);
  EXPECT_EQ(Ship.y, 64);
  EXPECT_EQ(Ship.timer, 40);
  EXPECT_EQ(Ship.state, 3);
  EXPECT_EQ(Ship.hp, 3);
  EXPECT_EQ(Ship.rapid, 9);
  EXPECT_EQ(Ship.frame, 2);
  EXPECT_EQ(Option.x, 0);
  EXPECT_EQ(Option.y, 0);
  for (const auto& p : Trail) {
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 300);
  }
  // Only x changes. At -10 the star counts as gone, so the next RespawnStars places it anew and
  // gives it a new height and speed.
  EXPECT_EQ(Stars[4].x, -10);
  EXPECT_EQ(Stars[4].y, 77);
  EXPECT_EQ(Stars[4].speed, -3);
  EXPECT_EQ(KeyLog[9], 0);
  EXPECT_EQ(ScreenMode, 1);
  EXPECT_EQ(BulletMax, 99);
  EXPECT_EQ(Charge, 0);
  EXPECT_EQ(BeamTime, 0);
  // Starting a game leaves these two as they were. BossEscaped is cleared later, when the stage
  // script calls the boss.
  EXPECT_EQ(RingMode, 2);
  EXPECT_EQ(BossEscaped, True);
  EXPECT_EQ(KeyPreview, False);
  EXPECT_FALSE(Main_p.persistent);
  // The frame timer takes over from the demo timer, so only one of the two is left running.
  EXPECT_TRUE(Timer1.enabled);
  EXPECT_EQ(Timer1.interval, 17);
  EXPECT_FALSE(TimerDemo.enabled);
}
