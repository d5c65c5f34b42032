// The headless run: Main on a virtual clock, driven by a script.
//
// Script format, version 2: one command per line; blank lines and lines whose first
// non-blank character is '#' are ignored.
//   seed N              (before any other command) seeds the generator with N
//   wait MS             advance the clock; due timers fire in due order
//   ticks N             advance until Timer1 fired N more times (stops if it is disabled)
//   at MS               set the clock to MS (never back); no timer fires
//   timer NAME          fire Timer1, Timer2 or TimerDemo now; it must be running
//   timers CODES        fire timers in this order, one letter each: 1 Timer1, 2 Timer2, D TimerDemo
//   down KEY | up KEY | repeat KEY | press KEY
//   release-all         every key held down is let go without a key-up (the focus was lost)
//   answer TEXT | cancel                    close the input dialog
//   music-end | music-end-in-tick
//   minimize | restore | close | focus-lost   (focus-lost: the pause of a window that lost the focus)
//   set NAME VALUE | expect NAME VALUE | dump | screenshot FILE
// KEY is a virtual-key code or a name (Enter, Esc, Space, Left, ..., F1-F12, A-Z, 0-9).
// A script whose first command is "replay" is a record (replay/record.cpp) and is verified as
// --replay does; the commands only a record holds (replay, ship-fire, score-file,
// no-score-file, parts, start, music-stopped, check, end) are refused anywhere else. A run
// recorded with --record cannot use set, which changes the game from outside its events.
#include "replay/script.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include "app/events.h"
#include "replay/inspect.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "app/startup.h"
#include "game/tick.h"
#include "platform/display.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "platform/media.h"
#include "platform/timers.h"
#include "platform/window.h"

namespace {
// Set by music-end-in-tick and cleared by EndMusicInTick, so several requests before the next tick
// still end the music once.
bool MusicEndPending = false;

// RunHeadless installs this as MidTickHook. The flag is cleared before MediaMusicEnded runs, so
// one request is used up by one call and later ticks pass straight through.
void EndMusicInTick() {
  if (!MusicEndPending) return;
  MusicEndPending = false;
  MediaMusicEnded();
}

const char* const Commands[] = {"seed", "wait", "ticks", "at", "timer", "timers", "down", "up", "repeat",
                                "press", "release-all", "answer", "cancel", "music-end",
                                "music-end-in-tick", "minimize", "restore", "focus-lost", "close", "set", "expect",
                                "dump", "screenshot", "replay", "ship-fire", "score-file",
                                "no-score-file", "parts", "start", "music-stopped", "check", "end"};
const char* const RecordOnly[] = {"replay", "ship-fire", "score-file", "no-score-file", "parts",
                                  "start", "music-stopped", "check", "end"};

bool IsOneOf(const std::string& c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (c == n) return true;
  return false;
}

bool NeedsNumber(const std::string& c) {
  return IsOneOf(c, {"wait", "ticks", "at", "replay", "music-stopped"});
}
bool NeedsKey(const std::string& c) { return IsOneOf(c, {"down", "up", "repeat", "press"}); }
bool TakesNothing(const std::string& c) {
  return IsOneOf(c, {"cancel", "music-end", "music-end-in-tick", "minimize", "restore", "focus-lost", "close", "dump",
                     "release-all", "ship-fire", "no-score-file", "start", "end"});
}
// Arguments taken exactly as written, trailing blanks included.
bool TakesRawText(const std::string& c) { return IsOneOf(c, {"answer", "set", "expect", "score-file"}); }

// The default limit of 12 digits keeps every accepted count well inside a 64-bit integer, so the
// runner can use atoll without checking for overflow. Signs, blanks and the empty string are
// refused.
bool IsCount(const std::string& s, size_t digits = 12) {
  return !s.empty() && s.size() <= digits && s.find_first_not_of("0123456789") == std::string::npos;
}

// Seeds take the whole unsigned 64-bit range.
bool IsSeed(const std::string& s) {
  // Fewer than 20 digits always fit. At exactly 20, both strings have the same length, so
  // comparing them as text orders them as numbers: 18446744073709551615 passes and
  // 18446744073709551616 does not.
  return IsCount(s, 20) && (s.size() < 20 || s <= "18446744073709551615");
}

// Only lower-case digits count, so a check value has one spelling and A-F is refused.
bool IsHex(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string CheckCheck(const std::string& a) {
  std::istringstream in(a);
  std::string tick, hash, digest, extra;
  in >> tick >> hash >> digest >> extra;
  if (!IsCount(tick) || hash.size() != 16 || !IsHex(hash) || !IsHex(digest) || digest.size() % 2 ||
      !extra.empty())
    return "check needs a tick, a hash of 16 hex digits and a digest of hex digit pairs";
  return {};
}

std::string Check(const ScriptLine& l) {
  const std::string& c = l.command;
  const std::string& a = l.argument;
  if (std::find(std::begin(Commands), std::end(Commands), c) == std::end(Commands))
    return "unknown command '" + c + "'";
  if (NeedsNumber(c) && !IsCount(a)) return c + " needs a whole number";
  if (c == "seed" && !IsSeed(a)) return "seed needs a whole number below 2^64";
  if (NeedsKey(c) && VirtualKeyFromName(a) < 0) return "unknown key '" + a + "'";
  if (TakesNothing(c) && !a.empty()) return c + " takes no argument";
  if ((c == "set" || c == "expect") && a.find(' ') == std::string::npos)
    return c + " needs a name and a value";
  if (c == "screenshot" && a.empty()) return "screenshot needs a file name";
  if (c == "timer" && !TimerFromName(a)) return "unknown timer '" + a + "' (Timer1, Timer2 or TimerDemo)";
  if (c == "timers" && (a.empty() || a.find_first_not_of("12D") != std::string::npos))
    return "timers needs a run of the letters 1, 2 and D";
  if (c == "parts" && a.empty()) return "parts needs the names of the state parts";
  if (c == "check") return CheckCheck(a);
  return {};
}

void Advance(int64_t target) {
  for (;;) {
    Timer* t = NextDueTimer();
    if (!t || t->due > target) break;
    SetVirtualClock(t->due);
    OnTimer(*t, t->due);
  }
  SetVirtualClock(target);
}

void AdvanceTicks(long long n) {
  uint64_t goal = Timer1.fired + static_cast<uint64_t>(n);
  while (Timer1.fired < goal && Timer1.enabled) {
    Timer* t = NextDueTimer();
    SetVirtualClock(t->due);
    OnTimer(*t, t->due);
  }
}

// Fires a timer the script names; status 1 when it is not running.
int FireNamed(Timer& t, const ScriptLine& l) {
  if (!t.enabled) {
    std::fprintf(stderr, "line %d: %s is not running\n", l.number, t.name);
    return 1;
  }
  OnTimer(t, NowMs());
  return -1;
}

int Run(const ScriptLine& l) {
  const std::string& c = l.command;
  const std::string& a = l.argument;
  if (c == "wait") Advance(NowMs() + std::atoll(a.c_str()));
  else if (c == "ticks") AdvanceTicks(std::atoll(a.c_str()));
  else if (c == "at") {
    long long ms = std::atoll(a.c_str());
    if (ms < NowMs()) {
      std::fprintf(stderr, "line %d: at %lld is earlier than the clock (%lld)\n", l.number, ms,
                   static_cast<long long>(NowMs()));
      return 2;
    }
    SetVirtualClock(ms);
  } else if (c == "timer") return FireNamed(*TimerFromName(a), l);
  else if (c == "timers") {
    for (char code : a)
      if (int status = FireNamed(*TimerFromCode(code), l); status >= 0) return status;
  } else if (c == "down") OnKeyDown(VirtualKeyFromName(a), false);
  else if (c == "repeat") OnKeyDown(VirtualKeyFromName(a), true);
  else if (c == "up") OnKeyUp(VirtualKeyFromName(a));
  else if (c == "press") { OnKeyDown(VirtualKeyFromName(a), false); OnKeyUp(VirtualKeyFromName(a)); }
  else if (c == "release-all") ReleaseAllKeys();
  else if (c == "answer") OnAnswer(true, a);
  else if (c == "cancel") OnAnswer(false, "");
  else if (c == "music-end") { MediaMusicEnded(); }
  else if (c == "music-end-in-tick") MusicEndPending = true;
  else if (c == "minimize") OnMinimize();
  else if (c == "restore") OnRestore();
  else if (c == "focus-lost") FocusPause();
  else if (c == "close") OnClose();
  else if (c == "dump") std::printf("%s\n", DumpState().c_str());
  else if (c == "screenshot") {
    Surface client;
    ComposeClient(Main_p, client);
    if (!SaveBmp(client, a)) std::fprintf(stderr, "line %d: cannot write %s\n", l.number, a.c_str());
  } else if (c == "set" || c == "expect") {
    size_t sp = a.find(' ');
    std::string name = a.substr(0, sp), value = a.substr(sp + 1);
    if (c == "set") {
      if (!WriteValue(name, value)) {
        std::fprintf(stderr, "line %d: cannot set %s to '%s'\n", l.number, name.c_str(), value.c_str());
        return 2;
      }
      return -1;
    }
    std::string actual;
    if (!ReadValue(name, actual)) {
      std::fprintf(stderr, "line %d: unknown name %s\n", l.number, name.c_str());
      return 2;
    }
    if (actual != value) {
      std::fprintf(stderr, "line %d: expected %s to be '%s', it is '%s'\n", l.number, name.c_str(),
                   value.c_str(), actual.c_str());
      return 1;
    }
  }
  return -1;
}

// A plain script may not hold what only a record holds, nor, when it is recorded, set.
void RefuseMisplaced(const std::vector<ScriptLine>& lines) {
  for (const auto& l : lines) {
    std::string where = "malformed script, line " + std::to_string(l.number) + ": ";
    if (std::find(std::begin(RecordOnly), std::end(RecordOnly), l.command) != std::end(RecordOnly))
      Fail(2, where + l.command + " belongs in a record, whose first command is replay");
    if (l.command == "set" && Recording())
      Fail(2, where + "set changes the game from outside its events, so a recorded run cannot use it");
  }
}

std::string ReadAll() {
  std::string text, why;
  if (!ReadInput(Opts.script, text, why)) Fail(2, "cannot read the script " + why);
  return text;
}
}  // namespace

bool ReadInput(const std::string& path, std::string& text, std::string& why) {
  const bool standardInput = path.empty() || path == "-";
  const std::string name = standardInput ? "from standard input" : path;
  int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    why = name + ": " + std::strerror(errno);
    if (fd > 0) ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = name + ": it is a folder";
    if (fd > 0) ::close(fd);
    return false;
  }
  text.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) why = name + ": " + std::strerror(errno);
      break;
    }
    // A device or an endless pipe would otherwise fill the memory.
    if (text.size() + static_cast<size_t>(n) > MaxInputBytes) {
      why = name + ": longer than " + std::to_string(MaxInputBytes) + " bytes";
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  if (fd > 0) ::close(fd);
  return why.empty();
}

bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error,
                 int* errorLine) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.size() > MaxLineBytes) {
      error = "line " + std::to_string(number) + ": longer than " + std::to_string(MaxLineBytes) + " bytes";
      if (errorLine) *errorLine = number;
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    size_t sp = line.find(' ');
    ScriptLine l{number, line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1)};
    if (!TakesRawText(l.command))
      while (!l.argument.empty() && (l.argument.back() == ' ' || l.argument.back() == '\t'))
        l.argument.pop_back();
    std::string why = Check(l);
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      if (errorLine) *errorLine = number;
      return false;
    }
    out.push_back(l);
  }
  return true;
}

int RunHeadless() {
  std::string text = ReadAll();
  if (IsRecord(text)) {
    if (Recording()) Fail(2, "a record cannot be recorded again; replay it instead");
    return ReplayHeadless(text, Opts.script.empty() ? "-" : Opts.script);
  }
  std::vector<ScriptLine> lines;
  std::string error;
  if (!ParseScript(text, lines, error)) Fail(2, "malformed script, " + error);
  RefuseMisplaced(lines);
  size_t first = 0;
  if (!lines.empty() && lines[0].command == "seed") {
    Opts.seeded = true;
    Opts.seed = std::strtoull(lines[0].argument.c_str(), nullptr, 10);
    first = 1;
  }
  for (size_t i = first; i < lines.size(); ++i)
    if (lines[i].command == "seed")
      Fail(2, "malformed script, line " + std::to_string(lines[i].number) + ": seed must come first");
  MidTickHook = EndMusicInTick;
  SetVirtualClock(0);
  EventsInit();
  StartProgram();
  for (size_t i = first; i < lines.size(); ++i) {
    int status = Run(lines[i]);
    if (status >= 0) return status;
  }
  return 0;
}
