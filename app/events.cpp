// Dispatch of outside events, shared by the window, the headless run and the replay; a
// recording sees every one of them here, in order.
#include "app/events.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include "replay/inspect.h"
#include "game/keyboard.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "app/startup.h"
#include "app/stats.h"
#include "platform/display.h"
#include "game/beam.h"
#include "game/tick.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "screens/screens.h"

namespace {
std::string DumpPath;
}  // namespace

void EventsInit() {
  Timer1.handler = GameTick;
  Timer2.handler = ComboTick;
  TimerDemo.handler = AttractTick;
}

void StartProgram() {
  RecordBegin();
  Main();
  AfterEvent();
  RecordStarted();
}

void AfterEvent() {
  ScreensAfterEvent();
  WindowPresent(Main_p);
}

void OnIdle() {
  // Every event already ends with AfterEvent; a recorded or replayed run keeps game code out
  // of the idle pass, so that it runs exactly its recorded events.
  if (Recording() || Replaying()) WindowPresent(Main_p);
  else AfterEvent();
}

void OnKeyDown(int vk, bool repeat) {
  RecordKey(vk, true, repeat);
  KeyPressed(vk, repeat);
  KeyDown(static_cast<int16_t>(vk), 0);
  AfterEvent();
  RecordEventDone();
}

void OnKeyUp(int vk) {
  RecordKey(vk, false, false);
  KeyReleased(vk);
  RecordEventDone();
}

void OnMinimize() {
  RecordEvent("minimize");
  WindowSetMinimized(true);
  ResizePause();
  AfterEvent();
  RecordEventDone();
}

void OnRestore() {
  RecordEvent("restore");
  WindowSetMinimized(false);
  ResizePause();
  AfterEvent();
  RecordEventDone();
}

void OnFocusLost() {
  if (Replaying() || !Opts.pauseOnFocusLoss) return;
  FocusPause();
}

void FocusPause() {
  RecordEvent("focus-lost");
  ResizePause();
  AfterEvent();
  RecordEventDone();
}

void OnClose() {
  RecordEvent("close");
  QuitGame();
}

void OnAnswer(bool ok, const std::string& text) {
  RecordEvent(ok ? "answer" : "cancel", ok ? text : "");
  if (ok) InputBoxAnswer(text);
  else InputBoxCancel();
  AfterEvent();
  RecordEventDone();
}

void OnTimer(Timer& t, int64_t now) {
  RecordTimer(t, now);
  if (&t == &Timer1 && Opts.stats) StatsTick(now);  // the periods are kept only when asked for
  FireTimer(t, now);
  AfterEvent();
  RecordEventDone();
}

void DumpAtExit(const std::string& path) { DumpPath = path; }

void EventsAtExit(int exitStatus) {
  if (Opts.stats) StatsPrint();
  // One reading of the clock for the record's last line and the dump, so that they agree.
  int64_t now = NowMs();
  std::string why;
  bool recorded = RecordEnd(now, why);
  if (!recorded) std::fprintf(stderr, "type5806: %s\n", why.c_str());
  int status = ReplayAtExit();
  if (!DumpPath.empty()) {
    std::ofstream out(DumpPath, std::ios::binary);
    out << DumpState(Replaying() ? NowMs() : now) << "\n";
    if (!out) std::fprintf(stderr, "type5806: cannot write the dump %s\n", DumpPath.c_str());
  }
  ReplayCleanUp();
  if (status < 0 && !recorded && exitStatus == 0) status = RecordWriteStatus;
  if (status < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
