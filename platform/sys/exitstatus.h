// The program's exit statuses, one name each; the README's list follows this one.
#pragma once

// Plain (not scoped) so that a status passes where the process's int status is expected.
enum ExitStatus : int {
  ExitOk = 0,               // the program quit, or a headless script ended
  ExitScriptFailed = 1,     // a headless script's expect failed, or fired a timer not running
  ExitMalformed = 2,        // bad options, a malformed script or record, a record not written
  ExitReplayDiffers = 3,    // a replay met a check value that differs from its record
  ExitAlreadyRunning = 4,   // another copy holds the lock of the same table
  ExitNoWindow = 5,         // no video system, no display, or the window cannot be opened
  ExitSpriteSheet = 6,      // a sprite sheet is missing or cannot be used
  ExitNoFont = 7,           // no font that shows the program's Japanese texts
  ExitScoreUnreadable = 8,  // the score file cannot be read (after its message box)
  ExitScoreUnsavable = 9,   // the score file cannot be saved
  ExitDisplayLost = 10,     // the X server went away; the table was saved first
  ExitNoScoreFolder = 11,   // no folder for the score file, or its lock cannot be taken
  ExitSignalled = 128,      // plus the signal's number: a run ended by a signal
};
