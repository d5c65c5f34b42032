// Stand-in until this area is built.
#include "game/boss.h"
void MoveBoss() {}
void BossFire() {}
void DrawLaser() {}
void LaserVsShip() {}
void DrawBoss() {}
