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
// The window lost the focus: play pauses as on a minimize, when the player wants it.
void OnFocusLost();
// The same pause as a record gives it.
void FocusPause();
// The input dialog closed: OK with its text, or Cancel.
void OnAnswer(bool ok, const std::string& text);
void OnTimer(Timer& t, int64_t now);
void AfterEvent();
// The window loop's pass after a batch of events.
void OnIdle();
// Wires the timers to their handlers.
void EventsInit();
// Main and the AfterEvent that follows it: the run's first event.
void StartProgram();
// Writes the state dump to this file when the process ends.
void DumpAtExit(const std::string& path);
// Last words before the process ends (statistics, the record, the replay's verdict, the dump).
// A run that would end with exitStatus 0 ends with RecordWriteStatus when its record could not
// be written whole.
void EventsAtExit(int exitStatus);
