// The window's event loop: SDL events and the timers' deadlines on the one thread.
#pragma once
#include <cstdint>
#include <string>
#include "platform/timers.h"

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
};

bool VideoInit();
// Sleeps until deadlineNs on the NowNs clock, as the window loop does, unless an event comes
// first (true: the loop handles it next).
bool WaitForEventUntil(int64_t deadlineNs);
// Drops every event waiting, for a caller with no handlers (the benchmark).
void DiscardEvents();
// Runs until a handler ends the process.
[[noreturn]] void RunWindowLoop(const EventHandlers& h);
// The virtual-key code of an SDL key event (scancode and keycode packed by the caller), or -1.
int VirtualKeyFromSdl(int scancode, int keycode);
