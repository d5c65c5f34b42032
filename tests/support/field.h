// The rules' tests put records on the field by these: each record cleared first, so that a
// test sets only what it names and the rest is 0.
#pragma once
#include "game/state.h"

// The boss's record in Enemies.
Actor& Boss();
// Enemy i alive at (x, y) with hp, of the kind and on the pattern given.
Actor& PutEnemy(int i, int x, int y, int hp, int kind = 0, int pattern = 0);
// The boss alive at (x, y) with hp, and the stage in its boss phase.
Actor& PutBoss(int x, int y, int hp);
// The ship flying at (x, y), its three ships left.
void FlyShip(int x, int y);
// Every key up, and the presses since the last poll forgotten.
void ForgetKeys();
