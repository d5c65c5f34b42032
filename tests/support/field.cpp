/*
 * Writes test records straight into the game's global state, where the boss is simply the Enemies
 * slot at BossIndex.
 */
#include "tests/support/field.h"
#include "platform/input/input.h"

Actor& Boss() { return Enemies[BossIndex]; }

Actor& PutEnemy(int i, int x, int y, int hp, int kind, int pattern) {
  Actor& e = Enemies[i];
  e = {};
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  e.hp = static_cast<int16_t>(hp);
  e.kind = static_cast<uint8_t>(kind);
  e.pattern = static_cast<uint8_t>(pattern);
  e.state = 1;
  return e;
}

Actor& PutBoss(int x, int y, int hp) {
  Phase = 2;
  return PutEnemy(BossIndex, x, y, hp);
}

void FlyShip(int x, int y) {
  Ship = {};
  Ship.x = static_cast<int16_t>(x);
  Ship.y = static_cast<int16_t>(y);
  Ship.state = 1;
  Ship.hp = 3;
}

void ForgetKeys() {
  ReleaseAllKeys();
  // Reading a key also clears its pressed-since-last-poll mark, so one read per code leaves no old
  // press behind.
  for (int vk = 0; vk < 256; ++vk) GetAsyncKeyState(vk);
}
