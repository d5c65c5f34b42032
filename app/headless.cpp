// The headless run: Main on a virtual clock, driven by a script.
//
// Script format, version 1: one command per line; blank lines and lines whose first
// non-blank character is '#' are ignored.
//   seed N              (before any other command) seeds the generator with N
//   wait MS             advance the clock; due timers fire in due order
//   ticks N             advance until Timer1 fired N more times (stops if it is disabled)
//   down KEY | up KEY | repeat KEY | press KEY
//   answer TEXT | cancel                    close the input dialog
//   music-end | music-end-in-tick
//   minimize | restore | close
//   set NAME VALUE | expect NAME VALUE | dump | screenshot FILE
// KEY is a virtual-key code or a name (Enter, Esc, Space, Left, ..., F1-F12, A-Z, 0-9).
#include "app/headless.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include "app/events.h"
#include "app/inspect.h"
#include "app/startup.h"
#include "app/window.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "platform/media.h"
#include "platform/timers.h"
#include "platform/window.h"

// Plays a script against the game on a virtual clock. RunHeadless has ParseScript check every line
// before the game starts, then feeds the lines in order to Run, which calls the event handlers or
// reads and writes the state by name. Time moves only through Advance and AdvanceTicks, which step
// the clock from one timer deadline to the next. A status of 0 or more from Run ends the script
// and becomes the result of the run.
extern void (*MidTickHook)();

namespace {
bool MusicEndPending = false;

void EndMusicInTick() {
  if (!MusicEndPending) return;
  // Cleared before the call, so one command ends the music once; repeating it before the hook runs
  // adds no second end.
  MusicEndPending = false;
  MediaMusicEnded();
}

const char* const Commands[] = {"seed", "wait", "ticks", "down", "up", "repeat", "press", "answer",
                                "cancel", "music-end", "music-end-in-tick", "minimize", "restore",
                                "close", "set", "expect", "dump", "screenshot"};

bool NeedsNumber(const std::string& c) { return c == "seed" || c == "wait" || c == "ticks"; }
bool NeedsKey(const std::string& c) { return c == "down" || c == "up" || c == "repeat" || c == "press"; }
bool TakesNothing(const std::string& c) {
  return c == "cancel" || c == "music-end" || c == "music-end-in-tick" || c == "minimize" ||
         c == "restore" || c == "close" || c == "dump";
}

// Twelve digits at most keep the later atoll calls from overflowing. This also limits a script's
// seed to 999999999999.
bool IsCount(const std::string& s) {
  return !s.empty() && s.size() <= 12 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A name listed in Commands but given no branch in Run passes here and then does nothing, so a new
// command needs both.
std::string Check(const ScriptLine& l) {
  const std::string& c = l.command;
  if (std::find(std::begin(Commands), std::end(Commands), c) == std::end(Commands))
    return "unknown command '" + c + "'";
  if (NeedsNumber(c) && !IsCount(l.argument)) return c + " needs a whole number";
  if (NeedsKey(c) && VirtualKeyFromName(l.argument) < 0) return "unknown key '" + l.argument + "'";
  if (TakesNothing(c) && !l.argument.empty()) return c + " takes no argument";
  // A trailing space is enough: "expect HiName[0] " compares with an empty value.
  if ((c == "set" || c == "expect") && l.argument.find(' ') == std::string::npos)
    return c + " needs a name and a value";
  if (c == "screenshot" && l.argument.empty()) return "screenshot needs a file name";
  return {};
}

// The next timer is looked up afresh each round because a handler may change the timers. With one
// due at 100 and then at 200, a wait of 250 from 0 fires it at both and leaves the clock at 250. A
// timer due exactly at the target still fires.
void Advance(int64_t target) {
  for (;;) {
    Timer* t = NextDueTimer();
    if (!t || t->due > target) break;
    SetVirtualClock(t->due);
    OnTimer(*t, t->due);
  }
  SetVirtualClock(target);
}

// Other timers that fall due on the way fire too, but only Timer1 counts. Its enabled test also
// backs the use of t without a null check, and the clock stays at the last deadline fired.
void AdvanceTicks(long long n) {
  uint64_t goal = Timer1.fired + static_cast<uint64_t>(n);
  while (Timer1.fired < goal && Timer1.enabled) {
    Timer* t = NextDueTimer();
    SetVirtualClock(t->due);
    OnTimer(*t, t->due);
  }
}

// Returns -1 to go on, 1 for a failed expectation and 2 for a set or expect that cannot be carried
// out.
int Run(const ScriptLine& l) {
  const std::string& c = l.command;
  const std::string& a = l.argument;
  if (c == "wait") Advance(NowMs() + std::atoll(a.c_str()));
  else if (c == "ticks") AdvanceTicks(std::atoll(a.c_str()));
  else if (c == "down") OnKeyDown(VirtualKeyFromName(a), false);
  else if (c == "repeat") OnKeyDown(VirtualKeyFromName(a), true);
  else if (c == "up") OnKeyUp(VirtualKeyFromName(a));
  else if (c == "press") { OnKeyDown(VirtualKeyFromName(a), false); OnKeyUp(VirtualKeyFromName(a)); }
  else if (c == "answer") { InputBoxAnswer(a); AfterEvent(); }
  else if (c == "cancel") { InputBoxCancel(); AfterEvent(); }
  else if (c == "music-end") { MediaMusicEnded(); }
  else if (c == "music-end-in-tick") MusicEndPending = true;
  else if (c == "minimize") OnMinimize();
  else if (c == "restore") OnRestore();
  else if (c == "close") OnClose();
  else if (c == "dump") std::printf("%s\n", DumpState().c_str());
  else if (c == "screenshot") {
    Surface client;
    ComposeClient(Main_p, client);
    // A failed write is only reported; the script goes on.
    if (!SaveBmp(client, a)) std::fprintf(stderr, "line %d: cannot write %s\n", l.number, a.c_str());
  } else if (c == "set" || c == "expect") {
    // Only the first space splits, so "HiName[0] A B" gives the value "A B".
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
    // Compared as text: 007 does not match 7.
    if (actual != value) {
      std::fprintf(stderr, "line %d: expected %s to be '%s', it is '%s'\n", l.number, name.c_str(),
                   value.c_str(), actual.c_str());
      return 1;
    }
  }
  return -1;
}

std::string ReadAll() {
  if (Opts.script.empty() || Opts.script == "-")
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(Opts.script, std::ios::binary);
  if (!in) Fail(2, "cannot read the script " + Opts.script);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline strips only the line feed, and the carriage return would otherwise stay in the text
    // of answer, set and expect.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    size_t sp = line.find(' ');
    ScriptLine l{number, line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1)};
    // These three keep trailing blanks as part of their text. Elsewhere they go, so "close  "
    // still passes as having no argument.
    if (l.command != "answer" && l.command != "set" && l.command != "expect")
      while (!l.argument.empty() && (l.argument.back() == ' ' || l.argument.back() == '\t'))
        l.argument.pop_back();
    std::string why = Check(l);
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    out.push_back(l);
  }
  return true;
}

int RunHeadless() {
  std::vector<ScriptLine> lines;
  std::string error;
  if (!ParseScript(ReadAll(), lines, error)) Fail(2, "malformed script, " + error);
  size_t first = 0;
  // A seed in the script replaces one from --seed, and must be in Opts before Main seeds the
  // generator.
  if (!lines.empty() && lines[0].command == "seed") {
    Opts.seeded = true;
    Opts.seed = std::strtoull(lines[0].argument.c_str(), nullptr, 10);
    first = 1;
  }
  for (size_t i = first; i < lines.size(); ++i)
    if (lines[i].command == "seed")
      Fail(2, "malformed script, line " + std::to_string(lines[i].number) + ": seed must come first");
  MidTickHook = EndMusicInTick;
  // Set before Main, so that start-up already runs on virtual time and the timers it enables count
  // from 0.
  SetVirtualClock(0);
  EventsInit();
  Main();
  AfterEvent();
  for (size_t i = first; i < lines.size(); ++i) {
    int status = Run(lines[i]);
    if (status >= 0) return status;
  }
  return 0;
}
