// The backend's clock (real monotonic time in the window, virtual in the headless run) and the
// window's three timers on it.
#pragma once
#include <cstdint>

int64_t NowMs();
// The same clock in ns: ms n runs from NowNs n * 1'000'000 up to the next ms.
int64_t NowNs();
void SetVirtualClock(int64_t ms);  // headless only
bool Headless();                   // which backend runs
void SetHeadless(bool headless);

// The window's three timers on the one thread. Deadlines are absolute, in ms of the
// backend's clock: a timer that comes late fires once and keeps its grid, never a burst.
// Timers due at the same moment fire in the order Timer1, Timer2, TimerDemo.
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
// While held no timer is due; when the hold ends, every running timer's deadline moves on by
// the time it was held, so that the game goes on where it stood (the game's menu holds them).
void HoldTimers(bool held);
bool TimersHeld();
// Fires t (its due time must have come) and moves its deadline on by whole intervals past now.
void FireTimer(Timer& t, int64_t now);
