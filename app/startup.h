// The program's start and its single way out.
#pragma once
#include <cstdint>
#include <string>
#include "platform/sys/exitstatus.h"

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
