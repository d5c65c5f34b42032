// The program's start and its single way out.
#pragma once
#include <cstdint>
#include <string>
#include "platform/sys/exitstatus.h"
#include "platform/sys/files.h"

struct Options {
  bool headless = false;
  bool seeded = false;
  uint64_t seed = 0;
  std::string script;  // headless: the script file, empty for standard input
  bool stats = false;
  std::string recordPath;  // --record
  std::string replayPath;  // --replay
  std::string dumpPath;    // --dump
  int scale = 0;           // the window's first size; 0: the settings decide
  bool fit = false;        // scale to fit, not by whole factors
  bool fullscreen = false;
  bool pauseOnFocusLoss = true;
};
extern Options Opts;

void Main();
// The lock of the score file's folder, taken once for the run: later calls give the first
// answer. The recorder asks before the run starts, so that a refusal is in the record.
LockResult TakeDataLock();
// A replay of a run that another copy refused: the lock answers HeldByAnother untouched.
void PretendAnotherCopy();
// The family start-up asks for; fontconfig may have only a stand-in for it.
constexpr const char* DisplayFont = "ＭＳ　Ｐゴシック";

[[noreturn]] void QuitGame();
// The X server is gone: the quit that follows (a close) ends with ExitDisplayLost and a line
// saying so. Nothing on the way out touches the window.
void NoteDisplayLost();
void ResizePause();

// Ends the process at once with a status.
[[noreturn]] void EndProcess(int status);
// Start-up failures: one line on standard error, then the end.
[[noreturn]] void Fail(ExitStatus status, const std::string& line);
