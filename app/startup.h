// The program's start, and the pause on a resize.
#pragma once
#include "platform/sys/sys.h"

// Opens the score file and its lock, the window and the media, then shows the title; a
// failure on the way ends the program with its status.
void Main();
// The lock of the score file's folder, taken once for the run: later calls give the first
// answer. The recorder asks before the run starts, so that a refusal is in the record.
LockResult TakeDataLock();
// A replay of a run that another copy refused: the lock answers HeldByAnother untouched.
void PretendAnotherCopy();

void ResizePause();
