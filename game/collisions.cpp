// Who touches whom each tick, the damage and points that follow, and the two points tables.
#include "game/collisions.h"
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include "game/state.h"

namespace {
constexpr int EnemyCount = 24;  // records 0..23; 24 is never tested

// clang-format off
//                                  kind:  0   1   2   3   4   5   6
constexpr int32_t KillTable[]     = {20, 30, 15, 40, 50, 55, 60};
constexpr int32_t ShotKillTable[] = {20, 30, 15};
// clang-format on
constexpr int32_t KillDefault = 10;

constexpr int32_t BossKill = 5000;
constexpr int32_t RamKillFirst = 10000;
constexpr int32_t RamKillExtra = 15000;

Actor& Boss() { return Enemies[BossIndex]; }
bool ExtraStage() { return StageNo == 1; }

// Centres closer than the half-box on both axes, strictly.
bool Touch(const Actor& a, const Actor& b, int w, int h) {
  return std::abs(a.x - b.x) < w && std::abs(a.y - b.y) < h;
}

// The two damage forms; each says whether the target is now destroyed.
bool LowerBy1(Actor& t) {
  if (t.hp > 0) t.hp = static_cast<int16_t>(t.hp - 1);
  return t.hp == 0;
}
bool LowerBy2(Actor& t) {
  if (t.hp > 0) t.hp = static_cast<int16_t>(t.hp - 2);
  return t.hp <= 0;
}

// A ring member worn below 25 breaks the ring's orbit; only from orbit, never back.
void RingTrigger(const Actor& e) {
  if (e.pattern == 6 && e.hp < 25 && RingMode == 0) RingMode = 1;
}

void DestroyEnemy(Actor& e, int32_t points) {
  e.state = 2;
  e.timer = 4;
  Score += points;
}

void DestroyBoss(int32_t points) {
  Score += points;
  Boss().state = 2;
}

void HitShip() {
  Ship.state = 2;
  Ship.timer = 0;
}

void CancelBullet(Actor& b) {
  b.state = 2;
  b.timer = 3;
}

int BulletsTested() { return std::clamp<int>(BulletMax, 0, 100); }

// Shots against the boss; a shot that kills it ends the run, later shots stay in flight.
void ShotTableVsBoss(Actor (&shots)[8], int box) {
  if (Phase != 2) return;
  Actor& boss = Boss();
  for (Actor& s : shots) {
    if (s.state != 1 || boss.state != 1) continue;
    if (!Touch(s, boss, box, box)) continue;
    bool destroyed = LowerBy1(boss);
    ++Secret;
    s.state = 2;
    boss.hit = True;
    if (destroyed) return DestroyBoss(BossKill);
  }
}

// Shots against the enemies. The shot's state is read once per run, so a shot that has
// just hit goes on through the rest of the enemies: deliberate, one shot can hurt a cluster.
void ShotTableVsEnemies(Actor (&shots)[8], bool ringTrigger, int32_t (*points)(uint8_t)) {
  for (Actor& s : shots) {
    if (s.state != 1) continue;
    for (int j = 0; j < EnemyCount; ++j) {
      Actor& e = Enemies[j];
      if (e.state != 1 || !Touch(s, e, 8, 12)) continue;
      s.state = 2;
      bool destroyed = LowerBy1(e);
      if (ringTrigger) RingTrigger(e);
      e.hit = True;
      ++Secret;
      if (destroyed) DestroyEnemy(e, points(e.kind));
    }
  }
}
}  // namespace

int32_t KillPoints(uint8_t kind) {
  return kind < std::size(KillTable) ? KillTable[kind] : KillDefault;
}

int32_t ShotKillPoints(uint8_t kind) {
  return kind < std::size(ShotKillTable) ? ShotKillTable[kind] : KillDefault;
}

void ShotsVsBoss() { ShotTableVsBoss(Shots, 34); }
void ShotsVsEnemies() { ShotTableVsEnemies(Shots, false, ShotKillPoints); }
void OptShotsVsBoss() { ShotTableVsBoss(OptShots, ExtraStage() ? 30 : 34); }
void OptShotsVsEnemies() { ShotTableVsEnemies(OptShots, true, KillPoints); }

void OptionVsBoss() {
  Actor& boss = Boss();
  if (Phase != 2 || boss.state != 1) return;
  int box = ExtraStage() ? 30 : 34;
  if (!Touch(Option, boss, box, box)) return;
  bool destroyed = LowerBy2(boss);
  ++Secret;
  boss.hit = True;
  if (destroyed) DestroyBoss(BossKill);
}

void OptionVsEnemies() {
  for (int j = 0; j < EnemyCount; ++j) {
    Actor& e = Enemies[j];
    if (e.state != 1 || !Touch(Option, e, 8, 12)) continue;
    bool destroyed = LowerBy2(e);
    RingTrigger(e);
    e.hit = True;
    ++Secret;
    if (destroyed) DestroyEnemy(e, KillPoints(e.kind));
  }
}

void ShipVsBoss() {
  Actor& boss = Boss();
  if (Phase != 2 || Ship.state == 2 || boss.state == 2) return;
  int box = ExtraStage() ? 28 : 32;
  if (!Touch(Ship, boss, box, box)) return;
  Secret += 10;
  Score += 1000;
  boss.hit = True;
  if (Ship.state != 3) return HitShip();
  LowerBy1(boss);
  if (boss.hp <= 0) DestroyBoss(ExtraStage() ? RamKillExtra : RamKillFirst);
}

// The run does not stop when the ship is hit: every enemy overlapping it explodes too.
void ShipVsEnemies() {
  if (Ship.state == 2) return;
  for (int j = 0; j < EnemyCount; ++j) {
    Actor& e = Enemies[j];
    if (e.state != 1 || !Touch(Ship, e, 7, 8)) continue;
    e.state = 2;
    e.timer = 4;
    ++Secret;
    if (Ship.state == 3) {
      Score += 495;
      Secret += 5;
    } else {
      HitShip();
    }
  }
}

void ShipVsBullets() {
  if (Phase != 2 || Ship.state == 2) return;
  for (int i = 0; i < BulletsTested(); ++i) {
    Actor& b = Bullets[i];
    if (b.state != 1 || !Touch(Ship, b, 5, 5)) continue;
    CancelBullet(b);
    ++Secret;
    if (Ship.state == 3) {
      Score += 20;
      Secret += 5;
    } else {
      HitShip();
    }
  }
}

void OptionVsBullets() {
  if (Phase != 2) return;
  for (int i = 0; i < BulletsTested(); ++i) {
    Actor& b = Bullets[i];
    if (b.state != 1 || !Touch(Option, b, 5, 5)) continue;
    CancelBullet(b);
    ++Secret;
  }
}
