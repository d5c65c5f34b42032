// Stand-in until this area is built.
#include "game/shots.h"
void OptionFire() {}
void ShipFire() {}
void MoveOptShots() {}
void MoveShots() {}
void DrawOptShots() {}
void DrawShots() {}
