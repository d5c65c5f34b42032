// What each menu screen does with the newest key in the log, called after every event; shared
// by the screens only.
#pragma once
#include <cstdint>

// A game's result is showing: ScreenMode 0 means the result screen, not the title.
extern bool ResultShowing;

void TitleState();
void TableState();
void ResultState();

// The stage a practice game started on, or -1 when the game is not a practice game: a practice
// ends when that stage does.
extern int16_t PracticeStage;
void PracticeState();
void EndPractice();
