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
//   practice TEXT           a practice game started at TEXT (POINT,ships=N,gauge=N)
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
#include "replay/keep.h"
#include "replay/words.h"
#include "replay/writer.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "storage/scorefile.h"

namespace {
bool TapPoll(bool stopped);
RecordWriter Run;  // the whole run's record
std::string OutPath;
bool Ended = false;

void Write(const std::string& line) { WriteLine(Run, line); }

// The score file as start-up is about to read it, by the same path and reader. One that cannot
// be read is left to start-up, which ends the run as it does without a record.
std::string FirstScoreFileLine() {
  std::string folder = DataFolder();
  if (folder.empty()) return NameOf(Word::NoScoreFile);
  return ScoreFileLine(folder);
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
  Write(FirstScoreFileLine());
  Write(PartsLine());
  WriteClock(Run, NowMs());
  Write(NameOf(Word::Start));
  Run.polls = 0;
  MusicPollSeam = TapPoll;
}

// Each event goes to both writers: the whole run's and the kept game's (replay/keep.h).
void Begin(Word word, const std::string& argument = "") {
  KeepBeforeEvent(word, argument);
  if (Recording()) BeginEvent(Run, word, argument);
  if (RecordWriter* game = KeptGameWriter()) BeginEvent(*game, word, argument);
}

void BeginKeyEvent(int vk, bool down, bool repeat) {
  KeepBeforeEvent(down ? (repeat ? Word::Repeat : Word::Down) : Word::Up, KeyText(vk));
  if (Recording()) BeginKey(Run, vk, down, repeat);
  if (RecordWriter* game = KeptGameWriter()) BeginKey(*game, vk, down, repeat);
}

// The check values an event owes: after the event that ends a game and every 100th tick.
void EndEvent() {
  if (Recording() && OwesCheck(Run)) Write(CheckLine());
  KeepAfterEvent();
}

void TapKeyDown(int vk, bool repeat) {
  BeginKeyEvent(vk, true, repeat);
  GameHandlers.keyDown(vk, repeat);
  EndEvent();
}

void TapKeyUp(int vk) {
  BeginKeyEvent(vk, false, false);
  GameHandlers.keyUp(vk);
  EndEvent();
}

void TapMinimize() {
  Begin(Word::Minimize);
  GameHandlers.minimize();
  EndEvent();
}

void TapRestore() {
  Begin(Word::Restore);
  GameHandlers.restore();
  EndEvent();
}

void TapFocusLost() {
  Begin(Word::FocusLost);
  GameHandlers.focusLost();
  EndEvent();
}

void TapClose() {
  Begin(Word::Close);
  GameHandlers.close();
}

void TapTimer(Timer& t, int64_t now) {
  KeepBeforeTimer(t);
  if (Recording()) BeginTimer(Run, t, now);
  if (RecordWriter* game = KeptGameWriter()) BeginTimer(*game, t, now);
  GameHandlers.timer(t, now);
  EndEvent();
}

void TapAnswer(bool ok, const std::string& text) {
  Begin(ok ? Word::Answer : Word::Cancel, ok ? text : "");
  GameHandlers.answer(ok, text);
  EndEvent();
}

bool TapPoll(bool stopped) {
  if (Recording()) NotePoll(Run, stopped);
  KeepPoll(stopped);
  return stopped;
}

const EventHandlers Tapped = {TapKeyDown, TapKeyUp,      TapMinimize, TapRestore,  TapClose,
                              TapTimer,   PresentOnIdle, TapAnswer,   TapFocusLost};
}  // namespace

bool RecordOpen(const std::string& path, std::string& why) {
  Run.out = std::fopen(path.c_str(), "wb");
  if (!Run.out) why = "cannot write the record " + path + ": " + std::strerror(errno);
  OutPath = path;
  return Run.out != nullptr;
}

bool Recording() { return Run.out && !Ended; }

const EventHandlers& RecordedHandlers() {
  return Recording() || KeepingGames() ? Tapped : GameHandlers;
}

void RecordedStart() {
  RecordBegin();
  StartProgram();
  if (Recording()) Write(CheckLine());
}

void RecordedPractice(const PracticeChoice& choice) {
  const bool tapped = Recording() || KeepingGames();
  if (tapped) Begin(Word::Practice, PracticeText(choice));
  OnPractice(choice);
  if (tapped) EndEvent();
}

void RecordKeptGames(const std::string& dataFolder, int keep) {
  KeepGames(dataFolder, keep);
  if (KeepingGames()) MusicPollSeam = TapPoll;
}

bool RecordEnd(int64_t now, std::string& why) {
  if (!Recording()) return true;
  WriteClock(Run, now);
  Write(CheckLine());
  Write(NameOf(Word::End));
  Ended = true;
  if (CloseWriter(Run)) return true;
  why = "cannot write the record " + OutPath + ": " + Run.error;
  // What was written is not the whole run: no file is better than one that is cut short. It is
  // written where it stands as the run goes, so that it can be watched.
  if (!IsSpecialFile(OutPath)) std::remove(OutPath.c_str());
  return false;
}
