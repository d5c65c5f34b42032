// Stand-in until this area is built.
#include "game/ship.h"
void MoveShip() {}
void MoveOption() {}
void DrawShip() {}
void DrawOption() {}
