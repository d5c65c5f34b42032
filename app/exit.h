// The single way out: the quit, the failures, and the last words said on the way.
#pragma once
#include <cstdint>
#include <string>
#include "platform/sys/sys.h"

// Saves the table, stops the media and ends the process. The screens answer an open dialog
// first (ScreensAtQuit).
[[noreturn]] void QuitGame();
// The X server is gone: the quit that follows (a close) ends with ExitDisplayLost and a line
// saying so. Nothing on the way out touches the window.
void NoteDisplayLost();
// Ends the process at once with a status.
[[noreturn]] void EndProcess(int status);
// Failures: one line on standard error, then the end.
[[noreturn]] void Fail(ExitStatus status, const std::string& line);
// The last words of whatever runs the program (the record's end, the replay's verdict, the
// dump), given the clock's last reading and the status the program is ending with: the status
// to end with instead, or -1 to keep it.
void SetLastWords(int (*lastWords)(int64_t now, int exitStatus));
