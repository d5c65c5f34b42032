// The list of kept games, read from the ends of their files.
#include "replay/kept.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include "app/exit.h"
#include "platform/sys/sys.h"
#include "replay/lines.h"
#include "replay/replay.h"
#include "replay/words.h"
#include "storage/folders.h"
#include "storage/replays.h"

namespace {
// A summary line comes every 100 ticks: the last of them is well inside this much of the end.
constexpr size_t TailBytes = 16 << 10;

// Its first lines say what a record is: a comment, then "replay N"; a kept game's first event,
// past the state it starts from (one line per entry), is well inside this too.
constexpr size_t HeadBytes = 16 << 10;

// The first and the last bytes of a regular file, opened without waiting on a pipe.
bool ReadEnds(const std::string& path, std::string& head, std::string& tail, std::string& why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return false;
  }
  off_t size = st.st_size;
  off_t from = size > static_cast<off_t>(TailBytes) ? size - static_cast<off_t>(TailBytes) : 0;
  tail.resize(static_cast<size_t>(size - from));
  ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
  if (n < 0) {
    why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  tail.resize(static_cast<size_t>(n));
  head.resize(std::min(HeadBytes, static_cast<size_t>(size)));
  if (from == 0) head = tail.substr(0, head.size());
  else if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
    head.clear();
  ::close(fd);
  // A cut first line belongs to what was not read.
  if (from > 0) tail.erase(0, std::min(tail.size(), tail.find('\n') + 1));
  return true;
}

// Whether the file opens as a record does: its first command is "replay N".
bool OpensAsRecord(const std::string& head) {
  std::istringstream in(head);
  std::string raw, why;
  for (int number = 1; std::getline(in, raw) && !in.eof(); ++number) {
    ScriptLine l;
    Parsed p = ParseLine(raw, number, l, why);
    if (p == Parsed::Command) return l.word == Word::Replay;
  }
  return false;
}

// A kept game's first event follows its start line and the check after it: a practice line
// marks a practice.
void ReadPractice(const std::string& head, KeptGame& g) {
  std::istringstream in(head);
  std::string raw, why;
  bool started = false;
  for (int number = 1; std::getline(in, raw) && !in.eof(); ++number) {
    ScriptLine l;
    if (ParseLine(raw, number, l, why) != Parsed::Command) continue;
    if (!started) {
      started = l.word == Word::Start;
      continue;
    }
    if (l.word == Word::Check || l.word == Word::At) continue;
    if (l.word == Word::Practice) g.practice = l.argument;
    return;
  }
}

// The last summary line's numbers, and whether the record's last command is its end.
void ReadSummary(const std::string& tail, KeptGame& g, bool& summary, bool& ended) {
  std::istringstream in(tail);
  std::string raw, why;
  summary = ended = false;
  for (int number = 1; std::getline(in, raw); ++number) {
    ScriptLine l;
    if (in.eof() && !tail.empty() && tail.back() != '\n') break;  // a line cut mid-way
    if (ParseLine(raw, number, l, why) != Parsed::Command) continue;
    ended = l.word == Word::End;
    if (l.word != Word::Summary) continue;
    std::istringstream n(l.argument);
    long long ticks, ms, score, stage, row;
    if (!(n >> ticks >> ms >> score >> stage >> row)) continue;
    g.ticks = ticks;
    g.ms = ms;
    g.score = score * 10;
    g.stage = static_cast<int>(stage) + 1;
    g.row = static_cast<int>(row);
    summary = true;
  }
}
}  // namespace

bool ReadKeptGame(const std::string& path, KeptGame& g) {
  g = KeptGame{};
  g.path = path;
  size_t slash = path.find_last_of('/');
  KeptFileName name;
  if (ParseKeptName(slash == std::string::npos ? path : path.substr(slash + 1), name)) {
    g.stamp = name.stamp;
    g.score = name.score;
    g.unfinished = name.unfinished;
  }
  std::string head, tail;
  if (!ReadEnds(path, head, tail, g.why)) {
    g.damaged = true;
    return false;
  }
  if (!OpensAsRecord(head)) {
    g.damaged = true;
    g.why = "it does not open as a record: not a kept game, or damaged";
    return false;
  }
  ReadPractice(head, g);
  bool summary, ended;
  ReadSummary(tail, g, summary, ended);
  if (!ended) g.unfinished = true;
  // A game cut short before its first hundred ticks has no summary yet, and is no less a game.
  if (!summary && !g.unfinished) {
    g.damaged = true;
    g.why = "it holds no summary line: not a kept game, or damaged";
    return false;
  }
  return true;
}

namespace {
KeptGame FromName(const std::string& path, const KeptFileName& name) {
  KeptGame g;
  g.path = path;
  g.stamp = name.stamp;
  g.score = name.score;
  g.unfinished = name.unfinished;
  return g;
}
}  // namespace

std::vector<KeptGame> ListKeptNames(const std::string& folder) {
  std::vector<KeptGame> games;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return games;
  while (dirent* e = ::readdir(d)) {
    KeptFileName name;
    if (ParseKeptName(e->d_name, name)) games.push_back(FromName(folder + "/" + e->d_name, name));
  }
  ::closedir(d);
  // The names start with the game's start, so that the newest sort last.
  std::sort(games.begin(), games.end(),
            [](const KeptGame& a, const KeptGame& b) { return a.path > b.path; });
  return games;
}

std::vector<KeptGame> ListKeptGames(const std::string& folder) {
  std::vector<KeptGame> games = ListKeptNames(folder);
  for (KeptGame& g : games) ReadKeptGame(std::string(g.path), g);
  return games;
}

bool DeleteKeptGame(const KeptGame& g, std::string& why) {
  if (::unlink(g.path.c_str()) == 0) return true;
  why = g.path + ": " + std::strerror(errno);
  return false;
}

std::vector<KeptGame> ListKeptGames() { return ListKeptGames(ReplaysFolder(DataFolder())); }

void WatchKeptGame(const KeptGame& g) {
  InputLines in;
  std::string why;
  if (!OpenInput(g.path, in, why)) Fail(ExitMalformed, "cannot read the record " + why);
  ReplayWindow(in);
}
