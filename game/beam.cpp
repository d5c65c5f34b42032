// Stand-in until this area is built.
#include "game/beam.h"
void ChargeNear() {}
void FireBeam() {}
void BeamVsEnemies(int16_t) {}
void BeamVsBoss(int16_t) {}
void BeamVsBullets(int16_t) {}
void DrawGauge() {}
void ComboTick() {}
void DrawCombo() {}
void SettleCombo() {}
int32_t ComboBonus(int32_t n) { return n > 9 ? 20 * n + 80 * (n - 9) : 20 * n; } // {}
