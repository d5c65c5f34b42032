// What each menu screen does with the newest key in the log, called after every event; shared
// by the screens only.
#pragma once

void TitleState();
void TableState();
void ResultState();
