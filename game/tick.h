// The frame tick and the status line.
#pragma once
#include <cstdint>
#include <string>

// Not a global of the rules: whether the ship's own fire step runs (--ship-fire).
extern bool ShipFireEnabled;

void GameTick();
// Called, when set, between the doubled copy and the stage script: where the headless run
// lets a piece of music end inside a tick.
extern void (*MidTickHook)();
void DrawStatus();
// The status line's two texts: "×" and the spare ships after a space, and the score.
std::string SpareShipsText(int16_t hp);
std::string ScoreText(int32_t score);
