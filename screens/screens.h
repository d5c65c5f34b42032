// The flat screen machine: title, high-score table, play, result.
#pragma once

enum class Screen { Title, Table, Play, Result };
extern Screen CurrentScreen;

// Reacts to the newest logged key; called after every handled window or timer event.
void ScreensAfterEvent();
const char* ScreenName();

void ShowTitle();
void AttractTick();
void ShowHighScores();
void EndGame();
void ShowResult();
void EnterHighScore();
