// SDL events mapped onto the game's virtual keys and window events; the timers fire on
// absolute deadlines of a ns clock. Under X the thread sleeps once per deadline, in one poll
// of the display connection that ends at the deadline or at the first event; elsewhere it
// sleeps towards the deadline with the OS and finishes with a short spin.
// While the input dialog is open its events go to it, and the game's timers keep running.
#include "platform/loop/eventloop.h"
#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#ifdef __linux__
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/inputbox.h"
#include "platform/input/keys.h"
#include "platform/input/pad.h"
#include "platform/sys/clock.h"
#include "platform/video/present.h"
#include "platform/video/shell.h"
#include "platform/video/window.h"

namespace {
bool ShowsNothing(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Came up on a driver that shows nothing, which the user did not ask for by name.
bool StandIn() {
  const char* current = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return current && ShowsNothing(current) && !(asked && *asked);
}

// What the libraries print to standard error while `run` runs (the display libraries tell
// of each display they cannot reach), held back and returned.
template <class Run>
std::string HoldStderr(Run run) {
  std::fflush(stderr);
  std::FILE* held = std::tmpfile();
  int saved = held ? dup(2) : -1;
  if (saved < 0) {
    if (held) std::fclose(held);
    run();
    return "";
  }
  dup2(fileno(held), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(held);
  for (int c; (c = std::fgetc(held)) != EOF;) text += static_cast<char>(c);
  std::fclose(held);
  return text;
}
}  // namespace

bool VideoInit() {
  // The window system's own framebuffer: otherwise SDL may put a GL renderer behind a window
  // surface, recreating the window (and losing what the dialog's window was told it is).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool up = false;
  std::string said =
      HoldStderr([&] { up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; });
  // Without a display, VideoShowsWindows says so in one line instead.
  if (!up || !StandIn()) std::fputs(said.c_str(), stderr);
  if (!up) return false;
  // SDL starts with text input on; only the input dialog wants it (and an input method).
  SDL_StopTextInput();
  if (!PadInit()) return true;  // no pads, but the window works
  if (const char* path = SDL_getenv("T5_SCRIPTED_PAD"); path && *path) {
    std::string error;
    if (!PadAttachScripted(path, error))
      std::fprintf(stderr, "type5806: no scripted pad: %s\n", error.c_str());
  }
  return true;
}

bool VideoShowsWindows(std::string& why) {
  if (!StandIn()) return true;
  // Each driver that would show a window, tried again for what it says.
  std::string current = SDL_GetCurrentVideoDriver();
  SDL_VideoQuit();
  why.clear();
  HoldStderr([&] {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* name = SDL_GetVideoDriver(i);
      if (ShowsNothing(name)) continue;
      if (SDL_VideoInit(name) == 0) {
        SDL_VideoQuit();
        continue;
      }
      why += std::string(why.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
  });
  SDL_VideoInit(current.c_str());
  return false;
}

namespace {
constexpr int64_t Ms = 1'000'000;  // ns

// Keys named by their place on the keyboard: the numeric pad gives its own codes whatever
// Num Lock says, as the ship's steering expects.
struct ScancodeKey {
  int scancode;
  int vk;
};
// clang-format off
constexpr ScancodeKey ByPlace[] = {
  {SDL_SCANCODE_KP_0, 96},        {SDL_SCANCODE_KP_1, 97},       {SDL_SCANCODE_KP_2, VK_NUMPAD2},
  {SDL_SCANCODE_KP_3, 99},        {SDL_SCANCODE_KP_4, VK_NUMPAD4}, {SDL_SCANCODE_KP_5, 101},
  {SDL_SCANCODE_KP_6, VK_NUMPAD6}, {SDL_SCANCODE_KP_7, 103},      {SDL_SCANCODE_KP_8, VK_NUMPAD8},
  {SDL_SCANCODE_KP_9, 105},       {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
  {SDL_SCANCODE_KP_MINUS, 109},   {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
  {SDL_SCANCODE_KP_ENTER, VK_RETURN},
};
// clang-format on

struct KeycodeKey {
  int keycode;
  int vk;
};
// clang-format off
constexpr KeycodeKey ByName[] = {
  {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN},
  {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},   {SDLK_LCTRL, VK_CONTROL},
  {SDLK_RCTRL, VK_CONTROL},   {SDLK_LALT, VK_MENU},      {SDLK_RALT, VK_MENU},
  {SDLK_PAUSE, 19},           {SDLK_CAPSLOCK, 20},       {SDLK_ESCAPE, VK_ESCAPE},
  {SDLK_SPACE, VK_SPACE},     {SDLK_PAGEUP, 33},         {SDLK_PAGEDOWN, 34},
  {SDLK_END, 35},             {SDLK_HOME, 36},           {SDLK_LEFT, VK_LEFT},
  {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},    {SDLK_DOWN, VK_DOWN},
  {SDLK_PRINTSCREEN, 44},     {SDLK_INSERT, 45},         {SDLK_DELETE, 46},
  {SDLK_LGUI, 91},            {SDLK_RGUI, 92},           {SDLK_APPLICATION, 93},
  {SDLK_NUMLOCKCLEAR, 144},   {SDLK_SCROLLLOCK, 145},
};
// clang-format on
}  // namespace

int VirtualKeyFromSdl(int scancode, int keycode) {
  for (const auto& k : ByPlace)
    if (k.scancode == scancode) return k.vk;
  for (const auto& k : ByName)
    if (k.keycode == keycode) return k.vk;
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + (keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return VK_F12 + 1 + (keycode - SDLK_F13);
  // Letters by the layout's letter; digits of the main row.
  if (keycode >= 'a' && keycode <= 'z') return std::toupper(keycode);
  if (keycode >= '0' && keycode <= '9') return keycode;
  // A layout whose keys give no Latin letter or digit still has the physical keys.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  return -1;
}

namespace {
// The key that closed the dialog: its auto-repeat must not reach the game as new presses.
int ClosingScancode = -1;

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

void ToDialog(const SDL_Event& e, const EventHandlers& h) {
  InputOutcome o = InputBoxEvent(e);
  if (o != InputOutcome::None && e.type == SDL_KEYDOWN) ClosingScancode = e.key.keysym.scancode;
  Answer(o, h);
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

void KeyEvent(const SDL_KeyboardEvent& k, const EventHandlers& h) {
  if (ShellKey(k)) return;
  int vk = KeyRemapped(VirtualKeyFromSdl(k.keysym.scancode, k.keysym.sym));
  if (k.type == SDL_KEYUP) {
    if (k.keysym.scancode == ClosingScancode) ClosingScancode = -1;
    if (vk >= 0) h.keyUp(vk);
    return;
  }
  if (k.repeat && k.keysym.scancode == ClosingScancode) return;
  if (vk >= 0) h.keyDown(vk, k.repeat != 0);
}

// A pad's presses while the input dialog is open are not the dialog's keys: they are dropped.
const EventHandlers* PadHandlers = nullptr;
void PadDown(int vk, bool repeat) {
  if (!InputBoxIsOpen()) PadHandlers->keyDown(vk, repeat);
}
void PadUp(int vk) { PadHandlers->keyUp(vk); }

void Dispatch(const SDL_Event& e, const EventHandlers& h) {
  PadHandlers = &h;
  if (PadEvent(e, PadDown, PadUp)) return;
  if (InputBoxIsOpen()) {
    if (InputBoxOwnsEvent(e)) return ToDialog(e, h);
    if (e.type == SDL_KEYUP) InputBoxEvent(e);  // the game hears the release too
  }
  switch (e.type) {
    case SDL_QUIT: h.close(); break;
    case SDL_WINDOWEVENT: WindowEvent(e.window, h); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyEvent(e.key, h); break;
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

#ifdef __linux__
// The kernel's sched_attr, first version (its own header clashes with the C library's).
struct SchedAttr {
  uint32_t size, policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime, deadline, period;
};

// A woken thread may wait behind the task running on its CPU until that task's slice ends,
// about 3 ms by default: a tick that late. One that asks for a shorter slice (its work takes
// a fraction of a ms) takes the CPU at once. Kernels before 6.12 ignore the request.
constexpr uint64_t SliceNs = 500'000;

bool ReadSched(SchedAttr& a) { return syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0; }
#endif
}  // namespace

void AskForShortSlice() {
#ifdef __linux__
  SchedAttr a{};
  if (!ReadSched(a) || a.policy != SCHED_OTHER) return;
  a.size = sizeof a;  // policy and nice as they are: a nice value set to 0 may be refused
  a.runtime = SliceNs;
  syscall(SYS_sched_setattr, 0, &a, 0);
#endif
}

bool AskForRealTime() {
#ifdef __linux__
  // The lowest real-time priority: a woken tick takes its CPU from any time-sharing task at
  // once. A better nice value counts only against the tasks of the thread's own session or
  // cgroup, and measured no better. Threads made later by this one start time-sharing.
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_RR);
  return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
#else
  return false;
#endif
}

ThreadScheduling CurrentThreadScheduling() {
#ifdef __linux__
  SchedAttr a{};
  if (ReadSched(a))
    return {a.policy == SCHED_OTHER, a.policy == SCHED_RR || a.policy == SCHED_FIFO, a.nice,
            static_cast<int64_t>(a.runtime)};
#endif
  return {};
}

void SetWakeReport(void (*report)(int64_t deadlineNs, int64_t wokeNs)) { WakeReport = report; }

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
#ifdef __linux__
  // Linux lets a sleep overrun by up to 50 us by default; a tick wants its deadline. This
  // thread only.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  AskForRealTime();
  AskForShortSlice();
  for (;;) {
    WindowBeforeDrawing();
    SDL_Event e;
    while (NextEvent(e)) Dispatch(e, h);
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
      if (SDL_WaitEvent(&e)) {
        WindowBeforeDrawing();
        Dispatch(e, h);
      }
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
