// The frame tick: window state, Esc and F3, the stage clock, the music loop, the game steps
// in their fixed order, the doubled copy, then the stage script and the status line.
#include "game/tick.h"
#include <cstdio>
#include "game/beam.h"
#include "game/boss.h"
#include "game/bullets.h"
#include "game/collisions.h"
#include "game/enemies.h"
#include "game/keyboard.h"
#include "game/ship.h"
#include "game/shots.h"
#include "game/stage.h"
#include "game/stars.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "sound/sound.h"

bool ShipFireEnabled = false;
void (*MidTickHook)() = nullptr;

namespace {
// EndGame hands the keyboard back to the menus; the rest of the tick must not run.
bool GameOver() { return ScreenMode != 1; }

void TogglePause() {
  if (Paused) {
    Paused = 0;
    SetCaption("TYPE-5806");
    ResumeMusic();
  } else {
    Paused = -1;
    SetCaption("TYPE-5806 -Pause");
    PauseMusic();
  }
}

// The game steps in their fixed order; false when a step has ended the game.
bool RunSteps() {
  RespawnStars();
  DrawStars();
  MoveOptShots();
  MoveShip();
  if (GameOver()) return false;
  MoveOption();
  MoveShots();
  MoveBullets();
  MoveEnemies();
  MoveBoss();
  if (GameOver()) return false;
  ShotsVsBoss();
  ShotsVsEnemies();
  OptShotsVsBoss();
  OptShotsVsEnemies();
  OptionVsBoss();
  OptionVsEnemies();
  ShipVsBoss();
  ShipVsEnemies();
  ShipVsBullets();
  OptionVsBullets();
  LaserVsShip();
  OptionFire();
  if (ShipFireEnabled) ShipFire();
  BossFire();
  SpawnWaves();
  ChargeNear();
  DrawOption();
  DrawShip();
  DrawShots();
  DrawOptShots();
  DrawBullets();
  DrawBoss();
  DrawEnemies();
  FireBeam();
  ShotsVsEnemies();
  DrawLaser();
  DrawGauge();
  return true;
}
}  // namespace

void GameTick() {
  if (WindowMinimized()) return;
  if (KeyHeld(VK_ESCAPE) && StageTime > 30) {
    EndGame();
    return;
  }
  if (GetAsyncKeyState(VK_F3) & 1) TogglePause();
  if (Paused) return;
  ++StageTime;
  if (MusicStopped()) RestartMusic();
  if (!RunSteps()) return;
  StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
  ClearSurface(Mk_p);
  if (MidTickHook) MidTickHook();
  StageScript();
  if (GameOver()) return;
  SettleCombo();
  DrawStatus();
}

std::string SpareShipsText(int16_t hp) {
  int spare = hp > 0 ? hp - 1 : 0;
  return "\xC3\x97 " + std::to_string(spare);  // U+00D7, then a space before the number
}

// Score counts tens of points: six digits at least, then the "0".
std::string ScoreText(int32_t score) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d0", static_cast<int>(score));
  return text;
}

void DrawStatus() {
  MaskedSprite(Main_p, 330, 10, 16, 16, Mm, 0, 0, 0, 16);
  PrintAt(SpareShipsText(Ship.hp), 350, 10, 10, RGB(0, 255, 255));
  PrintAt(ScoreText(Score), 230, 10, 15, RGB(0, 255, 0));
}
