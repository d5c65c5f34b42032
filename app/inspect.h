// Reading and writing the game state by its names, for the headless run's dump, set and
// expect, and for the replay check values.
#pragma once
#include <cstdint>
#include <string>

// The whole state as one JSON line.
std::string DumpState();
// NAME as in "Score", "Ship.x", "Enemies[3].state", "HiName[0]", "Timer1.enabled",
// "screen", "caption", "dialog.title". False when the name is unknown.
bool ReadValue(const std::string& name, std::string& value);
// Game state only; false when the name is unknown, read-only, or the value does not parse.
bool WriteValue(const std::string& name, const std::string& value);
// FNV-1a over every field of the game state and the generator's state.
uint64_t StateHash();
