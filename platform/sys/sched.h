// The window thread's standing with the OS scheduler: what it asks for, and what the statistics
// report. Where the OS has none of these, asking does nothing. (sys.h has a background
// thread's.)
#pragma once
#include <cstdint>

// The calling thread's scheduling as the OS keeps it: ordinary time-sharing (not a real-time,
// batch or idle class), its nice value and its slice (0 where the OS does not say).
struct ThreadScheduling {
  bool timeSharing = false;
  bool realTime = false;  // round-robin or first-in first-out
  int nice = 0;
  int64_t sliceNs = 0;
};
ThreadScheduling CurrentThreadScheduling();
// Asks for the short slice the window thread runs with, for the calling thread if it is
// time-sharing; its policy and nice value stay as they are.
void AskForShortSlice();
// Asks for the lowest real-time priority (round-robin) for the calling thread alone, allowed
// with CAP_SYS_NICE or an RLIMIT_RTPRIO of 1 or more; false when refused, and the thread runs on
// as it was. Threads it makes afterwards start as ordinary time-sharing ones.
bool AskForRealTime();
// Asks that the calling thread's sleeps end as close to their deadline as the OS can.
void AskForTightTimerSlack();
