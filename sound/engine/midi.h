// The length of a standard MIDI file, from its events and tempo changes: when the last of
// its tracks ends. The music player reads stopped from then on, not when the synthesizer
// has let the last notes ring out.
#pragma once
#include <bitset>
#include <string>

// Seconds, or a negative number when the bytes are not a standard MIDI file.
double MidiSeconds(const std::string& bytes);
double MidiFileSeconds(const std::string& path);
// What a piece plays, none of it when it is not a standard MIDI file: the programs that sound
// (selected on a channel that plays notes, or program 0 there before any is selected), and for
// each program the keys that may sound with it (those played on a channel that takes it).
struct MidiUse {
  std::bitset<128> programs;
  std::bitset<128> keys[128];
};
MidiUse MidiUsed(const std::string& bytes);
