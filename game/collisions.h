/*
 * Settles touches between actors by strict centre distance.
 */
#pragma once
#include <cstdint>
int32_t KillPoints(uint8_t kind);
/* Kind 3 scores 10 here but 40 in KillPoints. */
int32_t ShotKillPoints(uint8_t kind);
void ShotsVsBoss();
void ShotsVsEnemies();
void OptShotsVsBoss();
void OptShotsVsEnemies();
void OptionVsBoss();
void OptionVsEnemies();
void ShipVsBoss();
void ShipVsEnemies();
void ShipVsBullets();
void OptionVsBullets();
