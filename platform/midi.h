// The length of a standard MIDI file, from its events and tempo changes: when the last of
// its tracks ends. The music player reads stopped from then on, not when the synthesizer
// has let the last notes ring out.
#pragma once
#include <bitset>
#include <string>

// Seconds, or a negative number when the bytes are not a standard MIDI file.
double MidiSeconds(const std::string& bytes);
double MidiFileSeconds(const std::string& path);
// The programs the piece selects on any channel, none when it is not a standard MIDI file.
std::bitset<128> MidiPrograms(const std::string& bytes);
