// What each screen does when the machine finds a key in the log; shared by the screens only.
#pragma once

void TitleState();
void TableState();
void ResultState();
