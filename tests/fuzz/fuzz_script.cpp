// The script and record reader on any bytes: it accepts or names a line that exists, and
// every line it accepts is one command with its argument on one line. The record's text
// escapes undo each other exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "replay/lines.h"
#include "replay/record.h"
#include "replay/replay.h"

namespace {
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void CheckEscapes(const std::string& text) {
  std::string back;
  std::string escaped = EscapeText(text);
  if (escaped.find_first_of("\r\n") != std::string::npos) std::abort();
  if (!UnescapeText(escaped, back) || back != text) std::abort();
  std::string once;
  if (UnescapeText(text, once) && (!UnescapeText(EscapeText(once), back) || back != once))
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), error;
  std::vector<ScriptLine> lines;
  int bad = 0;
  (void)IsRecord(text);
  if (!ParseScript(text, lines, error, &bad)) {
    if (error.empty() || bad < 1 || bad > LineCount(text)) std::abort();
  } else {
    int previous = 0;
    for (const ScriptLine& l : lines) {
      if (l.command.empty() || l.number <= previous || l.number > LineCount(text)) std::abort();
      if ((l.command + l.argument).find('\n') != std::string::npos) std::abort();
      previous = l.number;
    }
  }
  CheckEscapes(text);
  return 0;
}
