// The replay: reads a record (format in replay/record.cpp), runs it in a private copy of the
// program folder so that the player's own score file is neither read nor written, and stops
// at the first check value that differs.
#include "replay/replay.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>
#include "app/events.h"
#include "replay/script.h"
#include "replay/inspect.h"
#include "replay/harness.h"
#include "replay/record.h"
#include "replay/words.h"
#include "app/startup.h"
#include "platform/display.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/keys.h"
#include "platform/media.h"
#include "platform/timers.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "storage/scorefile.h"

namespace fs = std::filesystem;

namespace {
enum class StepKind { Start, Event, Timer, Check, End };

struct Step {
  StepKind kind = StepKind::Event;
  int line = 0;
  int64_t clock = 0;
  Word word = Word::End;          // an event
  std::string argument;
  Timer* timer = nullptr;         // a timer firing
  std::vector<int> stopped;       // the music polls of this step that read stopped, ascending
  int stoppedLine = 0;            // the line of the last of them
  uint64_t tick = 0, hash = 0;    // a check value
  std::string digest;
};

Step MakeStep(StepKind kind, int line, int64_t clock) {
  Step s;
  s.kind = kind;
  s.line = line;
  s.clock = clock;
  return s;
}

struct Record {
  uint64_t seed = 0;
  bool shipFire = false;
  bool hasScoreFile = false;
  std::string scoreFile;
  std::vector<std::string> parts;
  std::vector<Step> steps;
  bool unfinished = false;  // its last line stops mid-way
  int lastLine = 0;
};

struct LoadError {
  int line;
  std::string why;
};

std::string Name;
Record Rec;
bool Active = false;
bool Finished = false;   // the verdict is out
bool InWindow = false;
size_t Next = 0;
const Step* Current = nullptr;
int Polls = 0;
bool WasPlaying = false;
bool GameEnded = false;
int32_t GameScore = 0;
std::string Folder;
int64_t Offset = 0;      // window: real clock minus record clock
long long Checked = -1;  // the tick of the last check value that matched
std::vector<int> HeldKeys;

bool IsKnownPart(const std::string& name) {
  static const std::vector<StatePart> parts = StateParts();
  for (const auto& p : parts)
    if (p.name == name) return true;
  return false;
}

// The number of the last line holding anything, and whether that line was ended.
int LastLine(const std::string& text, bool& ended) {
  int number = 0, last = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = number;
  }
  ended = !text.empty() && text.back() == '\n';
  return last;
}

constexpr size_t MaxRunFirings = 1000;

// A run of firings spreads evenly from its own clock to the next clock the record gives.
struct Run {
  size_t first, count;
  int64_t from;
};

void SpreadRuns(Record& r, std::vector<Run>& runs, int64_t to) {
  for (const Run& run : runs)
    for (size_t k = 0; k < run.count; ++k)
      r.steps[run.first + k].clock =
          run.from + (to - run.from) * static_cast<int64_t>(k) / static_cast<int64_t>(run.count);
  runs.clear();
}

bool ReadHeader(const std::vector<ScriptLine>& lines, size_t& i, Record& r, int64_t& clock, LoadError& e) {
  if (lines.empty() || lines[0].word != Word::Replay) {
    e = {lines.empty() ? 1 : lines[0].number,
         std::string("not a record: its first command must be ") + NameOf(Word::Replay)};
    return false;
  }
  if (lines[0].argument != std::to_string(RecordFormat)) {
    e = {lines[0].number, "a record of format " + lines[0].argument + "; this build reads format " +
                              std::to_string(RecordFormat)};
    return false;
  }
  bool seed = false, score = false, parts = false;
  for (i = 1; i < lines.size(); ++i) {
    const ScriptLine& l = lines[i];
    const Word w = l.word;
    if (w == Word::Seed && !seed) { r.seed = std::stoull(l.argument); seed = true; }
    else if (w == Word::ShipFire) r.shipFire = true;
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
    } else if (w == Word::At) clock = std::stoll(l.argument);
    else if (w == Word::Start) {
      if (!seed || !score || !parts) {
        const char* missing = !seed ? "seed" : !score ? "score file" : "parts";
        e = {l.number, std::string("start comes before the ") + missing};
        return false;
      }
      r.steps.push_back(MakeStep(StepKind::Start, l.number, clock));
      ++i;
      return true;
    } else {
      bool header = w == Word::Seed || w == Word::ScoreFile || w == Word::NoScoreFile || w == Word::Parts;
      e = {l.number, "'" + l.command + "' cannot come " + (header ? "twice" : "before start")};
      return false;
    }
  }
  e = {lines.back().number, "the record stops before its start line"};
  return false;
}

bool AttachMusicStopped(Record& r, const ScriptLine& l, LoadError& e) {
  long long n = std::stoll(l.argument);
  Step* s = r.steps.empty() ? nullptr : &r.steps.back();
  if (!s || s->kind == StepKind::Check || s->kind == StepKind::End) {
    e = {l.number, "music-stopped must follow the event whose poll it describes"};
    return false;
  }
  if (n < 1 || n > 1000000 || (!s->stopped.empty() && n <= s->stopped.back())) {
    e = {l.number, "music-stopped needs a poll number above the one before it"};
    return false;
  }
  s->stopped.push_back(static_cast<int>(n));
  s->stoppedLine = l.number;
  return true;
}

bool ReadCheck(Record& r, const ScriptLine& l, int64_t clock, LoadError& e) {
  std::istringstream in(l.argument);
  std::string tick, hash, digest;
  in >> tick >> hash >> digest;
  if (digest.size() != 2 * r.parts.size()) {
    e = {l.number, "the check value has " + std::to_string(digest.size() / 2) +
                       " parts, the parts line names " + std::to_string(r.parts.size())};
    return false;
  }
  Step s = MakeStep(StepKind::Check, l.number, clock);
  s.tick = std::stoull(tick);
  s.hash = std::stoull(hash, nullptr, 16);
  s.digest = digest;
  r.steps.push_back(s);
  return true;
}

bool ReadEvents(const std::vector<ScriptLine>& lines, size_t i, Record& r, int64_t clock, LoadError& e) {
  std::vector<Run> runs;
  bool ended = false;
  for (; i < lines.size(); ++i) {
    const ScriptLine& l = lines[i];
    const Word w = l.word;
    if (ended) {
      e = {l.number, "nothing may follow end"};
      return false;
    }
    if (w == Word::At) {
      int64_t to = std::stoll(l.argument);
      if (to < clock) {
        e = {l.number, "the clock goes back, from " + std::to_string(clock) + " to " + std::to_string(to)};
        return false;
      }
      clock = to;
      SpreadRuns(r, runs, clock);
    } else if (IsEvent(w)) {
      Step s = MakeStep(StepKind::Event, l.number, clock);
      s.word = w;
      s.argument = l.argument;
      r.steps.push_back(s);
    } else if (w == Word::Timer || w == Word::Timers) {
      // The recorder breaks its runs at 100 firings; each firing is a step held in memory,
      // and the spreading multiplies the clock by its place in the run.
      if (l.argument.size() > MaxRunFirings) {
        e = {l.number, "a timers line holds more than " + std::to_string(MaxRunFirings) + " firings"};
        return false;
      }
      runs.push_back({r.steps.size(), 0, clock});
      std::string codes =
          w == Word::Timers ? l.argument : std::string(1, TimerCode(*TimerFromName(l.argument)));
      for (char code : codes) {
        Step s = MakeStep(StepKind::Timer, l.number, clock);
        s.timer = TimerFromCode(code);
        r.steps.push_back(s);
      }
      runs.back().count = codes.size();
    } else if (w == Word::MusicStopped) {
      if (!AttachMusicStopped(r, l, e)) return false;
    } else if (w == Word::Check) {
      if (!ReadCheck(r, l, clock, e)) return false;
    } else if (w == Word::End) {
      r.steps.push_back(MakeStep(StepKind::End, l.number, clock));
      ended = true;
    } else {
      e = {l.number, "'" + l.command + "' does not belong in a record"};
      return false;
    }
  }
  SpreadRuns(r, runs, clock);
  // A step never comes before the one ahead of it, whatever the spreading gave.
  for (size_t k = 1; k < r.steps.size(); ++k)
    r.steps[k].clock = std::max(r.steps[k].clock, r.steps[k - 1].clock);
  return true;
}

// Every timer firing of a record becomes a step held in memory, some 170 bytes for one letter
// of a timers line at worst; play records about 10 bytes a tick, so 8 MiB is two hours of it.
constexpr size_t MaxRecordBytes = 8 << 20;

size_t StepCount(const std::vector<ScriptLine>& lines) {
  size_t n = 0;
  for (const ScriptLine& l : lines) n += l.command == "timers" ? l.argument.size() : 1;
  return n;
}

bool Load(const std::string& text, Record& r, LoadError& e) {
  if (text.size() > MaxRecordBytes) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + MaxRecordBytes, '\n'));
    e = {line, "the record goes on past " + std::to_string(MaxRecordBytes) + " bytes, more than a replay holds"};
    return false;
  }
  bool lastEnded = false;
  int last = LastLine(text, lastEnded);
  // An unfinished last line is where a killed recording stopped writing: it is dropped, and
  // the replay reports the record as cut short there.
  std::string whole = text;
  if (!lastEnded && !text.empty()) {
    size_t cut = text.rfind('\n');
    whole = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    r.unfinished = true;
  }
  std::vector<ScriptLine> lines;
  std::string why;
  int bad = 0;
  if (!ParseScript(whole, lines, why, &bad)) {
    e = {bad, why.substr(why.find(": ") + 2)};
    return false;
  }
  r.lastLine = last;
  r.steps.reserve(StepCount(lines));
  size_t i = 0;
  int64_t clock = 0;
  return ReadHeader(lines, i, r, clock, e) && ReadEvents(lines, i, r, clock, e);
}

int Complain(int status, int line, const std::string& what) {
  std::fprintf(stderr, "type5806: replay %s, line %d: %s\n", Name.c_str(), line, what.c_str());
  return status;
}

int Differs(const Step& s, const std::string& what) {
  Finished = true;
  return Complain(ReplayDiffers, s.line, "tick " + std::to_string(Timer1.fired) + ": " + what);
}

int Verdict() {
  Finished = true;
  std::printf("verified: %llu ticks, score %06d0\n", static_cast<unsigned long long>(Timer1.fired),
              static_cast<int>(GameEnded ? GameScore : Score));
  return 0;
}

int CutShort() {
  Finished = true;
  std::string matched = Checked < 0
                            ? "no check value came before"
                            : "its last check value, at tick " + std::to_string(Checked) + ", matched";
  if (Rec.unfinished)
    return Complain(ReplayMalformed, Rec.lastLine,
                    "the line stops mid-way: the record was cut short here (" + matched + ")");
  return Complain(ReplayMalformed, Rec.lastLine,
                  "the record stops here without its end line: it was cut short (" + matched + ")");
}

std::string Times(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

bool AnswerPoll(bool playerStopped) {
  ++Polls;
  bool stopped =
      Current && std::find(Current->stopped.begin(), Current->stopped.end(), Polls) != Current->stopped.end();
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
      if (p.name == name) { hashes.push_back(p.hash); break; }
  if (HashOfParts(hashes) == s.hash) {
    // The digest is part of the check value: one that disagrees with a matching hash was
    // edited, and the record is not the one that was made.
    for (size_t k = 0; k < hashes.size(); ++k)
      if ((hashes[k] & 0xff) != std::stoul(s.digest.substr(2 * k, 2), nullptr, 16)) {
        Finished = true;
        return Complain(ReplayMalformed, s.line,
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

void NoteKeys(const Step& s) {
  if (s.word == Word::ReleaseAll) { HeldKeys.clear(); return; }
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

void Dispatch(const Step& s) {
  if (s.kind == StepKind::Start) StartProgram();
  else if (s.kind == StepKind::Timer) GameHandlers.timer(*s.timer, NowMs());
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
    GameScore = Score;
  }
  return -1;
}

// Runs one step: -1 to go on, otherwise the exit status.
int RunStep(const Step& s) {
  if (!InWindow) SetVirtualClock(s.clock);
  if (s.kind == StepKind::Check) return Verify(s);
  if (s.kind == StepKind::End) return Verdict();
  if (s.kind == StepKind::Timer && !s.timer->enabled)
    return Differs(s,
                   std::string("the record fires ") + s.timer->name + " here, but the game has it stopped");
  if (InWindow) KeepKeysHeld();
  NoteKeys(s);
  Current = &s;
  Polls = 0;
  WasPlaying = Timer1.enabled;
  Dispatch(s);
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

// -1 when the record is ready to run, else the exit status.
int Prepare(const std::string& text, const std::string& name) {
  Name = name;
  LoadError e{0, ""};
  if (!Load(text, Rec, e)) return Complain(ReplayMalformed, e.line, e.why);
  std::string why;
  if (!MakeFolder(why)) {
    std::fprintf(stderr, "type5806: replay %s: %s\n", Name.c_str(), why.c_str());
    return ReplayMalformed;
  }
  FolderOption = Folder;
  Opts.seeded = true;
  Opts.seed = Rec.seed;
  ShipFireEnabled = Rec.shipFire;
  MusicPollSeam = AnswerPoll;
  Active = true;
  SetLastWords(HarnessLastWords);
  EventsInit();
  return -1;
}

// The window loop sleeps until a running timer is due. While it waits for the record's next
// step the game's own timers are set aside and Timer1 stands in as the alarm; the game gets
// its timers back before any of its code runs.
Timer* const AllTimers[] = {&Timer1, &Timer2, &TimerDemo};
struct SetAside { bool enabled; int64_t due; };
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

[[noreturn]] void StopPlayback() {
  Unpark();
  Finished = true;
  std::fprintf(stderr, "type5806: replay %s: stopped at tick %llu\n", Name.c_str(),
               static_cast<unsigned long long>(Timer1.fired));
  EndProcess(0);
}

void PlaybackKey(int vk, bool) {
  if (vk == VK_ESCAPE) StopPlayback();
}
void IgnoreKey(int) {}
void IgnoreWindow() {}
void IgnoreAnswer(bool, const std::string&) {}
void CloseWindow() { StopPlayback(); }

void Pace(Timer&, int64_t now) {
  Unpark();
  while (Next < Rec.steps.size() && Rec.steps[Next].clock + Offset <= now) {
    int status = RunStep(Rec.steps[Next++]);
    if (status >= 0) EndProcess(status);
  }
  if (Next >= Rec.steps.size()) EndProcess(CutShort());
  Park(Rec.steps[Next].clock + Offset);
}

const EventHandlers Playback = {PlaybackKey, IgnoreKey, IgnoreWindow, IgnoreWindow, CloseWindow,
                                Pace,        PresentOnIdle, IgnoreAnswer, IgnoreWindow};
}  // namespace

bool IsRecord(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string word = NameOf(Word::Replay);
    return line.compare(start, word.size() + 1, word + " ") == 0 || line.substr(start) == word ||
           line.compare(start, word.size() + 1, word + "\r") == 0;
  }
  return false;
}

bool LoadRecordOnly(const std::string& text, int& line, std::string& why) {
  Record r;
  LoadError e{0, ""};
  bool ok = Load(text, r, e);
  line = e.line;
  why = e.why;
  return ok;
}

bool Replaying() { return Active; }

int ReplayHeadless(const std::string& text, const std::string& name) {
  if (int status = Prepare(text, name); status >= 0) return status;
  while (Next < Rec.steps.size())
    if (int status = RunStep(Rec.steps[Next++]); status >= 0) return status;
  return CutShort();
}

void ReplayWindow(const std::string& text, const std::string& name) {
  if (int status = Prepare(text, name); status >= 0) EndProcess(status);
  InWindow = true;
  Offset = NowMs() - Rec.steps[0].clock;
  if (int status = RunStep(Rec.steps[Next++]); status >= 0) EndProcess(status);
  if (Next >= Rec.steps.size()) EndProcess(CutShort());
  Park(Rec.steps[Next].clock + Offset);
  RunWindowLoop(Playback);
}

int ReplayAtExit() {
  if (!Active || Finished) return -1;
  Unpark();
  if (Current)
    if (int status = AfterStep(); status >= 0) return status;
  while (Next < Rec.steps.size()) {
    const Step& s = Rec.steps[Next++];
    if (s.kind != StepKind::Check && s.kind != StepKind::End)
      return Differs(s, "the program has ended, but the record goes on");
    if (int status = RunStep(s); status >= 0) return status;
  }
  return CutShort();
}

void ReplayCleanUp() {
  if (Folder.empty()) return;
  std::error_code ec;
  fs::remove_all(Folder, ec);
  Folder.clear();
}
