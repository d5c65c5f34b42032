/*
 * Keeps bullets in a fixed table; FireBullet drops the shot when it is full.
 */
#pragma once
#include <cstdint>
void FireBullet(int shooter, int32_t angle);
void MoveBullets();
void DrawBullets();
