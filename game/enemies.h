/*
 * The tick moves enemies before the hit tests, then spawns and draws.
 */
#pragma once
#include <cstdint>
void SpawnWaves();
void MoveEnemies();
void DrawEnemies();
int16_t AimAngle(int index);
