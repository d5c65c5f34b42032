// How late the OS hands the window thread back at a tick's deadline, for --stats: the part of
// a late tick that is the OS's, where the rest is the loop's own work between waking and the
// tick.
#pragma once
#include <cstdint>

// A tick due at dueNs has started: keeps how late the loop's wait for it ended, when the last
// wait was for it. The first call starts listening to the waits, so the first tick misses its
// wait.
void WakeUpsNoteTick(int64_t dueNs);
// "stats: woke for a tick's deadline ..." with the window thread's scheduling, on standard
// error.
void PrintWakeUps();
