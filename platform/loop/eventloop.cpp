// SDL events mapped onto the game's virtual keys and window events; the timers fire on
// absolute deadlines of a ns clock. Under X the thread sleeps once per deadline, in one poll
// of the display connection that ends at the deadline or at the first event; elsewhere it
// sleeps towards the deadline with the OS and finishes with a short spin.
// While the input dialog is open its events go to it, and the game's timers keep running.
#include <SDL.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include "platform/loop/loop.h"
#include "platform/loop/wait.h"
#ifdef __linux__
#include <poll.h>
#endif
#include "platform/audio/audio.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/inputbox.h"
#include "platform/input/input.h"
#include "platform/input/keytable.h"
#include "platform/input/pad.h"
#include "platform/sys/sched.h"
#include "platform/time/time.h"
#include "platform/video/present.h"
#include "platform/video/shell.h"
#include "platform/video/window.h"

namespace {
constexpr int64_t Ms = 1'000'000;  // ns

bool FromGameWindow(uint32_t windowId) {
  SDL_Window* w = GameWindow();
  return !w || windowId == SDL_GetWindowID(w);
}

void Answer(InputOutcome o, const EventHandlers& h) {
  if (o == InputOutcome::None) return;
  bool ok = o == InputOutcome::Ok;
  std::string text = ok ? InputBoxText() : std::string();
  if (h.answer) h.answer(ok, text);
  else if (ok) InputBoxAnswer(text);
  else InputBoxCancel();
}

void WindowEvent(const SDL_WindowEvent& w, const EventHandlers& h) {
  if (!FromGameWindow(w.windowID)) return;
  switch (w.event) {
    case SDL_WINDOWEVENT_MINIMIZED: h.minimize(); break;
    case SDL_WINDOWEVENT_RESTORED: h.restore(); break;
    case SDL_WINDOWEVENT_CLOSE: h.close(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      ReleaseAllKeys();
      if (h.focusLost) h.focusLost();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: WindowExposed(); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
      WindowExposed();
      h.idle();
      break;
    default: break;
  }
}

// The key each physical key gave at its press: its release lets go of that one, so that a binding
// changed while it is held (on the controls screen) leaves no key held.
constexpr int NotPressed = -2;
std::array<int, SDL_NUM_SCANCODES> GivenAtPress = [] {
  std::array<int, SDL_NUM_SCANCODES> a{};
  a.fill(NotPressed);
  return a;
}();

void KeyEvent(const SDL_KeyboardEvent& k, const EventHandlers& h) {
  if (ShellKey(k)) return;
  int vk = KeyRemapped(VirtualKeyFromSdl(k.keysym.scancode, k.keysym.sym));
  auto place = static_cast<size_t>(k.keysym.scancode);
  bool known = place < GivenAtPress.size();
  if (k.type == SDL_KEYUP) {
    if (known && GivenAtPress[place] != NotPressed)
      vk = std::exchange(GivenAtPress[place], NotPressed);
    if (vk >= 0) h.keyUp(vk);
    return;
  }
  if (known) GivenAtPress[place] = vk;
  if (vk >= 0) h.keyDown(vk, k.repeat != 0);
}

// A pad's presses while the input dialog is open are not the dialog's keys: they are dropped.
const EventHandlers* PadHandlers = nullptr;
void PadDown(int vk, bool repeat) {
  if (!InputBoxIsOpen()) PadHandlers->keyDown(vk, repeat);
}
void PadUp(int vk) { PadHandlers->keyUp(vk); }

void (*Pointer)(int, int, int) = nullptr;

void MouseEvent(const SDL_Event& e) {
  bool press = e.type == SDL_MOUSEBUTTONDOWN;
  uint32_t id = press ? e.button.windowID : e.motion.windowID;
  SDL_Window* w = GameWindow();
  if (!Pointer || !w || id != SDL_GetWindowID(w)) return;
  int width = 0, height = 0, x = 0, y = 0;
  SDL_GetWindowSize(w, &width, &height);
  int wx = press ? e.button.x : e.motion.x, wy = press ? e.button.y : e.motion.y;
  if (WindowPictureAt(wx, wy, width, height, x, y)) Pointer(x, y, press ? e.button.button : 0);
}

void Dispatch(const SDL_Event& e, const EventHandlers& h) {
  PadHandlers = &h;
  if (PadEvent(e, PadDown, PadUp)) return;
  if (InputBoxIsOpen()) {
    if (InputBoxOwnsEvent(e)) return Answer(InputBoxEvent(e), h);
    // The dialog answers on a release, which the game then hears too.
    if (e.type == SDL_KEYUP) Answer(InputBoxEvent(e), h);
  }
  switch (e.type) {
    case SDL_QUIT: h.close(); break;
    case SDL_WINDOWEVENT: WindowEvent(e.window, h); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyEvent(e.key, h); break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN: MouseEvent(e); break;
    default: break;
  }
}

// The OS wakes a sleeper some tens of microseconds late: the last stretch is spun.
constexpr int64_t SpinNs = 50'000;
// SDL waits for events in whole ms on a clock that can read a ms ahead, so it may overrun
// by two: it is asked to wake this much early, and the rest is one precise sleep, in which
// an event waits for the deadline (in play the keys are read at the tick anyway). A short
// sleep after a wake-up also comes back on time more often than one long sleep.
constexpr int64_t SdlMarginNs = 3 * Ms;

// An event taken while waiting, for the loop to handle first.
SDL_Event Held;
bool Holding = false;
// A wait ran to its deadline with nothing come on the display connection since SDL was last
// pumped: the loop takes what SDL's queue holds without pumping it once more for the tick.
bool JustPumped = false;

bool NextEvent(SDL_Event& e) {
  if (Holding) {
    e = Held;
    Holding = false;
    return true;
  }
  if (JustPumped) {
    JustPumped = false;
    return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }
  return SDL_PollEvent(&e) != 0;
}

void Spin(int64_t deadline) {
  while (NowNs() < deadline) {}
}

void (*WakeReport)(int64_t, int64_t) = nullptr;
}  // namespace

void SetWakeReport(void (*report)(int64_t deadlineNs, int64_t wokeNs)) { WakeReport = report; }

void SetPointerHandler(void (*pointer)(int x, int y, int button)) { Pointer = pointer; }

// The X connection's socket, when the game window is an X window (-1 otherwise): every
// event of the window and of the dialog arrives on it. At the end of the file.
static int DisplayFd();

namespace {
// A pad's events come from devices of their own, not over the display connection: while a
// pad is attached, a wait looks at them at least this often. (One plugged in is noticed at
// the next wake-up.)
constexpr int64_t PadLookNs = 8 * Ms;

bool PadAttached() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_NumJoysticks() > 0; }

bool TakeEvent() {
  SDL_PumpEvents();
  return Holding = SDL_PeepEvents(&Held, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

#ifdef __linux__
// Events already read from the socket are taken first: a poll would not see them. Then one
// sleep on the socket with a ns deadline; a wake-up that brought no event (a reply, a signal
// that made none) sleeps again towards the same deadline.
bool PollUntil(int fd, int64_t deadline) {
  const bool pads = PadAttached();
  for (;;) {
    if (TakeEvent()) return true;
    int64_t now = NowNs(), left = deadline - now;
    if (left <= 0) return false;
    if (pads) left = std::min(left, PadLookNs);
    timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd p{fd, POLLIN, 0};
    int r = ppoll(&p, fd >= 0 ? 1 : 0, &ts, nullptr);
    if (r < 0 && errno != EINTR) return false;
    // A connection that has failed stays readable: what is left is slept without it.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) fd = -1;
    // At the deadline, the socket silent since the pump above: the loop reads SDL's queue.
    if (r == 0 && !pads) {
      JustPumped = fd >= 0;
      return false;
    }
  }
}
#endif
}  // namespace

bool WaitForEventUntil(int64_t deadline) {
  if (Holding) return true;
#ifdef __linux__
  if (int fd = DisplayFd(); fd >= 0) {
    if (PollUntil(fd, deadline)) return true;
    if (WakeReport) WakeReport(deadline, NowNs());
    return false;
  }
#endif
  int64_t left = deadline - NowNs();
  while (left > SdlMarginNs + Ms) {
    if (SDL_WaitEventTimeout(&Held, static_cast<int>((left - SdlMarginNs) / Ms)))
      return Holding = true;
    left = deadline - NowNs();
  }
  if (left > SpinNs) std::this_thread::sleep_for(std::chrono::nanoseconds(left - SpinNs));
  Spin(deadline);
  if (WakeReport) WakeReport(deadline, NowNs());
  return false;
}

void DiscardEvents() {
  SDL_Event e;
  while (NextEvent(e)) {}
}

void RunWindowLoop(const EventHandlers& h) {
  AskForTightTimerSlack();
  AskForRealTime();
  AskForShortSlice();
  for (;;) {
    SDL_Event e;
    while (NextEvent(e)) Dispatch(e, h);
    AudioWatch();
    h.idle();
    int64_t now = NowMs();
    InputBoxRefresh(now);
    // Every timer that is due, in due order (a tick, then the combo display); events that
    // came meanwhile are taken when the loop goes to wait.
    Timer* t = NextDueTimer();
    for (; t && t->due <= now; t = NextDueTimer()) {
      h.timer(*t, now);
      now = NowMs();
    }
    int64_t deadline = t ? t->due : -1;
    int64_t blink = InputBoxNextBlink(now);
    if (blink >= 0 && (deadline < 0 || blink < deadline)) deadline = blink;
    WindowFlush();
    PadPollScript();
    if (deadline < 0) {
      if (SDL_WaitEvent(&e)) Dispatch(e, h);
      continue;
    }
    // The deadline is the first ns of its ms on the same clock as NowMs.
    WaitForEventUntil(deadline * Ms);
  }
}

// Last, because Xlib's macros (None, Status, ...) would clash with names above.
#include <SDL_syswm.h>

static int DisplayFd() {
#if defined(__linux__) && defined(SDL_VIDEO_DRIVER_X11)
  static SDL_Window* askedFor = nullptr;
  static int fd = -1;
  SDL_Window* w = GameWindow();
  if (w == askedFor) return fd;
  askedFor = w;
  fd = -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
    fd = ConnectionNumber(info.info.x11.display);
  return fd;
#else
  return -1;
#endif
}
