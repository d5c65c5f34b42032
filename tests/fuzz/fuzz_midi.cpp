// The MIDI length reader on any bytes: a length that is a real number of seconds, or a
// refusal; the music player relies on it to tell when a piece has ended.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "sound/engine/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double s = MidiSeconds(std::string(reinterpret_cast<const char*>(data), size));
  if (std::isnan(s) || std::isinf(s) || (s < 0 && s != -1)) std::abort();
  return 0;
}
