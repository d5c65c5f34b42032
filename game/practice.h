// The practice points: places of the stage timeline that a game can start from, and the
// choices that go with them. A point is a state laid over a fresh game's start; from there
// every rule runs as in a game from the title.
#pragma once
#include <cstdint>
#include <span>
#include <string>

struct PracticePoint {
  const char* name;   // as the command line and the record spell it
  const char* label;  // as the Practice page shows it
  int16_t stage;      // StageNo
  int16_t time;       // StageTime when the first tick begins: that tick runs time + 1
};

// What a point sets, as the stage timeline would have left it by its time on a clean field.
struct PointState {
  int16_t stageNo, stageTime, phase, bulletSpeed;
  bool bossFighting;  // called and entered, at full strength
  const char* music;
};

struct PracticeChoice {
  int point = 0;
  int16_t ships = 2;  // spare ships, 0 to 2
  int16_t gauge = 0;  // the beam gauge, 0 (empty) to full
};
constexpr int16_t MaxSpareShips = 2;

std::span<const PracticePoint> PracticePoints();
PointState StateAt(const PracticePoint& p);

// "POINT[,ships=N][,gauge=N]"; false with why (one line) when it names no point or a value
// is out of its range.
bool ParsePracticeChoice(const std::string& text, PracticeChoice& choice, std::string& why);
// The choice as ParsePracticeChoice reads it, every value spelled.
std::string PracticeText(const PracticeChoice& choice);

// A new game at the choice's point: a fresh start, then the point's state and the choices.
void StartPracticeGame(const PracticeChoice& choice);
