// Every outside event reaches the game through these, from either backend; after each,
// the screens look at the key log and the display is presented if it changed.
#pragma once
#include <cstdint>
#include <string>
#include "platform/timers.h"

void OnKeyDown(int vk, bool repeat);
void OnKeyUp(int vk);
void OnMinimize();
void OnRestore();
void OnClose();
void OnTimer(Timer& t, int64_t now);
void AfterEvent();
// Wires the timers to their handlers.
void EventsInit();
// Last words before the process ends (statistics, the record file).
void EventsAtExit();
