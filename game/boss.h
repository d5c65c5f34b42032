#pragma once
#include <cstdint>

// The boss enters over this many drawings, then fights.
constexpr int16_t BossRevealEnd = 31;

void MoveBoss();
void BossFire();
void DrawLaser();
void LaserVsShip();
void DrawBoss();
