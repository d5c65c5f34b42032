// The score file reader on any bytes: it either takes all sixteen fields or changes nothing,
// the table screen can show whatever it took, and what the writer makes of a table the
// format can hold reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "game/state.h"
#include "screens/screens.h"
#include "storage/scorefile.h"

namespace {
std::string Table() {
  std::string out;
  for (int i = 0; i < 5; ++i) out += HiName[i] + '\x01' + HiScore[i] + '\x01' + HiCombo[i] + '\x01';
  return out + std::to_string(Speed);
}

void Sentinel() {
  for (int i = 0; i < 5; ++i) {
    HiName[i] = "sentinel";
    HiScore[i] = "1";
    HiCombo[i] = "2";
  }
  Speed = 12345;
}

// A text field the reader gives back unchanged once written: no separator, no quote, no
// space at either end, not empty.
bool Holdable(const std::string& f) {
  if (f.empty() || f.front() == ' ' || f.back() == ' ') return false;
  return f.find_first_of(",\"\r\n") == std::string::npos;
}

bool TableHoldable() {
  for (int i = 0; i < 5; ++i)
    if (!Holdable(HiName[i]) || !Holdable(HiScore[i]) || !Holdable(HiCombo[i])) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), why;
  Sentinel();
  const std::string before = Table();
  if (!ParseScores(text, why)) {
    if (why.empty() || Table() != before) std::abort();
    return 0;
  }
  for (const PrintLine& l : TableLines())
    if (l.text.empty()) std::abort();
  if (!TableHoldable()) return 0;
  const std::string read = Table();
  std::string written = ScoreFileText();
  Sentinel();
  if (!ParseScores(written, why) || Table() != read) std::abort();
  return 0;
}
