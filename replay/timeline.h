// A record held whole for watching: played forward step by step, and to any moment of its
// clock by putting back the latest snapshot before it (kept as the playback first passes) and
// playing on from there. Times are ms of the record's clock since its start step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "replay/lines.h"

// Reads the whole record and runs its start step; -1 when it is ready, else the exit status.
// In the window the clock is the real one; headless, each step sets the virtual clock. start,
// when given, runs in place of the program's start (the window and the media are up already).
int TimelineOpen(InputLines& in, bool window, void (*start)() = nullptr);
int64_t TimelineLength();  // the last step's time
int64_t TimelineAt();      // the time of the last step run
// The time of the next step; -1 when the playback has stopped or nothing is left.
int64_t TimelineNextAt();
// Runs the steps up to time at (or until the playback stops).
void TimelineRunTo(int64_t at);
// Runs the steps up to and including the next tick (a firing of Timer1).
void TimelineRunTick();
// Puts the state at time at: forward by playing on, or from a snapshot at or before it.
void TimelineSeek(int64_t at);
// The playback stopped: at its end (status 0) or where the record stops verifying; -1 while it
// goes on. StopWhy says where and why, as the message on standard error did.
int TimelineStopStatus();
const std::string& TimelineStopWhy();
// The watcher leaves before the end: the program ends with no verdict.
void TimelineLeave();
// The watcher leaves and the program goes on: the record, its snapshots and its folder let go,
// and nothing of it is said at the program's end.
void TimelineClose();
size_t TimelineSnapshots();
size_t TimelineSnapshotBytes();
// While the window waits for the next step, the game's timers are set aside and Timer1 wakes
// the loop at wake (real ms); the game gets them back before any of its code runs.
void TimelinePark(int64_t wake);
void TimelineUnpark();
