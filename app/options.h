// What the command line asked for (app/cmdline.cpp fills it), read across the shell and the
// harness.
#pragma once
#include <cstdint>
#include <string>

struct Options {
  bool headless = false;
  bool seeded = false;
  uint64_t seed = 0;
  std::string script;  // headless: the script file, empty for standard input
  bool stats = false;
  std::string recordPath;  // --record
  std::string replayPath;  // --replay
  std::string dumpPath;    // --dump
  bool replays = false;    // --replays: the window opens on the kept games
  std::string exportPath;  // --export: the replay written as a video
  int fps = 0;             // --export's frames a second; 0: its own choice
  int scale = 0;           // the window's first size; 0: the settings decide
  bool fit = false;        // scale to fit, not by whole factors
  bool fullscreen = false;
  bool pauseOnFocusLoss = true;
  std::string practice;  // --practice: a practice game from the start, as PracticeText spells it
};
extern Options Opts;
