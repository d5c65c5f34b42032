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

// The video system and the pads; with T5_SCRIPTED_PAD=FILE in the environment a scripted
// pad is plugged in (for tests).
bool VideoInit();
// False, with SDL's reasons, when the video system came up on a driver that shows nothing
// (SDL's offscreen or dummy one) only because no display could be reached; a driver named in
// SDL_VIDEODRIVER is the user's choice and is kept.
bool VideoShowsWindows(std::string& why);
// Sleeps until deadlineNs on the NowNs clock, as the window loop does, unless an event comes
// first (true: the loop handles it next).
bool WaitForEventUntil(int64_t deadlineNs);
// Called, when set, each time such a wait ran to its deadline: with the deadline and the moment
// the thread was back (NowNs), the OS's share of a late tick.
void SetWakeReport(void (*report)(int64_t deadlineNs, int64_t wokeNs));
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
// Drops every event waiting, for a caller with no handlers (the benchmark).
void DiscardEvents();
// Runs until a handler ends the process.
[[noreturn]] void RunWindowLoop(const EventHandlers& h);
// The virtual-key code of an SDL key event (scancode and keycode packed by the caller), or -1.
int VirtualKeyFromSdl(int scancode, int keycode);
