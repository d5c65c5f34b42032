// Dispatch of outside events, shared by the window and the headless run.
#include "app/events.h"
#include <cstdio>
#include "app/keyboard.h"
#include "app/startup.h"
#include "app/stats.h"
#include "app/window.h"
#include "game/beam.h"
#include "game/tick.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "screens/screens.h"

void EventsInit() {
  Timer1.handler = GameTick;
  Timer2.handler = ComboTick;
  TimerDemo.handler = AttractTick;
}

void AfterEvent() {
  ScreensAfterEvent();
  WindowPresent(Main_p);
}

void OnKeyDown(int vk, bool repeat) {
  KeyPressed(vk, repeat);
  KeyDown(static_cast<int16_t>(vk), 0);
  AfterEvent();
}

void OnKeyUp(int vk) {
  KeyReleased(vk);
}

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

void OnClose() { QuitGame(); }

void OnTimer(Timer& t, int64_t now) {
  if (&t == &Timer1) StatsTick(now);
  FireTimer(t, now);
  AfterEvent();
}

void EventsAtExit() {
  if (Opts.stats) StatsPrint();
}
