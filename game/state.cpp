// Definitions of the game state, and the two procedures that put it into a known state.
#include "game/state.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "sound/sound.h"

// Holds the game's shared state as globals and prepares it in two steps: ResetGame clears the
// scores, the stage and most object tables, then StartGame sets up the ship, timers and music.
// StartPracticeGame calls them in that order.
std::string AppPath;
int16_t BulletSpeed;
int16_t Phase;
int16_t ScreenMode;
int16_t StageNo;
int16_t StageTime;
int32_t Secret;
int32_t Score;
std::string HiName[5];
std::string HiScore[5];
std::string HiCombo[5];
int16_t Speed;
int16_t BulletCount;
int16_t BulletMax;
int16_t Paused;
int16_t KeyLog[10];
Actor Ship;
Actor Option;
Actor Enemies[26];
Actor Shots[8];
Actor Bullets[100];
Actor OptShots[8];
Star Stars[20];
int16_t BossReveal;
int16_t LaserOn;
uint8_t RingMode;
uint8_t Charge;
int16_t BeamTime;
TrailPoint Trail[7];
int16_t OptionFrame;
int16_t Combo;
int16_t ComboShow;
int16_t MaxCombo;
int16_t BossEscaped;
int16_t IdleTicks;
uint8_t AttractPage;

void ResetGame() {
  for (auto& s : OptShots) s.state = 0;
  // Covers the boss's record as well.
  for (auto& e : Enemies) e.state = 0;
  for (auto& b : Bullets) b.state = 0;
  Score = 0;
  Secret = 0;
  StageTime = 0;
  StageNo = 0;
  BulletSpeed = 2;
  BulletCount = 0;
  Combo = 0;
  ComboShow = 0;
  MaxCombo = 0;
  Paused = 0;
  Phase = 0;
}

void StartGame() {
  TimerEnable(TimerDemo, false);
  KeyPreview = False;
  ClearSurface(Main_p);
  for (auto& k : KeyLog) k = 0;
  ScreenMode = 1;
  Phase = 0;
  BulletMax = 99;
  // State 3 with timer 40 is the re-entry: MoveShip adds 2 to x for 16 ticks, from -16 to 16,
  // before the player can steer.
  Ship.x = -16;
  Ship.y = 64;
  Ship.timer = 40;
  Ship.state = 3;
  Ship.hp = 3;
  Charge = 0;
  BeamTime = 0;
  Option.x = 0;
  Option.y = 0;
  OptionFrame = 0;
  // At y 300 the option waits far below the ship until six trail steps reach Trail[0].
  for (auto& p : Trail) p = {0, 300};
  // Below the -5 limit, so RespawnStars places every star anew.
  for (auto& s : Stars) s.x = -10;
  Paused = 0;
  TimerSetInterval(Timer1, Speed);
  TimerEnable(Timer1, true);
  Main_p.persistent = false;
  OpenMusic("bgm");
  OpenEffect("Bak1");
  RestartMusic();
}
