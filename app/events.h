// Every outside event reaches the game through these, from either backend; after each,
// the screens look at the key log and the display is presented if it changed.
#pragma once
#include <cstdint>
#include <string>
#include "game/practice.h"
#include "platform/loop/loop.h"
#include "platform/time/time.h"

void OnKeyDown(int vk, bool repeat);
void OnKeyUp(int vk);
void OnMinimize();
void OnRestore();
void OnClose();
// The window lost the focus: play pauses as on a minimize. The window loop reports it only
// when the player wants that pause.
void OnFocusLost();
// The input dialog closed: OK with its text, or Cancel.
void OnAnswer(bool ok, const std::string& text);
void OnTimer(Timer& t, int64_t now);
// A practice game starts at the choice: the Practice page's Start, R in a practice, the
// command line.
void OnPractice(const PracticeChoice& choice);
void AfterEvent();
// The window loop's pass after a batch of events.
void OnIdle();
// The idle pass of a recorded or replayed run: the display only, so that game code runs
// exactly the recorded events.
void PresentOnIdle();
// The handlers above, as the window loop takes them.
extern const EventHandlers GameHandlers;
// Wires the timers to their handlers.
void EventsInit();
// Main and the AfterEvent that follows it: the run's first event.
void StartProgram();
