// The replay: reads a record (format in replay/record.cpp), runs it in a private copy of the
// program folder so that the player's own score file is neither read nor written, and stops
// at the first check value that differs.
#include "replay/replay.h"
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>
#include "app/events.h"
#include "app/exit.h"
#include "app/options.h"
#include "app/startup.h"
#include "game/practice.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/input/input.h"
#include "platform/loop/loop.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/inspect.h"
#include "replay/lines.h"
#include "replay/recordtext.h"
#include "replay/snapshot.h"
#include "replay/timeline.h"
#include "replay/words.h"
#include "screens/screens.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "storage/scorefile.h"

namespace fs = std::filesystem;

namespace {
enum class StepKind { Start, Event, Timer, Check, Summary, End };

struct Step {
  StepKind kind = StepKind::Event;
  int line = 0;
  int64_t clock = 0;
  Word word = Word::End;  // an event
  std::string argument;
  Timer* timer = nullptr;       // a timer firing
  std::vector<int> stopped;     // the music polls of this step that read stopped, ascending
  int stoppedLine = 0;          // the line of the last of them
  uint64_t tick = 0, hash = 0;  // a check value
  std::string digest;
};

struct LoadError {
  int line;
  std::string why;
};

enum class Got { Line, Over, Malformed };

// A line read before its turn: a run of timer firings spreads to the clock of the next at
// line, and an event takes the music-stopped lines after it. A malformed line waits here
// until the replay reaches it.
struct Ahead {
  ScriptLine line;
  size_t bytes = 0;
  bool malformed = false;
  std::string why;
};

// Past this much read ahead, the line that passes it is malformed: only a run of firings
// with no at line after it for megabytes (four thousand runs at one clock) comes near it.
constexpr size_t MaxAheadBytes = 4 << 20;
constexpr size_t MaxRunFirings = 1000;

// The record as it is read: its set-up from the lines up to start, then one step at a time.
// What it holds does not grow with the record's length.
struct Record {
  InputLines in;
  uint64_t seed = 0;
  bool shipFire = false;
  bool anotherCopy = false;  // another copy held the folder: the run was refused
  bool hasScoreFile = false;
  std::string scoreFile;
  std::vector<std::string> parts;
  int format = RecordFormat;
  std::vector<ScriptLine> state;  // a kept game's state at its start
  GameStart start;                // and where it started, for its summaries
  std::deque<Ahead> ahead;
  size_t aheadBytes = 0;
  bool over = false;         // nothing more to read
  bool unfinished = false;   // its last line stops mid-way
  int lastLine = 0;          // the last line holding anything
  int taken = 0;             // the line of the last command taken
  int64_t clock = 0;         // as the last at line set it
  int64_t last = 0;          // the clock of the step before: a step never comes before it
  bool nextAtKnown = false;  // the clock a run spreads to, until the next at line is taken
  int64_t nextAt = 0;
  bool nextAtFound = false;
  std::string codes;  // the timers line being played out, one step per firing
  size_t fired = 0;
  int runLine = 0;
  int64_t runFrom = 0, runTo = 0;
};

std::string Name;
Record Rec;
Step Upcoming, Playing;  // the step read next, and the one being run
bool HaveUpcoming = false;
bool Active = false;
bool Finished = false;  // the verdict is out
bool InWindow = false;
const Step* Current = nullptr;
int Polls = 0;
bool WasPlaying = false;
bool WasPractice = false;  // a practice ends back on the title, its score cleared
bool GameEnded = false;
int32_t GameScore = 0;
int16_t GameStage = 0;
std::string Folder;
long long Checked = -1;  // the tick of the last check value that matched
std::vector<int> HeldKeys;

// Watching: the record's steps held whole, so that it plays again from any snapshot.
bool Whole = false;
std::vector<Step> Steps;
size_t Next = 0;  // the step to run next
// The record's last event when it ends the program (a close, Esc): watching holds before it,
// so that its end is a picture to stay on rather than the program's end.
size_t Hold = 0;
Got Tail = Got::Over;
LoadError TailError{0, ""};  // what comes after the last step
int StopStatus = -1;         // the status the playback stopped with, at its end or a difference
std::string StopWhy;
// A snapshot and the replay's own state there, before step next.
struct Point {
  size_t next;
  Snapshot state;
  long long checked;
  bool gameEnded;
  int32_t gameScore;
  std::vector<int> held;
};
std::vector<Point> Points;
// A snapshot every this much of the record's clock: a seek plays forward at most this far.
constexpr int64_t PointMs = 5000;

bool IsKnownPart(const std::string& name) {
  static const std::vector<StatePart> parts = StateParts();
  for (const auto& p : parts)
    if (p.name == name) return true;
  return false;
}

bool IsStartStateName(const std::string& name) {
  static const std::vector<NamedValue> state = StartState();
  for (const auto& v : state)
    if (v.name == name) return true;
  return false;
}

bool HoldsAnything(const std::string& line) {
  return line.find_first_not_of(" \t\r") != std::string::npos;
}

// Reads the next line that holds a command into the lines ahead; false when there is none.
// An unfinished last line is where a killed recording stopped writing: it is dropped, and the
// replay reports the record as cut short there.
bool ReadAhead(Record& r) {
  std::string raw, why;
  while (!r.over) {
    LineRead got = TakeLine(r.in, raw);
    Ahead a;
    a.line.number = r.in.number;
    if (got == LineRead::End || got == LineRead::Unfinished) {
      if (got == LineRead::Unfinished && HoldsAnything(raw)) r.lastLine = r.in.number;
      r.unfinished = got == LineRead::Unfinished;
      r.over = true;
      return false;
    }
    if (got == LineRead::Line) {
      if (HoldsAnything(raw)) r.lastLine = r.in.number;
      Parsed p = ParseLine(raw, r.in.number, a.line, why);
      if (p == Parsed::Nothing) continue;
      a.malformed = p == Parsed::Malformed;
      a.why = why;
    } else {
      a.malformed = true;
      a.why = got == LineRead::TooLong ? "longer than " + std::to_string(MaxLineBytes) + " bytes"
                                       : "cannot read on: " + r.in.failure;
    }
    a.bytes = raw.size() + 1;
    r.aheadBytes += a.bytes;
    if (r.aheadBytes > MaxAheadBytes && !a.malformed) {
      a.malformed = true;
      a.why = "more than " + std::to_string(MaxAheadBytes) +
              " bytes of the record after a run of timer firings before its next at line";
    }
    if (a.malformed) r.over = true;
    r.ahead.push_back(std::move(a));
    return true;
  }
  return false;
}

Got Take(Record& r, ScriptLine& l, LoadError& e) {
  if (r.ahead.empty() && !ReadAhead(r)) return Got::Over;
  Ahead& a = r.ahead.front();
  r.aheadBytes -= a.bytes;
  r.taken = a.line.number;
  if (a.malformed) {
    e = {a.line.number, a.why};
    r.ahead.pop_front();
    return Got::Malformed;
  }
  l = std::move(a.line);
  r.ahead.pop_front();
  if (l.word == Word::At) r.nextAtKnown = false;
  return Got::Line;
}

// The clock of the next at line, if one comes before the end line, a malformed line or the
// end of the record.
void FindNextAt(Record& r) {
  if (r.nextAtKnown) return;
  r.nextAtKnown = true;
  r.nextAtFound = false;
  for (size_t i = 0; i < r.ahead.size() || ReadAhead(r); ++i) {
    const Ahead& a = r.ahead[i];
    if (a.malformed || a.line.word == Word::End) return;
    if (a.line.word == Word::At) {
      r.nextAt = std::stoll(a.line.argument);
      r.nextAtFound = true;
      return;
    }
  }
}

bool AttachMusicStopped(Step& s, const ScriptLine& l, LoadError& e) {
  long long n = std::stoll(l.argument);
  if (n < 1 || n > 1000000 || (!s.stopped.empty() && n <= s.stopped.back())) {
    e = {l.number, "music-stopped needs a poll number above the one before it"};
    return false;
  }
  s.stopped.push_back(static_cast<int>(n));
  s.stoppedLine = l.number;
  return true;
}

// The music-stopped lines after a step belong to it; at lines may stand between.
bool TakeMusicStopped(Record& r, Step& s, LoadError& e) {
  for (size_t i = 0; i < r.ahead.size() || ReadAhead(r);) {
    const Ahead& a = r.ahead[i];
    if (a.malformed) return true;
    if (a.line.word == Word::At) {
      ++i;
      continue;
    }
    if (a.line.word != Word::MusicStopped) return true;
    if (!AttachMusicStopped(s, a.line, e)) return false;
    r.aheadBytes -= a.bytes;
    r.ahead.erase(r.ahead.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

void MakeStep(Record& r, Step& s, StepKind kind, int line, int64_t clock) {
  s.kind = kind;
  s.line = line;
  s.clock = std::max(clock, r.last);
  r.last = s.clock;
  s.word = Word::End;
  s.argument.clear();
  s.timer = nullptr;
  s.stopped.clear();
  s.stoppedLine = 0;
  s.tick = s.hash = 0;
  s.digest.clear();
}

bool ReadHeader(Record& r, Step& s, LoadError& e) {
  ScriptLine l;
  Got got = Take(r, l, e);
  if (got == Got::Malformed) return false;
  if (got == Got::Over || l.word != Word::Replay) {
    e = {got == Got::Over ? 1 : l.number,
         std::string("not a record: its first command must be ") + NameOf(Word::Replay)};
    return false;
  }
  if (l.argument != std::to_string(RecordFormat) &&
      l.argument != std::to_string(GameRecordFormat)) {
    e = {l.number, "a record of format " + l.argument + "; this build reads formats " +
                       std::to_string(RecordFormat) + " and " + std::to_string(GameRecordFormat)};
    return false;
  }
  r.format = std::stoi(l.argument);
  bool seed = false, score = false, parts = false;
  while ((got = Take(r, l, e)) == Got::Line) {
    const Word w = l.word;
    if (w == Word::Seed && !seed) {
      r.seed = std::stoull(l.argument);
      seed = true;
    } else if (w == Word::ShipFire) r.shipFire = true;
    else if (w == Word::AnotherCopy) r.anotherCopy = true;
    else if ((w == Word::ScoreFile || w == Word::NoScoreFile) && !score) {
      score = true;
      r.hasScoreFile = w == Word::ScoreFile;
      if (r.hasScoreFile && !UnescapeText(l.argument, r.scoreFile)) {
        e = {l.number, "the score file's text holds a malformed escape"};
        return false;
      }
    } else if (w == Word::Parts && !parts) {
      std::istringstream in(l.argument);
      for (std::string name; in >> name;) {
        if (!IsKnownPart(name)) {
          e = {l.number, "this build keeps no state part '" + name +
                             "': the record comes from another version; record it again"};
          return false;
        }
        r.parts.push_back(name);
      }
      parts = true;
    } else if (w == Word::State && r.format == GameRecordFormat) {
      std::string name = l.argument.substr(0, l.argument.find(' ')), value;
      if (!IsStartStateName(name)) {
        e = {l.number, "this build keeps no state '" + name + "' at a game's start"};
        return false;
      }
      if (!UnescapeText(l.argument.substr(name.size() + 1), value)) {
        e = {l.number, "the value of " + name + " holds a malformed escape"};
        return false;
      }
      r.state.push_back(l);
      r.state.back().argument = name + " " + value;
    } else if (w == Word::At) r.clock = std::stoll(l.argument);
    else if (w == Word::Start) {
      if (!seed || !score || !parts) {
        const char* missing = !seed ? "seed" : !score ? "score file" : "parts";
        e = {l.number, std::string("start comes before the ") + missing};
        return false;
      }
      MakeStep(r, s, StepKind::Start, l.number, r.clock);
      return TakeMusicStopped(r, s, e);
    } else {
      bool header =
          w == Word::Seed || w == Word::ScoreFile || w == Word::NoScoreFile || w == Word::Parts;
      e = {l.number, "'" + l.command + "' cannot come " + (header ? "twice" : "before start")};
      return false;
    }
  }
  if (got == Got::Over) e = {r.taken, "the record stops before its start line"};
  return false;
}

bool ReadCheck(Record& r, Step& s, const ScriptLine& l, LoadError& e) {
  std::istringstream in(l.argument);
  std::string tick, hash;
  in >> tick >> hash >> s.digest;
  if (s.digest.size() != 2 * r.parts.size()) {
    e = {l.number, "the check value has " + std::to_string(s.digest.size() / 2) +
                       " parts, the parts line names " + std::to_string(r.parts.size())};
    return false;
  }
  s.tick = std::stoull(tick);
  s.hash = std::stoull(hash, nullptr, 16);
  return true;
}

// A run of firings spreads evenly from its own clock to the next clock the record gives.
Got NextFiring(Record& r, Step& s, LoadError& e) {
  const int64_t k = static_cast<int64_t>(r.fired++), n = static_cast<int64_t>(r.codes.size());
  MakeStep(r, s, StepKind::Timer, r.runLine, r.runFrom + (r.runTo - r.runFrom) * k / n);
  s.timer = TimerFromCode(r.codes[static_cast<size_t>(k)]);
  if (r.fired == r.codes.size() && !TakeMusicStopped(r, s, e)) return Got::Malformed;
  return Got::Line;
}

Got StartRun(Record& r, Step& s, const ScriptLine& l, LoadError& e) {
  // The recorder breaks its runs at 100 firings; the spreading multiplies the clock by the
  // place in the run.
  if (l.argument.size() > MaxRunFirings) {
    e = {l.number, "a timers line holds more than " + std::to_string(MaxRunFirings) + " firings"};
    return Got::Malformed;
  }
  r.codes =
      l.word == Word::Timers ? l.argument : std::string(1, TimerCode(*TimerFromName(l.argument)));
  r.fired = 0;
  r.runLine = l.number;
  r.runFrom = r.clock;
  FindNextAt(r);
  r.runTo = r.nextAtFound ? r.nextAt : r.clock;
  return NextFiring(r, s, e);
}

// The end line is the last: the rest of the record may hold only blank and comment lines.
Got EndOfRecord(Record& r, LoadError& e) {
  ScriptLine l;
  Got got = Take(r, l, e);
  if (got == Got::Line) e = {l.number, "nothing may follow end"};
  return got == Got::Over ? Got::Line : Got::Malformed;
}

// The next step into s: Line when there is one, Over at the end of the record without its end
// line, Malformed with e at a line that cannot be played.
Got NextStep(Record& r, Step& s, LoadError& e) {
  if (r.fired < r.codes.size()) return NextFiring(r, s, e);
  ScriptLine l;
  for (;;) {
    if (Got got = Take(r, l, e); got != Got::Line) return got;
    const Word w = l.word;
    if (w == Word::At) {
      int64_t to = std::stoll(l.argument);
      if (to < r.clock) {
        e = {l.number,
             "the clock goes back, from " + std::to_string(r.clock) + " to " + std::to_string(to)};
        return Got::Malformed;
      }
      r.clock = to;
    } else if (IsEvent(w) || w == Word::Practice) {
      PracticeChoice choice;
      std::string why;
      if (w == Word::Practice && !ParsePracticeChoice(l.argument, choice, why)) {
        e = {l.number, why};
        return Got::Malformed;
      }
      MakeStep(r, s, StepKind::Event, l.number, r.clock);
      s.word = w;
      s.argument = l.argument;
      return TakeMusicStopped(r, s, e) ? Got::Line : Got::Malformed;
    } else if (w == Word::Timer || w == Word::Timers) {
      return StartRun(r, s, l, e);
    } else if (w == Word::MusicStopped) {
      e = {l.number, "music-stopped must follow the event whose poll it describes"};
      return Got::Malformed;
    } else if (w == Word::Check) {
      MakeStep(r, s, StepKind::Check, l.number, r.clock);
      return ReadCheck(r, s, l, e) ? Got::Line : Got::Malformed;
    } else if (w == Word::Summary && r.format == GameRecordFormat) {
      MakeStep(r, s, StepKind::Summary, l.number, r.clock);
      s.argument = l.argument;
      return Got::Line;
    } else if (w == Word::End) {
      MakeStep(r, s, StepKind::End, l.number, r.clock);
      return EndOfRecord(r, e);
    } else {
      e = {l.number, "'" + l.command + "' does not belong in a record"};
      return Got::Malformed;
    }
  }
}

int Complain(int status, int line, const std::string& what) {
  StopWhy = "line " + std::to_string(line) + ": " + what;
  std::fprintf(stderr, "type5806: replay %s, line %d: %s\n", Name.c_str(), line, what.c_str());
  return status;
}

int Differs(const Step& s, const std::string& what) {
  Finished = true;
  return Complain(ExitReplayDiffers, s.line, "tick " + std::to_string(Timer1.fired) + ": " + what);
}

int Verdict() {
  Finished = true;
  std::printf("verified: %llu ticks, score %06d0\n", static_cast<unsigned long long>(Timer1.fired),
              static_cast<int>(GameEnded ? GameScore : Score));
  return 0;
}

std::string Matched() {
  return Checked < 0 ? "no check value came before"
                     : "its last check value, at tick " + std::to_string(Checked) + ", matched";
}

int CutShort() {
  Finished = true;
  const std::string matched = Matched();
  if (Rec.unfinished)
    return Complain(ExitMalformed, Rec.lastLine,
                    "the line stops mid-way: the record was cut short here (" + matched + ")");
  return Complain(ExitMalformed, Rec.lastLine,
                  "the record stops here without its end line: it was cut short (" + matched + ")");
}

// A line met on the way that cannot be played: the steps before it have run, and their check
// values are reported as they stood.
int Malformed(const LoadError& e) {
  Finished = true;
  return Complain(ExitMalformed, e.line, e.why + " (" + Matched() + ")");
}

// Reads the step after the one that ran: -1 when there is one, else the exit status.
int ReadNext() {
  LoadError e{0, ""};
  switch (NextStep(Rec, Upcoming, e)) {
    case Got::Line: HaveUpcoming = true; return -1;
    case Got::Over: return CutShort();
    case Got::Malformed: return Malformed(e);
  }
  return CutShort();
}

const Step& TakeUpcoming() {
  HaveUpcoming = false;
  std::swap(Playing, Upcoming);
  return Playing;
}

std::string Times(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

bool AnswerPoll(bool playerStopped) {
  ++Polls;
  bool stopped = Current && std::find(Current->stopped.begin(), Current->stopped.end(), Polls) !=
                                Current->stopped.end();
  // The player follows what the game was told, so that the restart that comes next restarts.
  if (stopped && !playerStopped) MediaMusicEnded();
  return stopped;
}

int Verify(const Step& s) {
  if (Timer1.fired != s.tick)
    return Differs(s, "the record takes this check value at tick " + std::to_string(s.tick));
  std::vector<StatePart> own = StateParts();
  std::vector<uint64_t> hashes;
  for (const auto& name : Rec.parts)
    for (const auto& p : own)
      if (p.name == name) {
        hashes.push_back(p.hash);
        break;
      }
  if (HashOfParts(hashes) == s.hash) {
    // The digest is part of the check value: one that disagrees with a matching hash was
    // edited, and the record is not the one that was made.
    for (size_t k = 0; k < hashes.size(); ++k)
      if ((hashes[k] & 0xff) != std::stoul(s.digest.substr(2 * k, 2), nullptr, 16)) {
        Finished = true;
        return Complain(ExitMalformed, s.line,
                        "the check value's digest does not agree with its hash in " + Rec.parts[k] +
                            ": the line was edited");
      }
    Checked = static_cast<long long>(s.tick);
    return -1;
  }
  std::vector<std::string> differ;
  for (size_t k = 0; k < hashes.size(); ++k)
    if ((hashes[k] & 0xff) != std::stoul(s.digest.substr(2 * k, 2), nullptr, 16))
      differ.push_back(Rec.parts[k]);
  if (differ.empty())
    return Differs(s, "the game differs from the record in a part its digest does not single out");
  std::string list;
  constexpr size_t Shown = 8;
  for (size_t k = 0; k < differ.size() && k < Shown; ++k) list += (k ? ", " : "") + differ[k];
  if (differ.size() > Shown) list += " and " + std::to_string(differ.size() - Shown) + " more";
  return Differs(s, "the game differs from the record in " + list);
}

// A kept game's summary: what the record says of the game so far is what the game shows.
int VerifySummary(const Step& s) {
  std::string now =
      SummaryOf(Rec.start, s.clock, GameEnded ? GameScore : Score, GameEnded ? GameStage : StageNo);
  if (WithoutMs(now) == WithoutMs(s.argument)) return -1;
  return Differs(s, "the record's summary reads '" + s.argument + "', the game's is '" + now + "'");
}

// A kept game starts from the state the record gives, over the program's own start.
int ApplyStartState(const Step& s) {
  for (const ScriptLine& l : Rec.state) {
    size_t sp = l.argument.find(' ');
    std::string why;
    if (!SetStartState(l.argument.substr(0, sp), l.argument.substr(sp + 1), why)) {
      Finished = true;
      return Complain(ExitMalformed, l.number, why);
    }
  }
  Rec.start = GameStartNow(s.clock);
  HeldKeys.clear();
  for (int vk = 0; vk < 256; ++vk)
    if (KeyIsDown(vk)) HeldKeys.push_back(vk);
  return -1;
}

void NoteKeys(const Step& s) {
  if (s.word == Word::ReleaseAll) {
    HeldKeys.clear();
    return;
  }
  if (s.word != Word::Down && s.word != Word::Repeat && s.word != Word::Up) return;
  int vk = VirtualKeyFromName(s.argument);
  HeldKeys.erase(std::remove(HeldKeys.begin(), HeldKeys.end(), vk), HeldKeys.end());
  if (s.word != Word::Up) HeldKeys.push_back(vk);
}

// The window drops held keys when it loses the focus; the replayed player never let go.
void KeepKeysHeld() {
  for (int vk : HeldKeys)
    if (!KeyIsDown(vk)) KeyPressed(vk, true);
}

// What the start step runs: the program's start, or the watcher's own where the program runs
// already (watching from inside the game).
void (*StartWith)() = nullptr;

// Read when the record was loaded: it parses.
void PlayPractice(const std::string& text) {
  PracticeChoice choice;
  std::string why;
  ParsePracticeChoice(text, choice, why);
  OnPractice(choice);
}

void Dispatch(const Step& s) {
  if (s.kind == StepKind::Start) StartWith ? StartWith() : StartProgram();
  else if (s.kind == StepKind::Timer) GameHandlers.timer(*s.timer, NowMs());
  else if (s.word == Word::Practice) PlayPractice(s.argument);
  else PlayEvent(s.word, s.argument, GameHandlers);
}

int AfterStep() {
  const Step& s = *Current;
  Current = nullptr;
  if (!s.stopped.empty() && s.stopped.back() > Polls) {
    Step at = s;
    at.line = s.stoppedLine;
    return Differs(at, "the record has music poll " + std::to_string(s.stopped.back()) +
                           " of the event before read as stopped, but the game polled the music " +
                           Times(Polls));
  }
  if (WasPlaying && !Timer1.enabled) {
    GameEnded = true;
    GameScore = WasPractice ? PracticeEndScore : Score;
    GameStage = WasPractice ? PracticeEndStage : StageNo;
  }
  return -1;
}

// Runs one step: -1 to go on, otherwise the exit status.
int RunStep(const Step& s) {
  if (!InWindow && ReplayStepSeam) ReplayStepSeam(s.clock);
  if (!InWindow) SetVirtualClock(s.clock);
  if (s.kind == StepKind::Check) return Verify(s);
  if (s.kind == StepKind::Summary) return VerifySummary(s);
  if (s.kind == StepKind::End) return Verdict();
  if (s.kind == StepKind::Timer && !s.timer->enabled)
    return Differs(
        s, std::string("the record fires ") + s.timer->name + " here, but the game has it stopped");
  if (InWindow) KeepKeysHeld();
  NoteKeys(s);
  Current = &s;
  Polls = 0;
  WasPlaying = Timer1.enabled;
  WasPractice = InPractice();
  Dispatch(s);
  if (s.kind == StepKind::Start)
    if (int status = ApplyStartState(s); status >= 0) return status;
  return AfterStep();
}

bool MakeFolder(std::string& why) {
  std::error_code ec;
  fs::path source = AssetFolder();
  std::random_device random;
  for (int attempt = 0; attempt < 100 && Folder.empty(); ++attempt) {
    fs::path p = fs::temp_directory_path(ec) / ("type5806-replay-" + std::to_string(random()));
    if (fs::create_directory(p, ec)) Folder = p.string();
  }
  if (Folder.empty()) {
    why = "cannot make a folder to replay in";
    return false;
  }
  for (const auto& entry : fs::directory_iterator(source, ec)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".bmp" && ext != ".mid" && ext != ".wav") continue;
    fs::create_symlink(fs::absolute(entry.path()), fs::path(Folder) / entry.path().filename(), ec);
  }
  if (!Rec.hasScoreFile) return true;
  std::ofstream out(ScoreFilePath(Folder), std::ios::binary);
  out << Rec.scoreFile;
  if (!out) why = "cannot write the recorded score file in " + Folder;
  return static_cast<bool>(out);
}

// -1 when the record is ready to run (its start step read), else the exit status.
int Prepare(InputLines& in) {
  Name = in.name;
  Rec.in = std::move(in);
  LoadError e{0, ""};
  if (!ReadHeader(Rec, Upcoming, e)) return Complain(ExitMalformed, e.line, e.why);
  HaveUpcoming = true;
  std::string why;
  if (!MakeFolder(why)) {
    std::fprintf(stderr, "type5806: replay %s: %s\n", Name.c_str(), why.c_str());
    return ExitMalformed;
  }
  FolderOption = Folder;
  Opts.seeded = true;
  Opts.seed = Rec.seed;
  ShipFireEnabled = Rec.shipFire;
  if (Rec.anotherCopy) PretendAnotherCopy();
  MusicPollSeam = AnswerPoll;
  Active = true;
  EventsInit();
  return -1;
}

// The window loop sleeps until a running timer is due. While it waits for the record's next
// step the game's own timers are set aside and Timer1 stands in as the alarm; the game gets
// its timers back before any of its code runs.
Timer* const AllTimers[] = {&Timer1, &Timer2, &TimerDemo};
struct SetAside {
  bool enabled;
  int64_t due;
};
SetAside Saved[3];
bool Parked = false;

void Park(int64_t wake) {
  for (int i = 0; i < 3; ++i) {
    Saved[i] = {AllTimers[i]->enabled, AllTimers[i]->due};
    AllTimers[i]->enabled = false;
  }
  Timer1.enabled = true;
  Timer1.due = wake;
  Parked = true;
}

void Unpark() {
  if (!Parked) return;
  for (int i = 0; i < 3; ++i) {
    AllTimers[i]->enabled = Saved[i].enabled;
    AllTimers[i]->due = Saved[i].due;
  }
  Parked = false;
}

// Ends a headless replay that a signal stopped (NoteEndSignals), with no verdict: its folder
// removed and the dump written, and 128 + the signal as the status, as a killed run would have.
[[noreturn]] void ReplayStopped(int signal) {
  Unpark();
  Finished = true;
  std::fprintf(stderr, "type5806: replay %s: stopped at tick %llu by %s\n", Name.c_str(),
               static_cast<unsigned long long>(Timer1.fired), strsignal(signal));
  EndProcess(ExitSignalled + signal);
}

// A signal ends the replay once it runs, and before that (its header being read) at once.
void StopIfSignalled() {
  int signal = EndSignal();
  if (!signal) return;
  if (Active) ReplayStopped(signal);
  EndProcess(ExitSignalled + signal);
}

int64_t TimeOf(const Step& s) { return s.clock - Steps.front().clock; }

// The time of the last step a snapshot has run.
int64_t PointAt(const Point& p) { return TimeOf(Steps[p.next - 1]); }

void KeepPoint() {
  Points.push_back({Next, TakeSnapshot(0), Checked, GameEnded, GameScore, HeldKeys});
}

// What follows the last step: the end line ran already, or the record is cut short or
// malformed there.
int AfterLastStep() { return Tail == Got::Malformed ? Malformed(TailError) : CutShort(); }

// Runs the next step, keeping a snapshot first where the last lies PointMs behind.
void RunNext() {
  if (StopStatus >= 0) return;
  if (Next == Hold) {
    StopStatus = 0;
    return;
  }
  if (Next == Steps.size()) {
    StopStatus = AfterLastStep();
    return;
  }
  const Step& s = Steps[Next];
  if (Next > Points.back().next && CanSnapshot() && TimeOf(s) - PointAt(Points.back()) >= PointMs)
    KeepPoint();
  ++Next;
  StopStatus = RunStep(s);
}

void Restore(const Point& p) {
  RestoreSnapshot(p.state, 0);
  Next = p.next;
  Checked = p.checked;
  GameEnded = p.gameEnded;
  GameScore = p.gameScore;
  HeldKeys = p.held;
  Finished = false;
  StopStatus = -1;
  StopWhy.clear();
}

// The step the program runs next at its end: -1 with it in s, else the status the record's
// end gives.
int TakeNext(const Step*& s) {
  if (Whole) {
    if (Next == Steps.size()) return AfterLastStep();
    s = &Steps[Next++];
    return -1;
  }
  if (!HaveUpcoming)
    if (int status = ReadNext(); status >= 0) return status;
  s = &TakeUpcoming();
  return -1;
}
}  // namespace

bool LoadRecordOnly(const std::string& text, int& line, std::string& why) {
  Record r;
  r.in = InputFromText(text, "");
  Step s;
  LoadError e{0, ""};
  Got got = ReadHeader(r, s, e) ? Got::Line : Got::Malformed;
  while (got == Got::Line && s.kind != StepKind::End) got = NextStep(r, s, e);
  line = e.line;
  why = e.why;
  return got != Got::Malformed;
}

void (*ReplayStepSeam)(int64_t clock) = nullptr;

bool Replaying() { return Active; }

int ReplayHeadless(InputLines& in) {
  NoteEndSignals();
  ReadInterrupted = StopIfSignalled;
  if (int status = Prepare(in); status >= 0) return status;
  for (;;) {
    StopIfSignalled();
    if (int status = RunStep(TakeUpcoming()); status >= 0) return status;
    if (int status = ReadNext(); status >= 0) return status;
  }
}

int TimelineOpen(InputLines& in, bool window, void (*start)()) {
  // A new record starts from nothing of the last one's.
  ReplayCleanUp();
  StartWith = start;
  Rec = Record{};
  Finished = GameEnded = false;
  Checked = -1;
  HeldKeys.clear();
  Steps.clear();
  Points.clear();
  StopWhy.clear();
  if (int status = Prepare(in); status >= 0) return status;
  InWindow = window;
  Whole = true;
  Steps.push_back(Upcoming);
  LoadError e{0, ""};
  Step s;
  do {
    Tail = NextStep(Rec, s, e);
    if (Tail == Got::Line) Steps.push_back(s);
  } while (Tail == Got::Line && s.kind != StepKind::End);
  TailError = e;
  HaveUpcoming = false;
  Hold = Steps.size() + 1;
  for (size_t k = Steps.size(); k-- > 1;)
    if (Steps[k].kind == StepKind::Event) {
      const Step& last = Steps[k];
      bool ends = last.word == Word::Close || (last.word == Word::Down && last.argument == "Esc");
      if (ends) Hold = k;
      break;
    }
  Next = 1;
  StopStatus = RunStep(Steps.front());
  if (StopStatus >= 0) return StopStatus;
  KeepPoint();
  return -1;
}

int64_t TimelineLength() { return TimeOf(Steps[std::min(Hold, Steps.size()) - 1]); }
int64_t TimelineAt() { return TimeOf(Steps[Next - 1]); }

int64_t TimelineNextAt() {
  if (StopStatus >= 0) return -1;
  return Next < std::min(Hold, Steps.size()) ? TimeOf(Steps[Next]) : TimelineAt();
}

void TimelineRunTo(int64_t at) {
  while (StopStatus < 0 && (Next >= std::min(Hold, Steps.size()) || TimeOf(Steps[Next]) <= at))
    RunNext();
}

void TimelineRunTick() {
  const uint64_t from = Timer1.fired;
  while (StopStatus < 0 && Timer1.fired == from) RunNext();
}

void TimelineSeek(int64_t at) {
  at = std::clamp<int64_t>(at, 0, TimelineLength());
  if (StopStatus >= 0 && at >= TimelineAt()) return;  // nothing plays past where it stopped
  // The latest snapshot at or before the time; with none between here and there, play on.
  size_t k = Points.size();
  while (k > 1 && PointAt(Points[k - 1]) > at) --k;
  const Point& p = Points[k - 1];
  if (at < TimelineAt() || p.next > Next) Restore(p);
  TimelineRunTo(at);
}

int TimelineStopStatus() { return StopStatus; }
const std::string& TimelineStopWhy() { return StopWhy; }
void TimelineLeave() {
  Unpark();
  Finished = true;
}

void TimelineClose() {
  TimelineLeave();
  Active = Whole = false;
  StartWith = nullptr;
  Steps = {};
  Points = {};
  Rec = Record{};
  ReplayCleanUp();
}

size_t TimelineSnapshots() { return Points.size(); }

size_t TimelineSnapshotBytes() {
  size_t n = 0;
  for (const auto& p : Points) n += sizeof p + p.state.Size() + p.held.capacity() * sizeof(int);
  return n;
}

void TimelinePark(int64_t wake) { Park(wake); }
void TimelineUnpark() { Unpark(); }

int ReplayAtExit() {
  if (!Active || Finished) return -1;
  Unpark();
  if (Current)
    if (int status = AfterStep(); status >= 0) return status;
  for (;;) {
    const Step* next = nullptr;
    if (int status = TakeNext(next); status >= 0) return status;
    const Step& s = *next;
    if (s.kind != StepKind::Check && s.kind != StepKind::Summary && s.kind != StepKind::End)
      return Differs(s, "the program has ended, but the record goes on");
    if (int status = RunStep(s); status >= 0) return status;
  }
}

void ReplayCleanUp() {
  if (Folder.empty()) return;
  std::error_code ec;
  fs::remove_all(Folder, ec);
  Folder.clear();
}
