// Start-up in its fixed order, and the pause on a resize.
#include "app/startup.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "app/exit.h"
#include "app/options.h"
#include "app/settings.h"
#include "game/random.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/language/language.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "storage/scorefile.h"
#include "storage/settingsfile.h"

namespace {
// The one-copy rule holds wherever the score file lives, so the lock goes with it; a lock
// that cannot be taken ends the start, since running unlocked would let two copies share it.
struct DataLock {
  bool taken = false;
  LockResult result = LockResult::Failed;
  std::string folder, why;
};
DataLock Lock;

std::string LockDataFolder() {
  LockResult lock = TakeDataLock();
  const std::string& folder = Lock.folder;
  if (lock == LockResult::Failed) Fail(ExitNoScoreFolder, Lock.why);
  if (lock == LockResult::HeldByAnother) {
    MessageBox(N_("複数起動は出来ません！\r\n"), N_("Shooting"));
    Fail(ExitAlreadyRunning, "another copy is already running in " + folder);
  }
  return folder;
}

}  // namespace

LockResult TakeDataLock() {
  if (Lock.taken) return Lock.result;
  Lock.taken = true;
  Lock.folder = DataFolder();
  if (Lock.folder.empty()) {
    Lock.why = "no folder for the score file: neither XDG_DATA_HOME nor HOME names one";
    return Lock.result = LockResult::Failed;
  }
  // A folder named by --folder is the user's to make; the user's data folder is ours.
  if (FolderOption.empty() && !MakeFolders(Lock.folder, Lock.why))
    return Lock.result = LockResult::Failed;
  return Lock.result = AcquireInstanceLock(Lock.folder, Lock.why);
}

void PretendAnotherCopy() {
  Lock.taken = true;
  Lock.folder = DataFolder();
  Lock.result = LockResult::HeldByAnother;
}

namespace {
uint64_t ClockSeed() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// A sheet that is present but unusable ends start-up as a missing one does, before the
// window is shown.
void LoadSheetOrEnd(Surface& s, const char* name) {
  std::string why;
  if (!LoadSheet(s, AssetFile(name), &why))
    Fail(ExitSpriteSheet, "cannot use sprite sheet " + AssetFile(name) + ": " + why);
}

void SetUpWindow() {
  SetCaption("Shoot");
  KeyPreview = False;
  PlaceSurfaces();
  for (const SpriteSheet& sheet : SpriteSheets) LoadSheetOrEnd(*sheet.surface, sheet.file);
  WindowSetIcon(AssetFile("icon.bmp"));
  WindowShow();
}
}  // namespace

void Main() {
  if (!Headless()) LoadLanguageSetting();
  std::string data = LockDataFolder(), assets = AssetFolder();
  AppPath = data;
  if (AppPath.empty() || AppPath.back() != '/') AppPath += '/';
  SetMediaFolder(assets);
  if (std::string why; !LoadScores(why)) {
    MessageBox(N_("エラーです。ファイルが開けません"), N_("エラー"));
    Fail(ExitScoreUnreadable, why);
  }
  std::string error;
  if (!Headless()) LoadSettings();
  if (!WindowCreate(error)) Fail(ExitNoWindow, "cannot open the window: " + error);
  for (const SpriteSheet& sheet : SpriteSheets)
    if (!FileExists(AssetFile(sheet.file)))
      Fail(ExitSpriteSheet, "missing sprite sheet " + AssetFile(sheet.file));
  for (auto& k : KeyLog) k = 0;
  MediaInit();
  OpenMusic("op");
  Randomize(Opts.seeded ? Opts.seed : ClockSeed());
  ResetGame();
  if (!TextInit(DisplayFont, error)) Fail(ExitNoFont, error);
  SetUpWindow();
  TimerSetInterval(TimerDemo, 100);
  TimerEnable(TimerDemo, true);
  ShowTitle();
}

void ResizePause() {
  if (ScreenMode != 1) return;
  Paused = True;
  SetCaption("Type-5806 -Pause");
}
