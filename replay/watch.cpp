// Watching a record in the window: at its recorded pace or another, paused, a tick at a time,
// and anywhere in it by the timeline's snapshots. The keys work the watcher only: the rules get
// nothing but the record's own events. Each change is also one line on standard output, which
// tests wait on.
#include <algorithm>
#include <cstdio>
#include <string>
#include "app/events.h"
#include "app/exit.h"
#include "app/options.h"
#include "game/random.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/audio/audio.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/loop/loop.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/kept.h"
#include "replay/replay.h"
#include "replay/snapshot.h"
#include "replay/timeline.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "storage/folders.h"

namespace {
constexpr int VK_END = 35, VK_HOME = 36;

// The speeds, slowest first; a zero rate is as fast as the machine goes.
struct Rate {
  int times4;  // the record's ms per real ms, times four
  const char* name;
};
// clang-format off
constexpr Rate Rates[] = {
    {1, "1/4x"}, {2, "1/2x"}, {4, "1x"}, {8, "2x"}, {16, "4x"}, {32, "8x"}, {0, "max"},
};
// clang-format on
constexpr int Normal = 2;
constexpr int RateCount = static_cast<int>(std::size(Rates));
constexpr int64_t SeekMs = 5000;
constexpr int64_t BarShownMs = 2000;  // over the picture, after a control key
constexpr int64_t FlatOutMs = 15;     // as fast as it goes: steps run this long, then a picture
constexpr int64_t RestMs = 100;       // paused: how often the bar is looked at
constexpr int64_t EndShownMs = 2000;  // watched from the game: the last picture, then back

int RateAt = Normal;
bool Still = false;
int64_t FromReal = 0, FromAt = 0;  // the moment the pace counts from, real and in the record
int64_t LastControl = -BarShownMs;
int ControlsHeld = 0;

// Watching from inside the game: the game behind the menu, put aside whole while a kept game
// plays in its place, with what the replay sets for itself around the rules.
struct PutAside {
  Snapshot state;
  Options opts;
  std::string folder;
  bool shipFire = false;
  bool (*poll)(bool) = nullptr;
};
bool Inside = false;
PutAside Behind;
void (*Ended)(bool closing) = nullptr;
int64_t AtEndSince = -1;  // when the playback came to its end, or -1
bool LostFocus = false;   // every key was let go meanwhile: none is held when the game is back

bool Stopped() { return TimelineStopStatus() >= 0; }

// Where the pace has got to now: the record's time.
int64_t PaceAt(int64_t now) {
  if (Still || Rates[RateAt].times4 == 0) return TimelineAt();
  return FromAt + (now - FromReal) * Rates[RateAt].times4 / 4;
}

void Anchor(int64_t now, int64_t at) {
  FromReal = now;
  FromAt = at;
}

std::string Clock(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%d:%02d.%d", static_cast<int>(ms / 60000),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 100 % 10));
  return b;
}

std::string State() {
  if (TimelineStopStatus() > 0) return "stopped";
  if (Stopped()) return "at the end";
  return Still ? "paused" : "playing";
}

void ShowBar(int64_t now) {
  // The tick only while it holds still: playing, the bar changes with the tenths of a second.
  std::string text = State() + " " + Rates[RateAt].name + "  " + Clock(TimelineAt()) + " / " +
                     Clock(TimelineLength());
  if (Still || Stopped()) text += "  tick " + std::to_string(Timer1.fired);
  if (TimelineStopStatus() > 0) text += "  " + TimelineStopWhy();
  int64_t length = std::max<int64_t>(TimelineLength(), 1);
  bool over = ControlsHeld > 0 || now - LastControl < BarShownMs || TimelineStopStatus() > 0;
  WindowSetBar(text, static_cast<int>(TimelineAt() * 1000 / length), over);
}

// The line a test waits on, after each control and where the playback stops.
void Report() {
  std::printf("watch: %s %s at %lld ms, tick %llu\n", State().c_str(), Rates[RateAt].name,
              static_cast<long long>(TimelineAt()), static_cast<unsigned long long>(Timer1.fired));
  std::fflush(stdout);
}

// The game put back as it stood, its timers held again as the menu holds them, and the screen
// told; closing when the window's close ended the watching.
void EndInside(bool closing) {
  AudioHold(true);  // the menu's hold again, over the held game's sound as it is put back
  TimelineUnpark();
  if (InputBoxIsOpen()) InputBoxCancel();  // the watched game's name entry: its box goes too
  TimelineClose();
  Opts = Behind.opts;
  FolderOption = Behind.folder;
  ShipFireEnabled = Behind.shipFire;
  MusicPollSeam = Behind.poll;
  WindowSetBar("", 0, false);
  RestoreSnapshot(Behind.state, NowMs());
  if (LostFocus) ReleaseAllKeys();
  HoldTimers(true);
  Behind = PutAside{};
  Inside = false;
  std::printf("watch: left, the game put back at tick %llu\n",
              static_cast<unsigned long long>(Timer1.fired));
  std::fflush(stdout);
  WindowPresent(Main_p);
  if (Ended) Ended(closing);
}

void Leave() {
  if (Inside) return EndInside(false);
  TimelineLeave();
  std::fprintf(stderr, "type5806: replay left at tick %llu\n",
               static_cast<unsigned long long>(Timer1.fired));
  EndProcess(TimelineStopStatus() > 0 ? TimelineStopStatus() : ExitOk);
}

void Seek(int64_t at, int64_t now) {
  TimelineSeek(at);
  Anchor(now, TimelineAt());
}

bool IsControl(int vk) {
  return vk == VK_SPACE || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN ||
         vk == VK_HOME || vk == VK_END || (vk >= '1' && vk < '1' + RateCount);
}

void SetRate(int rate, int64_t now) {
  Anchor(now, PaceAt(now));
  RateAt = std::clamp(rate, 0, RateCount - 1);
}

// The keys do what the watcher does and nothing else: none reaches the rules.
void Control(int vk, int64_t now) {
  const int64_t at = TimelineAt();
  switch (vk) {
    case VK_SPACE:
      Still = !Still;
      Anchor(now, at);
      break;
    case VK_RIGHT:
      if (Still) TimelineRunTick();
      else Seek(at + SeekMs, now);
      break;
    case VK_LEFT: Seek(at - SeekMs, now); break;
    case VK_UP: SetRate(RateAt + 1, now); break;
    case VK_DOWN: SetRate(RateAt - 1, now); break;
    case VK_HOME: Seek(0, now); break;
    case VK_END: Seek(TimelineLength(), now); break;
    default: SetRate(vk - '1', now); break;
  }
}

void Park(int64_t now) {
  int64_t wake = now + RestMs;
  int64_t next = TimelineNextAt();
  if (!Still && next >= 0) {
    const int times4 = Rates[RateAt].times4;
    wake = times4 == 0 ? now + 1 : FromReal + (next - FromAt) * 4 / times4;
    if (ControlsHeld == 0 && now - LastControl < BarShownMs)
      wake = std::min(wake, LastControl + BarShownMs);
    wake = std::clamp(wake, now + 1, now + RestMs);
  }
  TimelinePark(wake);
}

void Settle(int64_t now) {
  PresentOnIdle();
  ShowBar(now);
  Park(now);
}

void KeyDown(int vk, bool repeat) {
  if (vk == VK_ESCAPE || (Inside && vk == VK_C && !repeat)) return Leave();  // C: the pad's B
  if (!IsControl(vk)) return;
  int64_t now = NowMs();
  TimelineUnpark();
  if (!repeat) ++ControlsHeld;
  LastControl = now;
  bool wasStopped = Stopped();
  Control(vk, now);
  Report();
  if (!wasStopped && Stopped()) Still = true;
  Settle(now);
}

void KeyUp(int vk) {
  if (!IsControl(vk) || ControlsHeld == 0) return;
  --ControlsHeld;
  LastControl = NowMs();
}

void Pace(Timer&, int64_t now) {
  TimelineUnpark();
  bool wasStopped = Stopped();
  if (!Still && !Stopped()) {
    if (Rates[RateAt].times4 == 0) {
      for (int64_t until = NowMs() + FlatOutMs; NowMs() < until && !Stopped();) TimelineRunTick();
    } else {
      TimelineRunTo(PaceAt(now));
    }
  }
  if (!wasStopped && Stopped()) {
    Still = true;
    Report();
  }
  // From the game, a game played to its end shows its last picture a moment, then the list.
  if (Inside && TimelineStopStatus() == 0) {
    if (AtEndSince < 0) AtEndSince = now;
    if (now - AtEndSince >= EndShownMs) return EndInside(false);
  } else {
    AtEndSince = -1;
  }
  Settle(now);
}

void Ignore() {}

// The window let go of every key as it lost the focus: no control key is held any more.
void FocusLost() {
  ControlsHeld = 0;
  LostFocus = Inside;
}
void IgnoreAnswer(bool, const std::string&) {}

void Close() {
  if (Inside) return EndInside(true);
  Leave();
}

const EventHandlers Watching = {KeyDown, KeyUp,         Ignore,       Ignore,   Close,
                                Pace,    PresentOnIdle, IgnoreAnswer, FocusLost};

// The program's start without what is up already (the window, the media, the font, the lock
// and the files): the state a kept game's start lines are put over. The score file's folder is
// the replay's own, as under --replay.
void StartInside() {
  AppPath = DataFolder() + "/";
  for (auto& k : KeyLog) k = 0;
  OpenMusic("op");
  Randomize(Opts.seed);
  ResetGame();
  TimerSetInterval(TimerDemo, 100);
  TimerEnable(TimerDemo, true);
  ShowTitle();
  AfterEvent();
}

void Begin(int64_t now) {
  RateAt = Normal;
  Still = false;
  LastControl = -BarShownMs;
  ControlsHeld = 0;
  AtEndSince = -1;
  LostFocus = false;
  Anchor(now, 0);
  Report();
  Settle(now);
}
}  // namespace

bool WatchKeptGameHere(const KeptGame& g, void (*ended)(bool closing), std::string& why) {
  if (Inside) {
    why = "a game is being watched already";
    return false;
  }
  if (!CanSnapshot()) {
    why = "the game cannot be put aside while its box is open";
    return false;
  }
  InputLines in;
  if (!OpenInput(g.path, in, why)) return false;
  // The menu held the timers: they run for the watching, and the game's are kept on the clock
  // of this moment, to be put back on the clock of the moment it ends.
  HoldTimers(false);
  Behind.state = TakeSnapshot(NowMs());
  Behind.opts = Opts;
  Behind.folder = FolderOption;
  Behind.shipFire = ShipFireEnabled;
  Behind.poll = MusicPollSeam;
  // The kept game starts as a program does, with no key held or pressed since its last poll
  // (the game's keys are its own)...
  ReleaseAllKeys();
  for (int vk = 0; vk < 256; ++vk) GetAsyncKeyState(vk);
  // And with no timer running: a game in play before its start is not one that ended there.
  for (Timer* t : {&Timer1, &Timer2, &TimerDemo}) t->enabled = false;
  Inside = true;
  Ended = nullptr;
  if (TimelineOpen(in, true, StartInside) >= 0) {
    why = TimelineStopWhy().empty() ? "it does not play as a record" : TimelineStopWhy();
    EndInside(false);
    return false;
  }
  Ended = ended;
  // The kept game is heard as it was played: the menu's hold on the sound is lifted for it.
  AudioHold(false);
  Begin(NowMs());
  return true;
}

const EventHandlers& WatchingHere() { return Watching; }

void ReplayWindow(InputLines& in) {
  if (int status = TimelineOpen(in, true); status >= 0) EndProcess(status);
  int64_t now = NowMs();
  Anchor(now, 0);
  Report();
  Settle(now);
  RunWindowLoop(Watching);
}
