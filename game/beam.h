#pragma once
#include <cstdint>

constexpr uint8_t ChargeCap = 20;  // the gauge's normal top

void ChargeNear();
void FireBeam();
void BeamVsEnemies(int16_t k);
void BeamVsBoss(int16_t k);
void BeamVsBullets(int16_t k);
void DrawGauge();
void ComboTick();
void DrawCombo();
void SettleCombo();
// The bonus of a combo of n hits in tens of points, in 32 bits so no combo overflows it.
int32_t ComboBonus(int32_t n);
