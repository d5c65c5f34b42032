// The boss, Enemies[25]: its entry, its movement on each stage, when it fires, the first
// boss's laser and its hit test, and its fall.
#include "game/boss.h"
#include <cstddef>
#include "game/bullets.h"
#include "game/enemies.h"
#include "game/mathx.h"
#include "game/random.h"
#include "game/stage.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "sound/sound.h"

namespace {
constexpr uint32_t Yellow = RGB(255, 255, 0);
constexpr uint32_t White = RGB(255, 255, 255);

Actor& Boss() { return Enemies[BossIndex]; }
bool ExtraStage() { return StageNo != 0; }
// From this tick on the extra boss only bounces and fires five-way fans.
bool FinalMode() { return ExtraStage() && StageTime >= 1150; }
int LaserPhase() { return StageTime % 150; }

int16_t Add(int16_t a, int b) { return static_cast<int16_t>(a + b); }

void BounceFirst(Actor& b) {
  b.y = Add(b.y, 3 * b.dy);
  if (b.y < 32 || b.y >= 105) b.dy = static_cast<int16_t>(-b.dy);
}

void MoveExtra(Actor& b) {
  b.x = Add(b.x, b.dx);
  b.y = Add(b.y, b.dy);
  if (b.y > 94 || b.y < 50) b.dy = static_cast<int16_t>(-b.dy);
  if (StageTime == 1149) {
    b.dx = 0;
    b.dy = static_cast<int16_t>(2 * b.dy);
    RingMode = 1;
  }
  if (StageTime >= 1150) return;
  if (StageTime % 150 == 0) {
    b.dx = Add(b.dx, -1);
    b.dy = 0;
  }
  if (b.x >= 50 && b.dx < 0) b.dx = Add(b.dx, -1);  // the charge speeds up every tick
  if (b.x < 50) {
    b.dx = 3;
    b.dy = 0;
  }
  if (b.x >= 159 && b.dx > 0) {
    b.dx = 0;
    b.dy = -1;
  }
}

void Fall(Actor& b) {
  b.y = Add(b.y, 2);
  PlayEffect();
  if (b.y > 200) StageClear();
}

// One record of the table always stays free.
bool Room(int n) { return BulletCount + n <= BulletMax - 1; }

constexpr int Three[] = {-30, 0, 30};
constexpr int Five[] = {-30, -15, 0, 15, 30};

// The aim is taken afresh for every bullet of a fan.
template <std::size_t N>
void Fan(const int (&offsets)[N]) {
  for (int offset : offsets) FireBullet(BossIndex, AimAngle(BossIndex) + offset);
}

bool ThreeWayTime() {
  int t = StageTime;
  return ExtraStage() ? t > 650 && t < 950 : t > 1200 && t < 1500;
}
bool FiveWayTime() { return StageTime > (ExtraStage() ? 1100 : 1400); }

void Volley(const Actor& b) {
  if (b.timer % 15 == 0) {
    double r = Rnd();
    FireBullet(BossIndex, AimAngle(BossIndex) - 30 + static_cast<int32_t>(Floor(60 * r)));
  }
  if (b.timer % 30 != 0) return;
  if (ThreeWayTime()) {
    if (!Room(3)) return;
    Fan(Three);
  }
  if (FiveWayTime()) {
    if (!Room(5)) return;
    Fan(Five);
  }
}

// The cell's left edge on the boss sheet; the first boss shows its laser cell while the
// cycle runs.
int Cell() { return !ExtraStage() && LaserOn == True ? 64 : 128 * StageNo; }

void DrawReveal(Actor& b) {
  int rows = 2 * BossReveal + 2;
  int cell = 128 * StageNo;
  MaskedSprite(Mk_p, b.x - 32, b.y - 32, 64, rows, Mb, cell, 0, cell, 64);
  BossReveal = Add(BossReveal, 1);
  if (BossReveal == BossRevealEnd) b.state = 1;
}

void DrawHitSpark(Actor& b) {
  if (!b.hit) return;
  double r1 = Rnd();
  double r2 = Rnd();
  Circle(Mk_p, b.x - 32 + static_cast<int>(Floor(65 * r1)),
         b.y - 32 + static_cast<int>(Floor(65 * r2)), 4, RGB(128, 0, 0));
  b.hit = False;
}

void DrawExplosions(const Actor& b) {
  for (int i = 0; i < 4; ++i) {
    double r1 = Rnd();
    double r2 = Rnd();
    double r3 = Rnd();
    double r4 = Rnd();
    double r5 = Rnd();
    int x = b.x + static_cast<int>(Floor(32 * r1)) * Sign(r2 - 0.5);
    int y = b.y + static_cast<int>(Floor(32 * r3)) * Sign(r4 - 0.5);
    Circle(Mk_p, x, y, 10 + static_cast<int>(Floor(22 * r5)), RGB(255, 0, 0));
  }
}

bool InLaser(int b) {
  int sx = Ship.x, sy = Ship.y, bx = Boss().x, by = Boss().y;
  if (b < 10 || b > 34) return false;
  if (b <= 19) return sx < bx - 32 && by - 16 < sy + 4 && sy - 4 < by + 16;
  return sx < bx - b - 13 && by + b - 35 < sy + 4 && sy - 4 < by - b + 35;
}
}  // namespace

void MoveBoss() {
  Actor& b = Boss();
  if (Phase != 2 || b.state == 4) return;
  b.timer = Add(b.timer, 1);
  if (b.timer > 78) b.timer = 0;
  if (b.state == 1) return ExtraStage() ? MoveExtra(b) : BounceFirst(b);
  if (b.state == 2) Fall(b);
}

void BossFire() {
  const Actor& b = Boss();
  if (Phase != 2 || b.state != 1 || !Room(1)) return;
  if (!FinalMode()) return Volley(b);
  if (Room(5)) Fan(Five);
}

void DrawLaser() {
  const Actor& boss = Boss();
  if (Phase != 2 || boss.state == 2 || ExtraStage()) return;
  int b = LaserPhase();
  if (b == 0) LaserOn = True;
  if (LaserOn != True) return;
  if (b >= 35) {
    LaserOn = False;
    return;
  }
  int ex = boss.x - 48, ey = boss.y;
  Mk_p.fillColour = Yellow;
  if (b < 10) {
    double r = Rnd();
    Circle(Mk_p, ex, ey, static_cast<int>(Floor(12 * r + 4)), Yellow);
  } else {
    int h = b < 20 ? 16 : 35 - b;
    Circle(Mk_p, ex, ey, h, Yellow);
    FilledBox(Mk_p, 0, ey - h, ex, ey + h, Yellow);
  }
  Mk_p.fillColour = White;
}

// Looks only at the phase of StageTime and the positions, not at the boss's state nor at
// an already exploding ship: deliberate, a beaten boss's last beam still burns, and a ship
// caught in it keeps restarting its explosion until the beam has gone.
void LaserVsShip() {
  if (Phase != 2 || LaserOn != True) return;
  if (!InLaser(LaserPhase())) return;
  if (Ship.state == 3) {
    Score += 495;
    Secret += 5;
    return;
  }
  Ship.state = 2;
  Ship.timer = 0;
}

void DrawBoss() {
  Actor& b = Boss();
  if (Phase != 2) return;
  if (b.state == 4) DrawReveal(b);
  if (b.state == 1) {
    MaskedSprite(Mk_p, b.x - 32, b.y - 32, 64, 64, Mb, Cell(), 0, Cell(), 64);
    DrawHitSpark(b);
  } else if (b.state == 2) {
    MaskedSprite(Mk_p, b.x - 32, b.y - 32, 64, 64, Mb, Cell(), 0, Cell(), 64);
    DrawExplosions(b);
  }
}
