#pragma once
#include <cstdint>

// The stage timeline's times on StageTime, named once for the rules and for the practice
// points that start a game part-way through a stage.
constexpr int16_t WavesStart = 100;       // Phase 1 and the first fixed wave, on both stages
constexpr int16_t RandomWavesFrom = 450;  // first stage: a random formation every 15 ticks
constexpr int16_t RingFrom = 601;         // extra stage: the ring may form from here
constexpr int16_t RingUntil = 1149;       // to here, while the boss fights
struct StageTimes {
  int16_t bossCall, speed4, speed8;
};
// clang-format off
inline constexpr StageTimes StageTimeline[2] = {
  {1000, 1400, 1600},  // first stage
  { 449,  850, 1050},  // extra stage
};
// clang-format on

void StageScript();
// The boss comes: its music opened, its record set to enter, the display shaken.
void CallBoss();
void StageClear();
// The opening caption StageScript prints at the current StageTime, or nullptr for none.
const char* StageCaption();
