// The record loader on any bytes: it loads the record or refuses it naming a line that exists
// and a reason, without a crash, an overflow or memory out of proportion to the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), why;
  int line = -1;
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!LoadRecordOnly(text, line, why) && (why.empty() || line < 1 || line > lines)) std::abort();
  return 0;
}
