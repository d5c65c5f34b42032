// The line writer under the recorder and the game keeper: one record being written, its lines
// flushed one at a time, the runs of timer firings, the music polls and the held keys as the
// record knows them. The layout it writes is documented in replay/record.cpp.
#pragma once
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <string>
#include "platform/time/time.h"
#include "replay/words.h"

struct RecordWriter {
  FILE* out = nullptr;
  std::string error;   // why the first write that failed did, "" while none has
  int64_t clock = -1;  // the clock of the last at line
  bool inRun = false;  // a timers line is open
  int runLength = 0;
  int64_t lastFiring = 0;
  int polls = 0;            // music polls during the current event
  bool wasPlaying = false;  // Timer1 ran when the current event began
  const Timer* firing = nullptr;
  std::bitset<256> held;  // keys down as far as the record knows
};

void WriteLine(RecordWriter& w, const std::string& line);
void WriteClock(RecordWriter& w, int64_t now);
std::string Line(Word word, const std::string& argument);
// The lines an event writes before it runs: a release-all for keys the platform dropped, the
// clock, then the event itself.
void BeginEvent(RecordWriter& w, Word word, const std::string& argument = "");
void BeginKey(RecordWriter& w, int vk, bool down, bool repeat);
void BeginTimer(RecordWriter& w, const Timer& t, int64_t now);
// A music poll during the current event: a stopped one is written.
void NotePoll(RecordWriter& w, bool stopped);
// After the event: true when it owes a check value (it ended a game, or it was a 100th tick).
bool OwesCheck(RecordWriter& w);
// Closes the file; false with the first error of any write or of the close.
bool CloseWriter(RecordWriter& w);
