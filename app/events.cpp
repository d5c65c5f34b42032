// Dispatch of outside events, shared by the window, the headless run and the replay. It does
// not know whether it is recorded: the recorder taps the handlers where the events enter.
#include "app/events.h"
#include <cstdio>
#include <cstdlib>
#include "app/exit.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/stats.h"
#include "game/beam.h"
#include "game/keyboard.h"
#include "game/practice.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/screens.h"

const EventHandlers GameHandlers = {OnKeyDown, OnKeyUp, OnMinimize, OnRestore,  OnClose,
                                    OnTimer,   OnIdle,  OnAnswer,   OnFocusLost};

void EventsInit() {
  Timer1.handler = GameTick;
  Timer2.handler = ComboTick;
  TimerDemo.handler = AttractTick;
}

void StartProgram() {
  Main();
  AfterEvent();
}

void AfterEvent() {
  ScreensAfterEvent();
  WindowPresent(Main_p);
}

void OnIdle() { AfterEvent(); }

void PresentOnIdle() { WindowPresent(Main_p); }

void OnKeyDown(int vk, bool repeat) {
  KeyPressed(vk, repeat);
  KeyDown(static_cast<int16_t>(vk), 0);
  AfterEvent();
}

void OnKeyUp(int vk) { KeyReleased(vk); }

void OnMinimize() {
  WindowSetMinimized(true);
  ResizePause();
  AfterEvent();
}

void OnRestore() {
  WindowSetMinimized(false);
  ResizePause();
  AfterEvent();
}

void OnFocusLost() {
  ResizePause();
  AfterEvent();
}

void OnClose() {
  ScreensAtQuit();
  QuitGame();
}

void OnAnswer(bool ok, const std::string& text) {
  if (ok) InputBoxAnswer(text);
  else InputBoxCancel();
  AfterEvent();
}

void OnPractice(const PracticeChoice& choice) {
  if (Speed < 1) Speed = 1;  // as a start from the title
  StartPracticeGame(choice);
  PracticeBegun();
  AfterEvent();
}

void OnTimer(Timer& t, int64_t now) {
  if (&t == &Timer1 && Opts.stats) StatsTick(now);  // the periods are kept only when asked for
  FireTimer(t, now);
  AfterEvent();
}
