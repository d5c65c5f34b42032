// Stand-in until this area is built.
#include "game/collisions.h"
int32_t KillPoints(uint8_t) { return 10; } // {}
int32_t ShotKillPoints(uint8_t) { return 10; } // {}
void ShotsVsBoss() {}
void ShotsVsEnemies() {}
void OptShotsVsBoss() {}
void OptShotsVsEnemies() {}
void OptionVsBoss() {}
void OptionVsEnemies() {}
void ShipVsBoss() {}
void ShipVsEnemies() {}
void ShipVsBullets() {}
void OptionVsBullets() {}
