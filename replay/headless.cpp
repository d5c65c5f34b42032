// The headless run: Main on a virtual clock, driven by a script (its words and format in
// replay/words.h).
#include "replay/headless.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "app/events.h"
#include "app/exit.h"
#include "app/options.h"
#include "app/startup.h"
#include "game/practice.h"
#include "game/tick.h"
#include "platform/dialogs/dialog.h"
#include "platform/draw/draw.h"
#include "platform/input/input.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/inspect.h"
#include "replay/lines.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "sound/media.h"

namespace {
bool MusicEndPending = false;

void EndMusicInTick() {
  if (!MusicEndPending) return;
  MusicEndPending = false;
  MediaMusicEnded();
}

// The handlers the script's events go to: through the recorder when a record is being made.
const EventHandlers* H = &GameHandlers;
// Once the game runs, a signal ends it with a close; before, at once.
bool RunStarted = false;

// Ends the run when a signal came (NoteEndSignals): with a close once the game runs, as the
// window run takes SIGINT and SIGTERM, which a record notes as one.
void EndIfSignalled() {
  int signal = EndSignal();
  if (!signal) return;
  if (RunStarted) H->close();
  EndProcess(ExitSignalled + signal);  // nothing has run yet that could be saved or recorded
}

void Advance(int64_t target) {
  for (;;) {
    EndIfSignalled();
    Timer* t = NextDueTimer();
    if (!t || t->due > target) break;
    SetVirtualClock(t->due);
    H->timer(*t, t->due);
  }
  SetVirtualClock(target);
}

void AdvanceTicks(long long n) {
  uint64_t goal = Timer1.fired + static_cast<uint64_t>(n);
  while (Timer1.fired < goal && Timer1.enabled) {
    EndIfSignalled();
    Timer* t = NextDueTimer();
    SetVirtualClock(t->due);
    H->timer(*t, t->due);
  }
}

// Fires a timer the script names; status 1 when it is not running.
int FireNamed(Timer& t, const ScriptLine& l) {
  if (!t.enabled) {
    std::fprintf(stderr, "line %d: %s is not running\n", l.number, t.name);
    return ExitScriptFailed;
  }
  H->timer(t, NowMs());
  return -1;
}

int SetTo(const ScriptLine& l) {
  long long ms = std::atoll(l.argument.c_str());
  if (ms < NowMs()) {
    std::fprintf(stderr, "line %d: at %lld is earlier than the clock (%lld)\n", l.number, ms,
                 static_cast<long long>(NowMs()));
    return ExitMalformed;
  }
  SetVirtualClock(ms);
  return -1;
}

int FireCodes(const ScriptLine& l) {
  for (char code : l.argument)
    if (int status = FireNamed(*TimerFromCode(code), l); status >= 0) return status;
  return -1;
}

void Screenshot(const ScriptLine& l) {
  Surface client;
  ComposeClient(Main_p, client);
  if (!SaveBmp(client, l.argument))
    std::fprintf(stderr, "line %d: cannot write %s\n", l.number, l.argument.c_str());
}

int SetOrExpect(const ScriptLine& l) {
  const std::string& a = l.argument;
  size_t sp = a.find(' ');
  std::string name = a.substr(0, sp), value = a.substr(sp + 1);
  if (l.word == Word::Set) {
    if (WriteValue(name, value)) return -1;
    std::fprintf(stderr, "line %d: cannot set %s to '%s'\n", l.number, name.c_str(), value.c_str());
    return ExitMalformed;
  }
  std::string actual;
  if (!ReadValue(name, actual)) {
    std::fprintf(stderr, "line %d: unknown name %s\n", l.number, name.c_str());
    return ExitMalformed;
  }
  if (actual == value) return -1;
  std::fprintf(stderr, "line %d: expected %s to be '%s', it is '%s'\n", l.number, name.c_str(),
               value.c_str(), actual.c_str());
  return ExitScriptFailed;
}

int Practise(const ScriptLine& l) {
  PracticeChoice choice;
  std::string why;
  if (!ParsePracticeChoice(l.argument, choice, why)) {
    std::fprintf(stderr, "line %d: %s\n", l.number, why.c_str());
    return ExitMalformed;
  }
  RecordedPractice(choice);
  return -1;
}

// Runs one line: -1 to go on, otherwise the exit status.
int Run(const ScriptLine& l) {
  const std::string& a = l.argument;
  if (PlayEvent(l.word, a, *H)) return -1;
  switch (l.word) {
    case Word::Wait: Advance(NowMs() + std::atoll(a.c_str())); break;
    case Word::Ticks: AdvanceTicks(std::atoll(a.c_str())); break;
    case Word::At: return SetTo(l);
    case Word::Timer: return FireNamed(*TimerFromName(a), l);
    case Word::Timers: return FireCodes(l);
    case Word::Press:
      H->keyDown(VirtualKeyFromName(a), false);
      H->keyUp(VirtualKeyFromName(a));
      break;
    case Word::MusicEnd: MediaMusicEnded(); break;
    case Word::MusicEndInTick: MusicEndPending = true; break;
    case Word::Set:
    case Word::Expect: return SetOrExpect(l);
    case Word::Dump: std::printf("%s\n", DumpState().c_str()); break;
    case Word::Screenshot: Screenshot(l); break;
    case Word::Practice: return Practise(l);
    // Every word is named, and no default: a new row without its action stops the build.
    case Word::Down:
    case Word::Up:
    case Word::Repeat:
    case Word::ReleaseAll:
    case Word::Answer:
    case Word::Cancel:
    case Word::Minimize:
    case Word::Restore:
    case Word::FocusLost:
    case Word::Close: break;  // events, played above
    case Word::Seed: break;   // taken before the run
    case Word::Replay:
    case Word::ShipFire:
    case Word::AnotherCopy:
    case Word::ScoreFile:
    case Word::NoScoreFile:
    case Word::Parts:
    case Word::State:
    case Word::Summary:
    case Word::Start:
    case Word::MusicStopped:
    case Word::Check:
    case Word::End: break;  // only a record holds these, and a script is refused them
  }
  return -1;
}

// A plain script may not hold what only a record holds, nor, when it is recorded, set.
void RefuseMisplaced(const std::vector<ScriptLine>& lines) {
  for (const auto& l : lines) {
    std::string where = "malformed script, line " + std::to_string(l.number) + ": ";
    if (!InScript(l.word))
      Fail(ExitMalformed, where + l.command + " belongs in a record, whose first command is " +
                              NameOf(Word::Replay));
    if (l.word == Word::Set && Recording())
      Fail(ExitMalformed,
           where + "set changes the game from outside its events, so a recorded run cannot use it");
  }
}

}  // namespace

int RunHeadless() {
  NoteEndSignals();
  ReadInterrupted = EndIfSignalled;
  InputLines in;
  std::string text, why;
  if (!OpenInput(Opts.script, in, why)) Fail(ExitMalformed, "cannot read the script " + why);
  if (StartsRecord(in)) {
    if (Recording()) Fail(ExitMalformed, "a record cannot be recorded again; replay it instead");
    return ReplayHeadless(in);
  }
  if (!ReadRest(in, text, why)) Fail(ExitMalformed, "cannot read the script " + why);
  std::vector<ScriptLine> lines;
  std::string error;
  if (!ParseScript(text, lines, error)) Fail(ExitMalformed, "malformed script, " + error);
  RefuseMisplaced(lines);
  size_t first = 0;
  if (!lines.empty() && lines[0].word == Word::Seed) {
    Opts.seeded = true;
    Opts.seed = std::strtoull(lines[0].argument.c_str(), nullptr, 10);
    first = 1;
  }
  for (size_t i = first; i < lines.size(); ++i)
    if (lines[i].word == Word::Seed)
      Fail(ExitMalformed,
           "malformed script, line " + std::to_string(lines[i].number) + ": seed must come first");
  MidTickHook = EndMusicInTick;
  SetVirtualClock(0);
  H = &RecordedHandlers();
  EventsInit();
  RecordedStart();
  RunStarted = true;
  if (!Opts.practice.empty()) {
    PracticeChoice choice;
    std::string why;
    ParsePracticeChoice(Opts.practice, choice, why);  // read by the command line
    RecordedPractice(choice);
  }
  for (size_t i = first; i < lines.size(); ++i) {
    EndIfSignalled();
    int status = Run(lines[i]);
    if (status >= 0) return status;
  }
  return ExitOk;
}
