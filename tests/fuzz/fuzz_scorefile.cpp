// The score file reader on any bytes: it either takes all sixteen fields or changes nothing,
// the table screen can show whatever it took, and what the writer makes of it reads back the
// same.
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

// The table as the format keeps it: a number's leading space in the score and combo columns
// is the conversion's and is dropped on reading by design.
std::string Kept() {
  std::string out;
  for (int i = 0; i < 5; ++i) {
    std::string score = HiScore[i], combo = HiCombo[i];
    for (std::string* f : {&score, &combo}) {
      size_t digits = f->size() > 1 && (*f)[1] == '-' ? 2 : 1;
      if (f->size() > digits && (*f)[0] == ' ' &&
          f->find_first_not_of("0123456789", digits) == std::string::npos)
        f->erase(0, 1);
    }
    out += HiName[i] + '\x01' + score + '\x01' + combo + '\x01';
  }
  return out + std::to_string(Speed);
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
  const std::string read = Kept();
  std::string written = ScoreFileText();
  Sentinel();
  if (!ParseScores(written, why) || Kept() != read) std::abort();
  return 0;
}
