// Stand-in until this area is built.
#include "game/bullets.h"
void FireBullet(int, int32_t) {}
void MoveBullets() {}
void DrawBullets() {}
