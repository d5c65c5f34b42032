// The window's event loop: SDL events and the timers' deadlines on the one thread.
#pragma once
#include <cstdint>
#include <string>
#include "platform/time/time.h"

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

// The mouse over the game's picture, in its 384 x 250 pixels: moved (button 0) or a button
// pressed (1 the left, 3 the right). The game never reads the mouse: unset, the loop drops it.
void SetPointerHandler(void (*pointer)(int x, int y, int button));

// Called, when set, each time the loop's wait ran to its deadline: with the deadline and the
// moment the thread was back (NowNs), the OS's share of a late tick.
void SetWakeReport(void (*report)(int64_t deadlineNs, int64_t wokeNs));
// How late the OS hands the window thread back at a tick's deadline, for --stats: the part of
// a late tick that is the OS's, where the rest is the loop's own work between waking and the
// tick. A tick due at dueNs has started: keeps how late the loop's wait for it ended, when the last
// wait was for it. The first call starts listening to the waits, so the first tick misses its
// wait.
void WakeUpsNoteTick(int64_t dueNs);
// "stats: woke for a tick's deadline ..." with the window thread's scheduling, on standard
// error.
void PrintWakeUps();

// Runs until a handler ends the process.
[[noreturn]] void RunWindowLoop(const EventHandlers& h);
