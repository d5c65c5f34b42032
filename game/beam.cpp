// The gauge and the beam: charging near enemies, firing the stored charge as a bar to the
// right, its hits, the combo that Timer2 shows and SettleCombo banks, and the gauge drawing.
#include "game/beam.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include "game/collisions.h"
#include "game/keyboard.h"
#include "game/mathx.h"
#include "game/random.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"

namespace {
constexpr int EnemyCount = 24;  // records 0..23

constexpr uint32_t White = RGB(255, 255, 255);
constexpr uint32_t Blue = RGB(0, 0, 255);
constexpr uint32_t Black = RGB(0, 0, 0);

// The boss as the beam and the charge see it, by stage.
struct BossRules {
  int above, below, left;  // its box for the beam, from its centre
  int16_t damage;          // per beam hit
  int reach;               // charging distance on both axes
};
constexpr BossRules Rules[2] = {
    {32, 32, 32, 2, 48},  // first stage
    {36, 28, 36, 1, 46},  // extra stage
};

Actor& Boss() { return Enemies[BossIndex]; }
const BossRules& Stage() { return Rules[StageNo != 0 ? 1 : 0]; }

bool Near(const Actor& a, int reach) {
  return std::abs(Ship.x - a.x) < reach && std::abs(Ship.y - a.y) < reach;
}

// Z and C are polled only while X is held, so a tap of C with X up still reaches FireBeam.
bool Charging() {
  if (!KeyHeld(VK_X) || KeyHeld(VK_Z) || KeyHeld(VK_C)) return false;
  return BeamTime == 0;
}

void Gain(const Actor& target) {
  Line(Mk_p, Ship.x, Ship.y, target.x, target.y, White);
  Charge = static_cast<uint8_t>(Charge + 1);
  Score += 10;
}

void DrawAura() {
  Mk_p.fillColour = Blue;
  int r = 23 + static_cast<int>(Floor(3 * Rnd()));
  Circle(Mk_p, Ship.x, Ship.y, r, Blue);
  Mk_p.fillColour = White;
}

// 2^k; levels past any field (only a hand-set gauge gets there) stay at 2^20.
int HalfHeight(int16_t k) { return 1 << std::clamp<int>(k, 0, 20); }

void CountComboHit() {
  Combo = static_cast<int16_t>(Combo + 1);
  ComboShow = 40;
  TimerEnable(Timer2, true);
  TimerSetInterval(Timer2, Speed);
}

void HitEnemy(Actor& e) {
  if (e.hp > 0) e.hp = static_cast<int16_t>(e.hp - 2);
  if (e.pattern == 6 && e.hp < 25 && RingMode == 0) RingMode = 1;
  e.hit = True;
  CountComboHit();
  ++Secret;
  if (e.hp > 0) return;
  e.state = 2;
  e.timer = 4;
  Score += KillPoints(e.kind);
}

std::string Decimal(const char* format, int32_t n) {
  char text[24];
  std::snprintf(text, sizeof text, format, static_cast<int>(n));
  return text;
}
}  // namespace

int32_t ComboBonus(int32_t n) { return 20 * n + (n > 9 ? 80 * (n - 9) : 0); }

void ChargeNear() {
  if (!Charging()) return;
  // The cap is applied here, at the start of a charging tick, so a tick with several
  // enemies in reach can leave the gauge above 20 (up to 44): deliberate, it feeds a beam.
  if (Charge >= ChargeCap) {
    Charge = ChargeCap;
    return;
  }
  DrawAura();
  for (int i = 0; i < EnemyCount; ++i)
    if (Enemies[i].state == 1 && Near(Enemies[i], 24)) Gain(Enemies[i]);
  if (Phase != 2 || Boss().state != 1) return;
  if (Near(Boss(), Stage().reach)) Gain(Boss());
}

void FireBeam() {
  if (Ship.state != 1) return;
  if (KeyHeld(VK_C)) BeamTime = Charge;
  if (BeamTime == 0) return;
  int16_t k = static_cast<int16_t>(BeamTime / 5);
  BeamTime = static_cast<int16_t>(BeamTime - 1);
  // An empty gauge draws nothing, but BeamTime keeps running down and blocks charging.
  if (Charge == 0) return;
  int h = HalfHeight(k);
  int left = Ship.x + 8 + h;
  Circle(Mk_p, left, Ship.y, h, White);
  FilledBox(Mk_p, left, Ship.y - h, 196, Ship.y + h, White);
  BeamVsEnemies(k);
  BeamVsBoss(k);
  BeamVsBullets(k);
  Charge = static_cast<uint8_t>(Charge - 1);
}

// None of the beam tests has a right-hand limit: targets past the right edge are hit too.
void BeamVsEnemies(int16_t k) {
  int h = HalfHeight(k);
  for (int i = 0; i < EnemyCount; ++i) {
    Actor& e = Enemies[i];
    if (e.state != 1) continue;
    if (Ship.y - h < e.y + 8 && Ship.y + h > e.y - 8 && e.x > Ship.x + 8) HitEnemy(e);
  }
}

void BeamVsBoss(int16_t k) {
  Actor& b = Boss();
  if (Phase != 2 || b.state != 1) return;
  int h = HalfHeight(k);
  const BossRules& r = Stage();
  if (!(Ship.y + h > b.y - r.above && Ship.y - h < b.y + r.below && Ship.x + 8 < b.x - r.left))
    return;
  if (b.hp > 0) b.hp = static_cast<int16_t>(b.hp - r.damage);
  ++Secret;
  b.hit = True;
  CountComboHit();
  if (b.hp > 0) return;
  Score += 5000;
  b.state = 2;
}

void BeamVsBullets(int16_t k) {
  int h = HalfHeight(k);
  int visited = std::clamp<int>(BulletMax, 0, static_cast<int>(std::size(Bullets)));
  for (int i = 0; i < visited; ++i) {
    Actor& b = Bullets[i];
    if (b.state != 1) continue;
    if (!(Ship.y - h < b.y + 4 && Ship.y + h > b.y - 4 && b.x > Ship.x + 8)) continue;
    b.state = 2;
    b.timer = 3;
    ++Secret;
  }
}

void DrawGauge() {
  FilledBox(Mk_p, 0, 0, 67, 11, RGB(0, 255, 255));
  Line(Mk_p, 0, 11, 68, 11, Blue);
  Line(Mk_p, 1, 10, 66, 10, Blue);
  Line(Mk_p, 65, 9, 67, 11, Blue);
  FilledBox(Mk_p, 2, 4, 65, 9, Black);
  MaskedSprite(Mk_p, 70, 4, 16, 8, Mm, 88, 0, 88, 16);
  Mk_p.fillColour = RGB(0, 255, 0);
  for (int i = 1; i <= Charge; ++i) {
    if (i > 15) Mk_p.fillColour = RGB(255, 0, 0);
    FramedBox(Mk_p, 3 * i, 4, 3 * i + 3, 9, Black);
  }
  Mk_p.fillColour = White;
}

void ComboTick() {
  DrawCombo();
  ComboShow = static_cast<int16_t>(ComboShow - 1);
  if (ComboShow == 0) TimerEnable(Timer2, false);
}

void DrawCombo() {
  PrintAt("BEAM COMBO", 60, 35, 15, RGB(0, 255, 0));
  PrintAt("BEAM COMBO", 58, 33, 15, RGB(0, 255, 0));
  int comboSize = 25 + static_cast<int>(Floor(6 * Rnd()));
  PrintAt(" " + Decimal("%d", Combo), 180, 25, static_cast<int16_t>(comboSize), RGB(255, 0, 0));
  int bonusSize = 20 + static_cast<int>(Floor(3 * Rnd()));
  PrintAt(Decimal("%03d", ComboBonus(Combo)) + "0p", 180, 60, static_cast<int16_t>(bonusSize),
          RGB(255, 255, 0));
}

// Banks the combo once its display has run out; with no combo running it adds nothing.
void SettleCombo() {
  if (Timer2.enabled) return;
  Score += ComboBonus(Combo);
  if (Combo > MaxCombo) MaxCombo = Combo;
  Secret += Combo;
  Combo = 0;
}
