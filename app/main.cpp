// The command line, then either the window or the headless run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "app/events.h"
#include "app/headless.h"
#include "app/startup.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/eventloop.h"

namespace {
const char Usage[] =
    "usage: type5806 [--seed N] [--folder DIR] [--ship-fire] [--stats]\n"
    "       type5806 --headless [--seed N] [--folder DIR] [--ship-fire] [SCRIPT]\n";

bool ParseSeed(const char* s, uint64_t& out) {
  if (!*s) return false;
  char* end = nullptr;
  out = std::strtoull(s, &end, 10);
  return *end == '\0';
}

void ParseArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--headless") Opts.headless = true;
    else if (a == "--ship-fire") Opts.shipFire = true;
    else if (a == "--stats") Opts.stats = true;
    else if (a == "--seed" && hasValue && ParseSeed(argv[i + 1], Opts.seed)) { Opts.seeded = true; ++i; }
    else if (a == "--folder" && hasValue) Opts.folder = argv[++i];
    else if (a == "--help" || a == "-h") { std::fputs(Usage, stdout); std::exit(0); }
    else if (Opts.headless && a[0] != '-' && Opts.script.empty()) Opts.script = a;
    else { std::fputs(Usage, stderr); std::exit(2); }
  }
}

const EventHandlers Handlers = {OnKeyDown, OnKeyUp, OnMinimize, OnRestore, OnClose, OnTimer, AfterEvent};
}  // namespace

int main(int argc, char** argv) {
  ParseArgs(argc, argv);
  ShipFireEnabled = Opts.shipFire;
  SetHeadless(Opts.headless);
  if (Opts.headless) EndProcess(RunHeadless());
  if (!VideoInit()) Fail(5, "cannot start the video system");
  EventsInit();
  Main();
  AfterEvent();
  RunWindowLoop(Handlers);
}
