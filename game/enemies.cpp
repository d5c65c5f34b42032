// The ordinary enemies: the wave timetable, the movement patterns, the ring that circles the
// extra stage's boss, the dying countdown, and their drawing. AimAngle is shared with the boss.
#include "game/enemies.h"
#include <cmath>
#include <cstdlib>
#include "game/mathx.h"
#include "game/random.h"
#include "game/stage.h"
#include "game/state.h"
#include "platform/video/video.h"
#include "sound/sound.h"

namespace {
constexpr int EnemyCount = 24;  // records 0..23; 24 unused, 25 the boss

// One record of a random formation. The records of a formation are consecutive and listed
// in index order; a y of RandomY is "10 + floor(140 r)", drawn when the record is set up.
struct FormationSlot {
  int8_t n, record;
  int16_t x, y;
  uint8_t kind, pattern;
  int16_t dx, dy;
};
constexpr int16_t RandomY = -1;

// clang-format off
constexpr FormationSlot Formations[] = {
  // n  rec    x        y  kind pat  dx  dy
  {1,   0,  140,       0,   1,  1,   0,  4},  // drop, then fan out towards the ship
  {1,   1,  140,       0,   1,  1,   0,  4},
  {1,   2,  140,       0,   1,  1,   0,  4},
  {2,   3,  200,      20,   3,  2,  -4,  0},  // a column
  {2,   4,  200,      50,   3,  2,  -4,  0},
  {2,   5,  200,      80,   3,  2,  -4,  0},
  {2,   6,  200,     110,   3,  2,  -4,  0},
  {3,   7,  200, RandomY,   0,  2,  -8,  0},  // a fast line at random heights
  {3,   8,  220, RandomY,   0,  2,  -8,  0},
  {3,   9,  240, RandomY,   0,  2,  -8,  0},
  {3,  10,  260, RandomY,   0,  2,  -8,  0},
  {3,  11,  280, RandomY,   0,  2,  -8,  0},
  {4,  12,  200,      10,   2,  4,  -5,  4},  // weaving downwards
  {4,  13,  220,      30,   2,  4,  -6,  5},
  {4,  14,  240,      50,   2,  4,  -6,  5},
  {5,  15,  200,     130,   2,  4,  -5, -4},  // weaving upwards
  {5,  16,  220,     110,   2,  4,  -6, -5},
  {5,  17,  240,      90,   2,  4,  -6, -5},
  {6,  18,  200,      30,   1,  5,  -3,  0},  // two rows that turn at x 136..139
  {6,  19,  220,      30,   1,  5,  -3,  0},
  {6,  20,  240,      30,   1,  5,  -3,  0},
  {6,  21,  260,     120,   1,  5,  -3,  0},
  {6,  22,  280,     120,   1,  5,  -3,  0},
  {6,  23,  300,     120,   1,  5,  -3,  0},
};
// clang-format on

bool RingTime() { return Phase == 2 && StageNo == 1; }

void FixedWave(int first, int16_t y) {
  for (int i = 0; i < 5; ++i) {
    Actor& e = Enemies[first + i];
    e.x = static_cast<int16_t>(200 + 20 * i);
    e.y = y;
    e.kind = 0;
    e.pattern = 0;
    e.state = 1;
    e.hp = 5;
    e.timer = 0;
  }
}

void RandomFormation() {
  int n = static_cast<int>(Floor(7 * Rnd()));  // 0 spawns nothing
  for (const FormationSlot& f : Formations) {
    if (f.n != n) continue;
    Actor& e = Enemies[f.record];
    if (e.state != 0) continue;  // a busy record is skipped
    e.x = f.x;
    e.y = f.y == RandomY ? To16(10 + Floor(140 * Rnd())) : f.y;
    e.kind = f.kind;
    e.pattern = f.pattern;
    e.dx = f.dx;
    e.dy = f.dy;
    e.state = 1;
    e.timer = 0;
    e.hp = 2;
  }
}

void SpawnRing() {
  for (int i = 0; i < 8; ++i) {
    Actor& e = Enemies[i];
    e.dx = To16(Nearest(32 * std::cos(Rad(45 * i))));
    e.dy = To16(Nearest(32 * std::sin(Rad(45 * i))));
    e.kind = 4;
    e.pattern = 6;
    e.state = 1;
    e.hp = 50;
    e.timer = static_cast<int16_t>(i);
  }
  RingMode = 0;
}

// Puts a new x into the 16-bit field; a record that would leave the range is freed instead,
// which only an enemy flown off to the right for thousands of ticks can reach.
void SetX(Actor& e, int32_t x) {
  if (x > INT16_MAX || x < INT16_MIN) {
    e.state = 0;
    return;
  }
  e.x = static_cast<int16_t>(x);
}

void Step(Actor& e) {
  SetX(e, e.x + e.dx);
  e.y = static_cast<int16_t>(e.y + e.dy);
}

void Pattern0(Actor& e) { SetX(e, e.x + (e.timer >= 10 && e.timer <= 40 ? -1 : -4)); }

void Pattern1(Actor& e, int i) {
  Step(e);
  if (e.timer != 16) return;
  double a = AimAngle(i) + 15 * (i % 3) - 15;
  e.dx = To16(Nearest(5 * std::cos(Rad(a))));
  e.dy = To16(Nearest(3 * std::sin(Rad(a))));
}

void Pattern4(Actor& e) {
  SetX(e, e.x + e.dx);
  e.y = To16(Nearest(e.y + e.dy * std::sin(Rad(e.timer * 45.0))));
}

void Pattern5(Actor& e, int i) {
  Step(e);
  if (e.x > 135 && e.x < 140) {
    // With the 0.0175 factor cos 90 and sin 180 come out just below 0, so floor gives -1:
    // deliberate, it decides where these enemies turn.
    double a = AimAngle(i);
    e.dx = To16(Floor(std::cos(Rad(a))));
    e.dy = To16(Floor(std::sin(Rad(a))));
  } else if (e.x <= 135) {
    e.dx = static_cast<int16_t>(e.dx + Sign(e.dx));
    e.dy = static_cast<int16_t>(e.dy + Sign(e.dy));
  }
}

void Pattern6(Actor& e, int i) {
  const Actor& boss = Enemies[BossIndex];
  if (RingMode == 0) {
    SetX(e, boss.x + e.dx);
    e.y = static_cast<int16_t>(boss.y + e.dy);
    double a = 45 * i + 15 * e.timer;
    e.dx = To16(Nearest(32 * std::cos(Rad(a))));
    e.dy = To16(Nearest(32 * std::sin(Rad(a))));
  } else if (RingMode == 1) {
    double a = AimAngle(i);
    e.dx = To16(Nearest(4 * std::cos(Rad(a))));
    e.dy = To16(Nearest(4 * std::sin(Rad(a))));
    Step(e);
  } else if (RingMode == 2) {
    Step(e);
  }
  // Phases 1..23 only: each member skips 30 degrees once a lap. Deliberate, it breaks the
  // ring's symmetry after the first step.
  if (e.timer == 23) e.timer = 0;
}

void RunPattern(Actor& e, int i) {
  switch (e.pattern) {
    case 0: Pattern0(e); break;
    case 1: Pattern1(e, i); break;
    case 2: Step(e); break;
    case 4: Pattern4(e); break;
    case 5: Pattern5(e, i); break;
    case 6: Pattern6(e, i); break;
    default: break;
  }
}

bool OffField(const Actor& e) {
  if (e.y > 136 || e.x < -8 || e.y < -8) return true;
  return e.pattern == 6 && e.x > 200;  // no right-hand bound for the others
}

void MoveActive(Actor& e, int i) {
  e.timer = static_cast<int16_t>(e.timer + 1);
  RunPattern(e, i);
  if (OffField(e)) e.state = 0;
}

void CountDown(Actor& e) {
  if (--e.timer != 0) return;
  e.state = 0;
  PlayEffect();  // the bang comes at the end of the countdown, not at the kill
}
}  // namespace

void SpawnWaves() {
  if (RingTime()) {
    if (StageTime >= RingFrom && StageTime <= RingUntil && RingMode == 3) SpawnRing();
    return;
  }
  if (StageTime == 100 || StageTime == 300) return FixedWave(0, 30);
  if (StageTime == 200 || StageTime == 400) return FixedWave(5, 100);
  if (StageTime >= RandomWavesFrom && StageTime % 15 == 0) RandomFormation();
}

void MoveEnemies() {
  int freeRing = 0;
  for (int i = 0; i < EnemyCount; ++i) {
    Actor& e = Enemies[i];
    // The state as the visit finds it: a record freed in this visit is counted next time.
    if (e.state == 1) MoveActive(e, i);
    else if (e.state == 0 && e.pattern == 6) ++freeRing;
    else if (e.state == 2) CountDown(e);
  }
  if (RingMode == 1) RingMode = 2;
  if (freeRing > 7) RingMode = 3;
}

int16_t AimAngle(int index) {
  int sx = Ship.x, sy = Ship.y;
  int ex = Enemies[index].x, ey = Enemies[index].y;
  if (sx == ex) return sy < ey ? 270 : 90;
  double ratio = static_cast<double>(sy - ey) / static_cast<double>(sx - ex);
  int32_t d = static_cast<int32_t>(Nearest(std::atan(ratio) * 180 / 3.14159));
  return static_cast<int16_t>(sx < ex ? d + 180 : d);
}

void DrawEnemies() {
  for (int i = 0; i < EnemyCount; ++i) {
    Actor& e = Enemies[i];
    if (e.state == 1) {
      int cell = 16 * e.kind;
      MaskedSprite(Mk_p, e.x - 8, e.y - 8, 16, 16, Mt, cell, 0, cell, 16);
      if (!e.hit) continue;
      double r1 = Rnd();
      double r2 = Rnd();
      Circle(Mk_p, e.x - 8 + static_cast<int>(Floor(17 * r1)),
             e.y - 8 + static_cast<int>(Floor(17 * r2)), 2, RGB(128, 0, 0));
      e.hit = False;
    } else if (e.state == 2) {
      int t = e.timer;
      Circle(Mk_p, e.x, e.y, t * t - t + 3, RGB(255, 255, 255));
    }
  }
}
