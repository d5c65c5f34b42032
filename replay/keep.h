// Every game played in the window kept as a replay of that one game (replays/ in the data
// folder, storage/replays.h): written as the game goes under a temporary name, from the event
// that starts it to the end of its name entry, and renamed when it ends. The record's layout is
// in replay/record.cpp (format 2); the list of kept games is replay/kept.h.
#pragma once
#include <cstdint>
#include <string>
#include "platform/time/time.h"
#include "replay/words.h"
#include "replay/writer.h"

// Keeps the games played from now on in dataFolder's replays/, keep of them as the keeping
// rule counts (0: none). First turns the temporary files of processes now gone into unfinished
// replays and applies the rule. The window run calls it with the settings' count; the headless
// run only when a test asks for it (T5_KEEP_GAMES).
// (through RecordKeptGames, replay/record.h).
void KeepGames(const std::string& dataFolder, int keep);
bool KeepingGames();

// The recorder's taps (replay/record.cpp) around every event: before it (with the line it
// writes), and after it.
void KeepBeforeEvent(Word word, const std::string& argument);
void KeepBeforeTimer(const Timer& t);
void KeepAfterEvent();
void KeepPoll(bool stopped);
// The game's writer while a game is being kept, else null.
RecordWriter* KeptGameWriter();
// At exit: a game under way is closed as the program left it, whole.
void KeepEnd(int64_t now);
