// The command line, then the window, the headless run or a replay.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "app/events.h"
#include "replay/script.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "app/startup.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/eventloop.h"

namespace {
const char Usage[] =
    "usage: type5806 [--seed N] [--folder DIR] [--ship-fire] [--stats] [--record FILE]\n"
    "                [--dump FILE]\n"
    "       type5806 --headless [--seed N] [--folder DIR] [--ship-fire] [--record FILE]\n"
    "                [--dump FILE] [SCRIPT]\n"
    "       type5806 [--headless] --replay FILE [--folder DIR] [--dump FILE]\n";

std::string RecordPath, ReplayPath;

bool ParseSeed(const char* s, uint64_t& out) {
  if (!*s) return false;
  char* end = nullptr;
  out = std::strtoull(s, &end, 10);
  return *end == '\0';
}

[[noreturn]] void BadUsage() {
  std::fputs(Usage, stderr);
  std::exit(2);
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
    else if (a == "--record" && hasValue) RecordPath = argv[++i];
    else if (a == "--replay" && hasValue) ReplayPath = argv[++i];
    else if (a == "--dump" && hasValue) DumpAtExit(argv[++i]);
    else if (a == "--help" || a == "-h") { std::fputs(Usage, stdout); std::exit(0); }
    else if (Opts.headless && a[0] != '-' && Opts.script.empty()) Opts.script = a;
    else BadUsage();
  }
  // A record carries its own seed and options, and is not recorded again.
  if (!ReplayPath.empty() && (!RecordPath.empty() || Opts.seeded || Opts.shipFire || !Opts.script.empty()))
    BadUsage();
}

std::string ReadRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(2, "cannot read the record " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const EventHandlers Handlers = {OnKeyDown, OnKeyUp, OnMinimize, OnRestore,
                                OnClose,   OnTimer, OnIdle,     OnAnswer};
}  // namespace

int main(int argc, char** argv) {
  ParseArgs(argc, argv);
  ShipFireEnabled = Opts.shipFire;
  SetHeadless(Opts.headless);
  std::string why;
  if (!RecordPath.empty() && !RecordOpen(RecordPath, why)) Fail(2, why);
  if (!ReplayPath.empty()) {
    std::string text = ReadRecord(ReplayPath);
    if (Opts.headless) EndProcess(ReplayHeadless(text, ReplayPath));
    if (!VideoInit()) Fail(5, "cannot start the video system");
    ReplayWindow(text, ReplayPath);
  }
  if (Opts.headless) EndProcess(RunHeadless());
  if (!VideoInit()) Fail(5, "cannot start the video system");
  EventsInit();
  StartProgram();
  RunWindowLoop(Handlers);
}
