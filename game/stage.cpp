// The stage timeline on StageTime: the opening caption, the phases, the boss call and its
// shake, the bullet speeds, the boss's escape when its music runs out; and the stage's end.
#include "game/stage.h"
#include <cstdint>
#include "game/state.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "sound/sound.h"

namespace {
struct CaptionStyle {
  const char* text;
  int16_t x, y;  // the text; its shadow sits 2 right and 2 down
  uint32_t shadow, colour;
};
// clang-format off
constexpr CaptionStyle Captions[2] = {
  {"Start!",      180, 140, RGB(0, 255, 0),   RGB(255, 255, 255)},  // first stage
  {"Extra Stage",  80, 140, RGB(0, 255, 255), RGB(255, 0, 0)},      // extra stage
};
// clang-format on

constexpr int16_t ShakeTops[4] = {-16, -8, 0, -8};

bool ExtraStage() { return StageNo != 0; }
const CaptionStyle& Caption() { return Captions[ExtraStage() ? 1 : 0]; }
const StageTimes& Stage() { return StageTimeline[ExtraStage() ? 1 : 0]; }

void PrintCaption() {
  if (!StageCaption()) return;
  const CaptionStyle& c = Caption();
  PrintAt(c.text, c.x + 2, c.y + 2, 45, c.shadow);
  PrintAt(c.text, c.x, c.y, 45, c.colour);
}

void ShakeDisplay() {
  for (int i = 0; i < 7; ++i)
    for (int16_t top : ShakeTops) MoveDisplay(0, top);
}
}  // namespace

void CallBoss() {
  OpenMusic("boss");  // opened only: the tick's music loop starts it next tick
  BossEscaped = False;
  BossReveal = 0;
  if (ExtraStage()) RingMode = 3;
  Phase = 2;
  Actor& b = Enemies[BossIndex];
  b.x = 160;
  b.y = ExtraStage() ? 64 : 32;
  b.dx = 0;
  b.dy = -1;
  b.timer = 0;
  b.state = 4;
  b.hp = static_cast<int16_t>(400 * StageNo + 200);
  ShakeDisplay();
}

namespace {
// The boss leaves, falling like a beaten one but scoring nothing, when its music ends.
void BossEscapesWithItsMusic() {
  Actor& b = Enemies[BossIndex];
  if (b.state != 1 || !MusicStopped()) return;
  b.state = 2;
  BossEscaped = True;
}
}  // namespace

const char* StageCaption() { return StageTime > 10 && StageTime < 80 ? Caption().text : nullptr; }

void StageScript() {
  int16_t t = StageTime;
  PrintCaption();
  if (t == WavesStart) Phase = 1;
  if (t == Stage().bossCall) CallBoss();
  if (t == Stage().speed4) BulletSpeed = 4;
  if (t == Stage().speed8) BulletSpeed = 8;
  BossEscapesWithItsMusic();
}

// Only what is listed changes between the stages: enemies, bullets, the ship, the bullet
// speed, the score, the charge and the combo all carry on into the extra stage.
void StageClear() {
  StageTime = 0;
  LaserOn = False;
  if (ExtraStage() || Ship.hp <= 2 || BossEscaped) {
    Phase = 3;
    EndGame();
    return;
  }
  StageNo = 1;
  Phase = 0;
  OpenMusic("bgm");
  Enemies[BossIndex].state = 0;
  Enemies[BossIndex].dx = 0;
}
