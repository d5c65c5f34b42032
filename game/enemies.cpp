// Stand-in until this area is built.
#include "game/enemies.h"
void SpawnWaves() {}
void MoveEnemies() {}
void DrawEnemies() {}
int16_t AimAngle(int) { return 0; } // {}
