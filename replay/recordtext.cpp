// The texts of a record's lines, shared by the recorder, the game keeper and the replay.
#include "replay/recordtext.h"
#include <cstdio>
#include <vector>
#include "game/state.h"
#include "replay/inspect.h"
#include "replay/words.h"
#include "storage/scorefile.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Missing and Failed give different lines: a missing file is a fact the replay reproduces, while a
// failed read leaves only a comment, so no score-file command is written. The reason is escaped
// too, since a line break in it would start a new line of the record.
std::string ScoreFileLine(const std::string& folder) {
  std::string text, why;
  switch (ReadScoreFile(ScoreFilePath(folder), text, why)) {
    case ScoreFileRead::Ok: return std::string(NameOf(Word::ScoreFile)) + " " + EscapeText(text);
    case ScoreFileRead::Missing: return NameOf(Word::NoScoreFile);
    case ScoreFileRead::Failed: break;
  }
  return "# " + EscapeText(why);
}

std::string PartsLine() {
  std::string parts = NameOf(Word::Parts);
  for (const auto& p : StateParts()) parts += " " + p.name;
  return parts;
}

// The digest takes the low byte of each part's hash in StateParts order, the order PartsLine
// writes, because the replay matches digits to names by position. A part hashing to 0x1a2b3c adds
// "3c".
std::string CheckLine() {
  std::vector<StatePart> parts = StateParts();
  std::vector<uint64_t> hashes;
  std::string digest;
  for (const auto& p : parts) {
    hashes.push_back(p.hash);
    char b[4];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(p.hash & 0xff));
    digest += b;
  }
  char head[64];
  std::snprintf(head, sizeof head, "%s %llu %016llx ", NameOf(Word::Check),
                static_cast<unsigned long long>(Timer1.fired),
                static_cast<unsigned long long>(HashOfParts(hashes)));
  return head + digest;
}

// Every timer other than Timer1 and Timer2 gets D, so a further timer would need its own letter
// here and in TimerFromCode.
char TimerCode(const Timer& t) {
  if (&t == &Timer1) return '1';
  if (&t == &Timer2) return '2';
  return 'D';
}

Timer* TimerFromCode(char code) {
  switch (code) {
    case '1': return &Timer1;
    case '2': return &Timer2;
    case 'D': return &TimerDemo;
    default: return nullptr;
  }
}

Timer* TimerFromName(const std::string& name) {
  for (Timer* t : {&Timer1, &Timer2, &TimerDemo})
    if (name == t->name) return t;
  return nullptr;
}

std::string EscapeText(const std::string& text) {
  std::string out;
  // Read as unsigned, bytes from 0x80 up stay above 0x20 and pass through raw; as negative chars
  // they would be taken for control bytes.
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += char(c);
  }
  return out;
}

// On false, text keeps what was decoded before the bad escape.
bool UnescapeText(const std::string& escaped, std::string& text) {
  text.clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i >= escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': text += '\\'; break;
      case 'r': text += '\r'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'x': {
        // Here i stands on the x; a digit past the end counts as malformed. "\x1f" gives 1 * 16 +
        // 15 = 31.
        int hi = i + 1 < escaped.size() ? HexDigit(escaped[i + 1]) : -1;
        int lo = i + 2 < escaped.size() ? HexDigit(escaped[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        text += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

GameStart GameStartNow(int64_t clock) {
  GameStart s;
  s.fired = Timer1.fired;
  s.clock = clock;
  for (int i = 0; i < 5; ++i) s.table[i] = HiScore[i];
  return s;
}

std::string SummaryOf(const GameStart& start, int64_t now, int32_t score, int16_t stage) {
  int row = 0;
  // The loop ends at the first differing row, as a new entry may also shift the rows below it.
  for (int i = 0; i < 5 && row == 0; ++i)
    if (HiScore[i] != start.table[i]) row = i + 1;
  return std::to_string(Timer1.fired - start.fired) + " " + std::to_string(now - start.clock) +
         " " + std::to_string(score) + " " + std::to_string(stage) + " " + std::to_string(row);
}

// Cuts the second field: "120 6000 50 2 0" has spaces at 3 and 8 and becomes "120 50 2 0". Text
// with fewer than two spaces comes back whole.
std::string WithoutMs(const std::string& summary) {
  size_t a = summary.find(' ');
  size_t b = a == std::string::npos ? a : summary.find(' ', a + 1);
  return b == std::string::npos ? summary : summary.substr(0, a) + summary.substr(b);
}
