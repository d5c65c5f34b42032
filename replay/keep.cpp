// The game keeper: every game of the window run as a record of its own, from the state before
// the event that starts it, written as it goes under a temporary name, renamed when it ends.
#include "replay/keep.h"
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>
#include "app/options.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/input/input.h"
#include "platform/sys/sys.h"
#include "replay/inspect.h"
#include "replay/kept.h"
#include "replay/recordtext.h"
#include "screens/screens.h"
#include "storage/folders.h"
#include "storage/numbertext.h"
#include "storage/replays.h"
#include "storage/scorefile.h"

namespace {
std::string Data, Folder;  // the data folder, and its replays/
int Keep = 0;

// Between games: the state before the event being dispatched, should it start a game.
struct Before {
  bool taken = false;
  std::vector<NamedValue> state;
  std::string check;
  GameStart start;
  std::string line;          // the event as the record writes it
  std::vector<int> stopped;  // its music polls that read stopped
  int polls = 0;
};
Before Pending;

// The game being kept.
struct Kept {
  bool open = false;
  RecordWriter w;
  std::string temp, stamp;
  GameStart start;
  bool ended = false;  // Timer1 stopped: the result and the name entry are what is left
  int32_t score = 0;   // as the game ended
  int16_t stage = 0;
  bool practice = false;  // started by a practice line: it ends with no table
};
Kept Game;

void Say(const std::string& why) { std::fprintf(stderr, "type5806: %s\n", why.c_str()); }

bool Playing() { return ScreenMode == 1; }

// A practice starts a new game from play too (R, or the Practice page over a game).
void TakeSnapshot(const std::string& line, bool practice) {
  Pending.taken = practice || !Playing();
  if (!Pending.taken) return;
  Pending.state = StartState();
  Pending.check = CheckLine();
  Pending.start = GameStartNow(NowMs());
  Pending.line = line;
  Pending.stopped.clear();
  Pending.polls = 0;
}

// A new file by a name no one else uses, never through a link (planted or not): the next
// count while the name is taken.
int CreateGameFile(const std::string& stamp, std::string& path) {
  static unsigned made = 0;
  int fd = -1;
  for (int tries = 0; tries < 100; ++tries) {
    path = Folder + "/" + KeptTempName(stamp, static_cast<long>(::getpid()), ++made);
    fd = ActiveFileCalls.openWrite(path.c_str());
    if (fd >= 0 || errno != EEXIST) break;
  }
  return fd;
}

void Abandon(const std::string& why) {
  Say("cannot keep the game's replay " + Game.temp + ": " + why + "; the game goes on");
  CloseWriter(Game.w);
  ActiveFileCalls.remove(Game.temp.c_str());
  Game = Kept{};
}

// A failed write costs the replay, never the game.
void CheckWrites() {
  if (Game.open && !Game.w.error.empty()) Abandon(Game.w.error);
}

void Write(const std::string& line) { WriteLine(Game.w, line); }

void WriteHeader() {
  Write("# type5806 game of " + Game.stamp +
        ": play it back with type5806 --replay FILE [--headless]");
  Write(Line(Word::Replay, std::to_string(GameRecordFormat)));
  Write(Line(Word::Seed, std::to_string(Opts.seed)));
  if (ShipFireEnabled) Write(NameOf(Word::ShipFire));
  Write(ScoreFileLine(Data));
  Write(PartsLine());
  for (const NamedValue& v : Pending.state)
    Write(Line(Word::State, v.name + " " + EscapeText(v.value)));
  WriteClock(Game.w, Pending.start.clock);
  Write(NameOf(Word::Start));
  Write(Pending.check);
  Write(Pending.line);
  for (int n : Pending.stopped) Write(Line(Word::MusicStopped, std::to_string(n)));
}

void StartKeptGame() {
  Game = Kept{};
  Game.stamp = StampOf(std::time(nullptr));
  std::string why;
  if (!MakeFolders(Folder, why)) {
    Say("cannot keep the game's replay: " + why + "; the game goes on");
    return;
  }
  int fd = CreateGameFile(Game.stamp, Game.temp);
  FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!out) {
    Say("cannot keep the game's replay: cannot create " + Game.temp + ": " + std::strerror(errno) +
        "; the game goes on");
    if (fd >= 0) ::close(fd);
    return;
  }
  Game.open = true;
  Game.w.out = out;
  Game.start = Pending.start;
  Game.practice = Pending.line.rfind(NameOf(Word::Practice), 0) == 0;
  WriteHeader();
  for (int vk = 0; vk < 256; ++vk) Game.w.held[vk] = KeyIsDown(vk);
  Game.w.wasPlaying = Timer1.enabled;
  CheckWrites();
}

void WriteCheck() {
  Write(CheckLine());
  int32_t score = Game.ended ? Game.score : Score;
  int16_t stage = Game.ended ? Game.stage : StageNo;
  Write(Line(Word::Summary, SummaryOf(Game.start, Game.w.clock, score, stage)));
}

void NoteGameEnd() {
  if (Game.ended || Timer1.enabled) return;
  Game.ended = true;
  Game.score = Game.practice ? PracticeEndScore : Score;
  Game.stage = Game.practice ? PracticeEndStage : StageNo;
}

std::vector<int64_t> TableScores() {
  std::vector<int64_t> scores;
  for (const auto& s : HiScore)
    scores.push_back(static_cast<int64_t>(NumberValue(ScanNumber(s))) * 10);
  return scores;
}

void Prune() {
  std::vector<KeptEntry> entries;
  for (const KeptGame& g : ListKeptGames(Folder)) {
    size_t slash = g.path.find_last_of('/');
    entries.push_back({g.path.substr(slash + 1), g.score, g.row > 0});
  }
  for (const std::string& file : KeptToRemove(entries, Keep, TableScores()))
    ActiveFileCalls.remove((Folder + "/" + file).c_str());
}

// The finished name, never over a file that is there: the temporary file takes a second name
// (the next count while one is taken) and loses its first.
bool Rename(const std::string& temp, const std::string& stamp, int64_t shownScore, bool unfinished,
            std::string& name) {
  for (int count = 1; count < 100; ++count) {
    name = Folder + "/" + KeptName(stamp, shownScore, unfinished, count);
    if (::link(temp.c_str(), name.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void FinishKeptGame(int64_t now) {
  WriteClock(Game.w, now);
  NoteGameEnd();
  WriteCheck();
  Write(NameOf(Word::End));
  if (Game.w.error.empty() && (std::fflush(Game.w.out) != 0 || ::fsync(fileno(Game.w.out)) != 0))
    Game.w.error = std::strerror(errno);
  if (!CloseWriter(Game.w)) return Abandon(Game.w.error);
  std::string name;
  if (!Rename(Game.temp, Game.stamp, int64_t{Game.score} * 10, false, name))
    Say("cannot name the game's replay " + name + ": " + std::strerror(errno) + "; it stays as " +
        Game.temp);
  Game = Kept{};
  Prune();
}

bool ProcessGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A kept game whose process died on its way (a crash, a kill) is kept as far as it went.
void Recover() {
  DIR* d = ::opendir(Folder.c_str());
  if (!d) return;
  std::vector<std::string> dead;
  while (dirent* e = ::readdir(d)) {
    std::string stamp;
    long pid;
    if (ParseKeptTemp(e->d_name, stamp, pid) && pid != ::getpid() && ProcessGone(pid))
      dead.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& temp : dead) {
    std::string stamp, name;
    long pid;
    ParseKeptTemp(temp, stamp, pid);
    KeptGame g;
    ReadKeptGame(Folder + "/" + temp, g);
    if (!Rename(Folder + "/" + temp, stamp, g.score, true, name))
      Say("cannot keep the unfinished replay " + Folder + "/" + temp + ": " + std::strerror(errno));
  }
}
}  // namespace

void KeepGames(const std::string& dataFolder, int keep) {
  if (keep <= 0 || dataFolder.empty()) return;
  Data = dataFolder;
  Folder = ReplaysFolder(dataFolder);
  Keep = keep;
  Recover();
  Prune();
}

bool KeepingGames() { return Keep > 0; }

RecordWriter* KeptGameWriter() { return Game.open ? &Game.w : nullptr; }

void KeepBeforeEvent(Word word, const std::string& argument) {
  const bool practice = word == Word::Practice;
  if (KeepingGames() && Game.open && practice) FinishKeptGame(NowMs());
  if (!KeepingGames() || Game.open) return;
  TakeSnapshot(argument.empty() && word != Word::Answer ? NameOf(word) : Line(word, argument),
               practice);
}

// A game starts only on an outside event (a key on the title), never on a timer's firing: the
// title's attract timer would otherwise copy the whole state ten times a second for nothing.
void KeepBeforeTimer(const Timer&) {
  if (!KeepingGames() || Game.open) return;
  Pending.taken = false;
}

void KeepPoll(bool stopped) {
  if (Game.open) {
    NotePoll(Game.w, stopped);
    return;
  }
  ++Pending.polls;
  if (stopped) Pending.stopped.push_back(Pending.polls);
}

void KeepAfterEvent() {
  if (!KeepingGames()) return;
  if (!Game.open) {
    if (Pending.taken && Playing() && Timer1.enabled) StartKeptGame();
    Pending.taken = false;
    return;
  }
  NoteGameEnd();
  if (OwesCheck(Game.w)) WriteCheck();
  // The name entry is over, or there was none: the table shows. A practice has neither.
  if (Game.ended && (CurrentScreen() == Screen::Table || Game.practice)) FinishKeptGame(NowMs());
  CheckWrites();
}

void KeepEnd(int64_t now) {
  if (Game.open) FinishKeptGame(now);
}
