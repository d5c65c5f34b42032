// Reading and writing the game state by its names, for the headless run's dump, set and
// expect, and for the replay check values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole state as one JSON line; the second form gives the clock it shows.
std::string DumpState();
std::string DumpState(int64_t clock);
// NAME as in "Score", "Ship.x", "Enemies[3].state", "HiName[0]", "Timer1.enabled",
// "screen", "caption", "dialog.title". False when the name is unknown.
bool ReadValue(const std::string& name, std::string& value);
// Game state only; false when the name is unknown, read-only, or the value does not parse.
bool WriteValue(const std::string& name, const std::string& value);
// The state in named parts, in a fixed order: each scalar, each list, each field of each table
// across its records, the generator, then the screen, caption, dialog, timers and display.
// What depends on where the program runs (its folder, the clock, the media players) is left out.
struct StatePart {
  std::string name;
  uint64_t hash;  // FNV-1a over the part's values as text
};
std::vector<StatePart> StateParts();
// One value over part hashes taken in the given order.
uint64_t HashOfParts(const std::vector<uint64_t>& hashes);
// HashOfParts over every part of StateParts.
uint64_t StateHash();

// The state a kept game starts from, one name and value each: every global of the registry but
// the folder (a plain value, a record or a list on one entry, its values and their fields in
// order, blank between; a list of texts one entry per element, "HiName[0]"), then "Rnd" (the
// generator), "Timer1", "Timer2", "TimerDemo" (enabled 0 or 1, interval, firings so far),
// "caption", "display" (left, top, persistent 0 or 1, fill colour), "minimized", "keyPreview"
// and "held" (the names of the keys held down, blank between).
struct NamedValue {
  std::string name;
  std::string value;
};
std::vector<NamedValue> StartState();
// Sets one entry of StartState; false with why when the name is not one of them or the value
// does not read as its kind.
bool SetStartState(const std::string& name, const std::string& value, std::string& why);
