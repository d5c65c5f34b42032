// The flat screen machine: title, high-score table, play, result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Screen { Title, Table, Play, Result };
// The screen up now: ScreenMode says it, but for the result that its 0 shares with the title.
Screen CurrentScreen();

// Reacts to the newest logged key; called after every handled window, key, timer and dialog
// event. It never runs a loop of its own: a screen waits by returning.
void ScreensAfterEvent();
const char* ScreenName();

void ShowTitle();
// The game just set up at a practice point (game/practice.h, app/events.h) is a practice: it
// never enters the table, opens the name dialog or changes the score file. When it ends (its
// last ship, Esc, its stage over) the title comes back at once, and PracticeEndSeam, when set,
// is told (the window's Practice page).
void PracticeBegun();
bool InPractice();
extern void (*PracticeEndSeam)();
// The score and stage a practice ended with: its end clears them in the same moment, as it goes
// straight back to the title, so a kept practice shows these.
extern int32_t PracticeEndScore;
extern int16_t PracticeEndStage;
void AttractTick();
void ShowHighScores();
void EndGame();
void ShowResult();
void EnterHighScore();
// The program is quitting (a close, a signal, a lost display) with a dialog perhaps open.
// The name dialog's row already holds the new score under the old holder's name, so it is
// answered as Cancel answers it ("666"); the speed dialog is left unanswered, Speed as it was.
// Touches no window.
void ScreensAtQuit();

// One text of a screen, as PrintAt draws it. The screens build their texts as lists so that
// what they say can be checked without the font.
struct PrintLine {
  std::string text;
  int16_t x, y, size;
  uint32_t colour;
};
void PrintLines(const std::vector<PrintLine>& lines);
std::vector<PrintLine> TitleLines();
std::vector<PrintLine> TableLines();
std::vector<PrintLine> ResultLines();

// The speed dialog's answer as the new Speed, and the name dialog's answer as it enters the
// table.
int16_t SpeedFromAnswer(const std::string& answer);
std::string NameFromAnswer(const std::string& answer);
