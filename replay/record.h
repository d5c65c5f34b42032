// Recording a run (--record FILE): every outside event in the order the program dispatched
// it, written as a script the headless run and the replay read. The layout is documented in
// replay/record.cpp.
#pragma once
#include <cstdint>
#include <string>
#include "platform/loop/loop.h"
#include "platform/time/time.h"

constexpr int RecordFormat = 1;

// Opens the record for writing; false with a reason.
bool RecordOpen(const std::string& path, std::string& why);
bool Recording();

// The game's handlers as the event sources call them: while a record is open, each event
// writes its line before it runs and its check values after.
const EventHandlers& RecordedHandlers();
// StartProgram; while a record is open, its set-up lines come before it (the seed fixed when
// none was given) and its first check value after.
void RecordedStart();
// At exit: the final clock (now), the final check value and the end line. False, with the
// reason, when any line of the record could not be written.
bool RecordEnd(int64_t now, std::string& why);

// The check line's tick, hash and digest for the state as it is now.
std::string CheckLine();
// One letter per timer in a run of firings: 1, 2, D.
char TimerCode(const Timer& t);
Timer* TimerFromCode(char code);
Timer* TimerFromName(const std::string& name);
// Text on one line: backslash, CR, LF, tab and other control bytes escaped.
std::string EscapeText(const std::string& text);
// False when an escape is malformed.
bool UnescapeText(const std::string& escaped, std::string& text);
