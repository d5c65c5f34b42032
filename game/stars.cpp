// Stand-in until this area is built.
#include "game/stars.h"
void RespawnStars() {}
void DrawStars() {}
