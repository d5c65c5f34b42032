// Playing a record back (--replay FILE): headless as fast as it goes, or in the window at its
// recorded pace, comparing every check value. The record, not the clock, decides which timer
// fires when, and what the music player answers. The format is documented in replay/record.cpp.
#pragma once
#include <cstdint>
#include <string>
#include "replay/lines.h"

// Reads a record without playing it: true when it loads, else false with the line it trips
// on and why, as a replay of it would end with ExitMalformed.
bool LoadRecordOnly(const std::string& text, int& line, std::string& why);
bool Replaying();
// Verifies the record as it is read and returns the exit status; on success prints one line
// with the ticks and the final score. A malformed line ends the replay when it is reached,
// with ExitMalformed, after the steps before it have run.
int ReplayHeadless(InputLines& in);
// When set, runs before each step of a headless replay with the step's clock: the export draws
// the moments that pass before it.
extern void (*ReplayStepSeam)(int64_t clock);
// Plays the record in the window with the watching keys (replay/watch.cpp).
[[noreturn]] void ReplayWindow(InputLines& in);
// When the program quits inside a replayed event: the record's closing lines. Returns the
// exit status the replay ends with, or -1 when it has nothing to add.
int ReplayAtExit();
// Removes the replay's private program folder.
void ReplayCleanUp();
