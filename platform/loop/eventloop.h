// The window's event loop: SDL events and the timers' deadlines on the one thread.
#pragma once
#include <cstdint>
#include <string>
#include "platform/sys/timers.h"

struct EventHandlers {
  void (*keyDown)(int vk, bool repeat);
  void (*keyUp)(int vk);
  void (*minimize)();
  void (*restore)();
  void (*close)();
  void (*timer)(Timer& t, int64_t now);
  void (*idle)();  // after a batch of events, before sleeping
  // The player closed the input dialog: OK with its text, or Cancel. The handler closes it
  // (InputBoxAnswer or InputBoxCancel), so that a recording sees the answer and a replay can
  // keep the player's own answer out.
  void (*answer)(bool ok, const std::string& text);
  void (*focusLost)();  // after every held key was let go; may be unset
};

// Sleeps until deadlineNs on the NowNs clock, as the window loop does, unless an event comes
// first (true: the loop handles it next).
bool WaitForEventUntil(int64_t deadlineNs);
// Called, when set, each time such a wait ran to its deadline: with the deadline and the moment
// the thread was back (NowNs), the OS's share of a late tick.
void SetWakeReport(void (*report)(int64_t deadlineNs, int64_t wokeNs));
// Drops every event waiting, for a caller with no handlers (the benchmark).
void DiscardEvents();
// Runs until a handler ends the process.
[[noreturn]] void RunWindowLoop(const EventHandlers& h);
