// Recording a run (--record FILE): every outside event in the order the program dispatched
// it, written as a script the headless run and the replay read. The layout is documented in
// replay/record.cpp.
#pragma once
#include <cstdint>
#include <string>
#include "game/practice.h"
#include "platform/loop/loop.h"
#include "platform/time/time.h"
#include "replay/recordtext.h"

// Opens the record for writing; false with a reason.
bool RecordOpen(const std::string& path, std::string& why);
bool Recording();

// The game's handlers as the event sources call them: while a record is open, each event
// writes its line before it runs and its check values after.
const EventHandlers& RecordedHandlers();
// StartProgram; while a record is open, its set-up lines come before it (the seed fixed when
// none was given) and its first check value after.
void RecordedStart();
// OnPractice (app/events.h): an event of its own, written as a practice line while a record
// is open or a game is kept.
void RecordedPractice(const PracticeChoice& choice);
// At exit: the final clock (now), the final check value and the end line. False, with the
// reason, when any line of the record could not be written.
bool RecordEnd(int64_t now, std::string& why);

// Keeps the games played from now on (replay/keep.h), each event tapped and each music poll
// noted for them too.
void RecordKeptGames(const std::string& dataFolder, int keep);
