// The whole state of a run at a moment between two events, kept and put back, for watching a
// record: every global of the registry, the generator, the timers, the keys as the rules poll
// them, the display and work surfaces, the screen and the caption, and what the players hold.
// Taken only while no dialog is open, when the screens hold nothing of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Snapshot {
  std::vector<uint8_t> bytes;       // the registry's values that are not text, row after row
  std::vector<std::string> texts;   // its text values
  std::vector<uint32_t> pictures;   // the display and the work surface, run-length coded
  std::vector<int16_t> keys;        // what GetAsyncKeyState would answer for each key
  std::vector<std::string> extras;  // the caption and the players' files
  std::vector<int64_t> numbers;     // the generator, timers, surfaces' places, flags
  // Bytes held, for the memory a watcher spends per snapshot.
  size_t Size() const;
};

// False while a dialog is open: its state is not kept, so no snapshot is taken then.
bool CanSnapshot();
// clockOffset is subtracted from the timers' deadlines, so that they are kept relative to the
// record's clock and put back on another.
Snapshot TakeSnapshot(int64_t clockOffset);
// Puts the state back; the timers' deadlines on clockOffset. The music player reopens the piece
// that was open and plays it from its start when it was playing.
void RestoreSnapshot(const Snapshot& s, int64_t clockOffset);
