// The window's three timers on the one thread. Deadlines are absolute, in ms of the
// backend's clock: a timer that comes late fires once and keeps its grid, never a burst.
// Timers due at the same moment fire in the order Timer1, Timer2, TimerDemo.
#pragma once
#include <cstdint>

struct Timer {
  const char* name;
  bool enabled = false;
  int interval = 0;  // ms
  int64_t due = 0;   // next firing, ms
  void (*handler)() = nullptr;
  uint64_t fired = 0;  // firings so far
};

extern Timer Timer1, Timer2, TimerDemo;

void TimerEnable(Timer& t, bool enabled);       // enabling a disabled timer starts its count afresh
void TimerSetInterval(Timer& t, int interval);  // a changed interval restarts a running count
// The earliest due timer (ties in the fixed order), or nullptr when none is enabled.
Timer* NextDueTimer();
// Fires t (its due time must have come) and moves its deadline on by whole intervals past now.
void FireTimer(Timer& t, int64_t now);
