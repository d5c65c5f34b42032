// The command line, then the window, the headless run or a replay.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "app/cmdline.h"
#include "app/events.h"
#include "app/exit.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/startup.h"
#include "export/export.h"
#include "extras/menu.h"
#include "extras/practice.h"
#include "extras/replays.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/loop/loop.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/harness.h"
#include "replay/headless.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "storage/folders.h"

namespace {
InputLines OpenRecord(const std::string& path) {
  InputLines in;
  std::string why;
  if (!OpenInput(path, in, why)) Fail(ExitMalformed, "cannot read the record " + why);
  return in;
}

// The X server is gone: the program quits as on a close, which a record notes as one.
void LostDisplay() {
  NoteDisplayLost();
  RecordedHandlers().close();
}

// The window mode needs a display; without one it would run on unseen. Once it is up, a
// hang-up and a lost display end the program as a close does.
void StartVideo() {
  // The font search needs no display: it runs beside the video system's start.
  TextFindAhead(DisplayFont);
  if (!VideoInit()) Fail(ExitNoWindow, "cannot start the video system");
  std::string why;
  if (!VideoShowsWindows(why)) Fail(ExitNoWindow, "no display to open the window on (" + why + ")");
  HangUpAsTerminate();
  OnDisplayLost(LostDisplay);
}
}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!ParseCommandLine(argc, argv, why)) {
    std::fprintf(stderr, "type5806: %s (type5806 --help lists the options)\n", why.c_str());
    return ExitMalformed;
  }
  // The harness has its say at the end of every run; with no record, replay or dump under way it
  // says nothing.
  SetLastWords(HarnessLastWords);
  if (!Opts.dumpPath.empty()) DumpAtExit(Opts.dumpPath);
  SetHeadless(Opts.headless);
  if (!Opts.recordPath.empty() && !RecordOpen(Opts.recordPath, why)) Fail(ExitMalformed, why);
  if (!Opts.replayPath.empty()) {
    InputLines record = OpenRecord(Opts.replayPath);
    if (!Opts.exportPath.empty()) ExportReplay(record, Opts.exportPath, Opts.scale, Opts.fps);
    if (Opts.headless) EndProcess(ReplayHeadless(record));
    StartVideo();
    ReplayWindow(record);
  }
  if (Opts.headless) {
    // The test harness keeps no games, unless a test asks it to.
    if (const char* keep = std::getenv("T5_KEEP_GAMES"); keep && *keep)
      RecordKeptGames(DataFolder(), std::atoi(keep));
    EndProcess(RunHeadless());
  }
  StartVideo();
  EventsInit();
  RecordedStart();
  RecordKeptGames(DataFolder(), KeptGamesSetting());
  EventHandlers withMenu = MenuAround(PracticeAround(RecordedHandlers()));
  if (Opts.replays) OpenReplaysScreen();
  if (!Opts.practice.empty()) PracticeFromCommandLine(Opts.practice);
  RunWindowLoop(withMenu);
}
