// The recorder: writes the run's outside events as they are dispatched, one flushed line at
// a time, so that a crash keeps everything up to the crash.
//
// Record format, version 1. A record is a headless script (replay/words.h) whose first
// command is "replay 1" (a comment line may come before it). The lines up to "start" set the
// run up; after it come the outside events in the order the program dispatched them, with
// check values between them. Anything the game reads from outside is here: the seed, the score
// file, keys, window events, dialog answers, which timer fires when, and the music's mode.
//   replay 1                the format and its version
//   seed N                  the generator's seed
//   ship-fire               present when the ship's own fire step runs (--ship-fire)
//   another-copy            present when another copy held the score file's folder: the run
//                           was refused at its start, and its replay is refused the same way
//   score-file TEXT         the score file as start-up found it, escaped (\\ \r \n \t \xHH),
//   no-score-file           or there was none; a score file that cannot be read leaves a
//                           comment saying why, and start-up ends the run as it does unrecorded
//   parts NAME...           the state parts a check value covers, in its order
//   at MS                   the clock, for every line after it until the next at
//   start                   Main ran, and the AfterEvent after it
//   down KEY | up KEY | repeat KEY
//   minimize | restore | close
//   focus-lost              the window lost the focus and play paused as on a minimize (only
//                           written when the player has that pause on)
//   answer TEXT | cancel    the input dialog was closed; TEXT runs raw to the end of the line
//   release-all             the window lost the focus, and with it every key held down
//   timers CODES            timer firings in this order, one letter each: 1 Timer1, 2 Timer2,
//                           D TimerDemo; they spread evenly from this line's clock to the next
//   music-stopped N         the Nth music poll during the event before it (for a timers line,
//                           its last firing) read "stopped"; every poll not listed read
//                           "not stopped"; a timers line ends at a firing that has one
//   check TICK HASH DIGEST  the state after the event before it: TICK Timer1 firings so far,
//                           HASH 16 hex digits over the parts, DIGEST 2 hex digits per part
//                           (the low byte of its hash) to name the parts that differ. Written
//                           after start, after every 100th Timer1 firing, after the event that
//                           ends a game, and at the end.
//   end                     the program ended
// A record cut short lacks its end line; a replay verifies it up to where it stops. A replay
// reads the record as it plays it: the lines up to start are checked first, a malformed line
// after them ends the replay (status 2) when it is reached, after the steps before it.
#include "replay/record.h"
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include "app/events.h"
#include "app/options.h"
#include "app/startup.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/input/input.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "replay/inspect.h"
#include "replay/words.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "storage/scorefile.h"

namespace {
FILE* Out = nullptr;
std::string OutPath;
std::string WriteError;  // why the first write that failed did, "" while none has
bool Ended = false;
int64_t WrittenClock = -1;  // the clock of the last at line
bool InRun = false;         // a timers line is open
int RunLength = 0;
int64_t LastFiring = 0;
int Polls = 0;            // music polls during the current event
bool WasPlaying = false;  // Timer1 ran when the current event began
const Timer* Firing = nullptr;
std::bitset<256> Held;  // keys down as far as the record knows

// A run breaks where it would hide a gap in the pace, and before it grows unwieldy.
constexpr int64_t RunGapMs = 100;
constexpr int RunMax = 100;

// A full disk or a dead pipe must not leave a short record that looks whole.
void Flush() {
  if (std::fflush(Out) != 0 && WriteError.empty()) WriteError = std::strerror(errno);
}

void EndRun() {
  if (!InRun) return;
  std::fputc('\n', Out);
  Flush();
  InRun = false;
}

void Write(const std::string& line) {
  EndRun();
  std::fputs(line.c_str(), Out);
  std::fputc('\n', Out);
  Flush();
}

std::string Line(Word word, const std::string& argument) {
  return std::string(NameOf(word)) + " " + argument;
}

void WriteClock(int64_t now) {
  if (now == WrittenClock) return;
  Write(Line(Word::At, std::to_string(now)));
  WrittenClock = now;
}

// The platform drops every held key when the window loses the focus, without an event; the
// next event finds them up.
void NoticeDroppedKeys() {
  for (int vk = 0; vk < 256; ++vk)
    if (Held[vk] && !KeyIsDown(vk)) {
      Write(NameOf(Word::ReleaseAll));
      Held.reset();
      return;
    }
}

bool NotePoll(bool stopped) {
  ++Polls;
  if (stopped) Write(Line(Word::MusicStopped, std::to_string(Polls)));
  return stopped;
}

// The score file as start-up is about to read it, by the same path and reader. One that cannot
// be read is left to start-up, which ends the run as it does without a record.
std::string ScoreFileLine() {
  std::string text, why;
  std::string folder = DataFolder();
  if (folder.empty()) return NameOf(Word::NoScoreFile);
  switch (ReadScoreFile(ScoreFilePath(folder), text, why)) {
    case ScoreFileRead::Ok: return Line(Word::ScoreFile, EscapeText(text));
    case ScoreFileRead::Missing: return NameOf(Word::NoScoreFile);
    case ScoreFileRead::Failed: break;
  }
  return "# " + EscapeText(why);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void RecordBegin() {
  if (!Recording()) return;
  if (!Opts.seeded) {
    Opts.seeded = true;
    Opts.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  Write("# type5806 record: play it back with type5806 --replay FILE [--headless]");
  Write(Line(Word::Replay, std::to_string(RecordFormat)));
  Write(Line(Word::Seed, std::to_string(Opts.seed)));
  if (ShipFireEnabled) Write(NameOf(Word::ShipFire));
  // Whether another copy holds the folder is read from outside too: a refused run replays so.
  if (TakeDataLock() == LockResult::HeldByAnother) Write(NameOf(Word::AnotherCopy));
  Write(ScoreFileLine());
  std::string parts = NameOf(Word::Parts);
  for (const auto& p : StateParts()) parts += " " + p.name;
  Write(parts);
  WriteClock(NowMs());
  Write(NameOf(Word::Start));
  Polls = 0;
  MusicPollSeam = NotePoll;
}

// Every event is written before it runs, so that a crash inside it keeps its line.
void BeginEvent(Word word, const std::string& argument = "") {
  if (!Recording()) return;
  NoticeDroppedKeys();
  WriteClock(NowMs());
  Write(argument.empty() && word != Word::Answer ? NameOf(word) : Line(word, argument));
  Polls = 0;
  WasPlaying = Timer1.enabled;
  Firing = nullptr;
}

void BeginKey(int vk, bool down, bool repeat) {
  if (!Recording()) return;
  BeginEvent(down ? (repeat ? Word::Repeat : Word::Down) : Word::Up, KeyText(vk));
  if (vk >= 0 && vk < 256) Held[vk] = down;
}

void BeginTimer(const Timer& t, int64_t now) {
  if (!Recording()) return;
  NoticeDroppedKeys();
  if (InRun && (now - LastFiring > RunGapMs || RunLength >= RunMax)) EndRun();
  if (!InRun) {
    WriteClock(now);
    std::fputs(Line(Word::Timers, "").c_str(), Out);
    InRun = true;
    RunLength = 0;
  }
  std::fputc(TimerCode(t), Out);
  Flush();
  LastFiring = now;
  ++RunLength;
  Polls = 0;
  WasPlaying = Timer1.enabled;
  Firing = &t;
}

// The check values an event owes: after the event that ends a game and every 100th tick.
void EndEvent() {
  if (!Recording()) return;
  bool gameEnded = WasPlaying && !Timer1.enabled;
  bool hundredth = Firing == &Timer1 && Timer1.fired % 100 == 0;
  if (gameEnded || hundredth) Write(CheckLine());
  Firing = nullptr;
  WasPlaying = Timer1.enabled;
}

void TapKeyDown(int vk, bool repeat) {
  BeginKey(vk, true, repeat);
  GameHandlers.keyDown(vk, repeat);
  EndEvent();
}

void TapKeyUp(int vk) {
  BeginKey(vk, false, false);
  GameHandlers.keyUp(vk);
  EndEvent();
}

void TapMinimize() {
  BeginEvent(Word::Minimize);
  GameHandlers.minimize();
  EndEvent();
}

void TapRestore() {
  BeginEvent(Word::Restore);
  GameHandlers.restore();
  EndEvent();
}

void TapFocusLost() {
  BeginEvent(Word::FocusLost);
  GameHandlers.focusLost();
  EndEvent();
}

void TapClose() {
  BeginEvent(Word::Close);
  GameHandlers.close();
}

void TapTimer(Timer& t, int64_t now) {
  BeginTimer(t, now);
  GameHandlers.timer(t, now);
  EndEvent();
}

void TapAnswer(bool ok, const std::string& text) {
  BeginEvent(ok ? Word::Answer : Word::Cancel, ok ? text : "");
  GameHandlers.answer(ok, text);
  EndEvent();
}

const EventHandlers Tapped = {TapKeyDown, TapKeyUp,      TapMinimize, TapRestore,  TapClose,
                              TapTimer,   PresentOnIdle, TapAnswer,   TapFocusLost};
}  // namespace

bool RecordOpen(const std::string& path, std::string& why) {
  Out = std::fopen(path.c_str(), "wb");
  if (!Out) why = "cannot write the record " + path + ": " + std::strerror(errno);
  OutPath = path;
  return Out != nullptr;
}

bool Recording() { return Out && !Ended; }

const EventHandlers& RecordedHandlers() { return Recording() ? Tapped : GameHandlers; }

void RecordedStart() {
  RecordBegin();
  StartProgram();
  if (Recording()) Write(CheckLine());
}

bool RecordEnd(int64_t now, std::string& why) {
  if (!Recording()) return true;
  WriteClock(now);
  Write(CheckLine());
  Write(NameOf(Word::End));
  if (std::fclose(Out) != 0 && WriteError.empty()) WriteError = std::strerror(errno);
  Out = nullptr;
  Ended = true;
  if (WriteError.empty()) return true;
  why = "cannot write the record " + OutPath + ": " + WriteError;
  // What was written is not the whole run: no file is better than one that is cut short. It is
  // written where it stands as the run goes, so that it can be watched.
  if (!IsSpecialFile(OutPath)) std::remove(OutPath.c_str());
  return false;
}

std::string CheckLine() {
  std::vector<StatePart> parts = StateParts();
  std::vector<uint64_t> hashes;
  std::string digest;
  for (const auto& p : parts) {
    hashes.push_back(p.hash);
    char b[4];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(p.hash & 0xff));
    digest += b;
  }
  char head[64];
  std::snprintf(head, sizeof head, "%s %llu %016llx ", NameOf(Word::Check),
                static_cast<unsigned long long>(Timer1.fired),
                static_cast<unsigned long long>(HashOfParts(hashes)));
  return head + digest;
}

char TimerCode(const Timer& t) {
  if (&t == &Timer1) return '1';
  if (&t == &Timer2) return '2';
  return 'D';
}

Timer* TimerFromCode(char code) {
  switch (code) {
    case '1': return &Timer1;
    case '2': return &Timer2;
    case 'D': return &TimerDemo;
    default: return nullptr;
  }
}

Timer* TimerFromName(const std::string& name) {
  for (Timer* t : {&Timer1, &Timer2, &TimerDemo})
    if (name == t->name) return t;
  return nullptr;
}

std::string EscapeText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += char(c);
  }
  return out;
}

bool UnescapeText(const std::string& escaped, std::string& text) {
  text.clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i >= escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': text += '\\'; break;
      case 'r': text += '\r'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'x': {
        int hi = i + 1 < escaped.size() ? HexDigit(escaped[i + 1]) : -1;
        int lo = i + 2 < escaped.size() ? HexDigit(escaped[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        text += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}
