// What each menu screen does with the newest key in the log, called after every event; shared
// by the screens only.
#pragma once

// A game's result is showing: ScreenMode 0 means the result screen, not the title.
extern bool ResultShowing;

void TitleState();
void TableState();
void ResultState();
