// The score file: its reader, its writer and the safe replacement of it on disk.
//
// "Shoot.Dat", plain text, UTF-8 names, six lines each ended by CR LF:
//   lines 1-5  row i = 0..4: HiName(i) "," HiScore(i) "," HiCombo(i), each written as held
//              unless the reader would not give it back so (see below)
//   line 6     Speed as a number item: sign character (space or "-"), digits, one space
// The default file has five rows "***", score 10000 - 1000 * i and combo 10, both as number
// items, and Speed 10: "***, 10000 , 10 " ... " 10 ".
// Reading takes sixteen fields in order (name, score, combo of rows 0..4, then the speed);
// a comma and a line end (CR LF, CR or LF) separate fields alike, so the lines matter only
// through their separators:
//   - spaces before a field are skipped;
//   - a text field that opens with a double quote runs to the next one (line ends included),
//     without the quotes, and whatever follows up to the next separator is dropped; two
//     quotes in a row inside it stand for one quote;
//   - any other text field runs to the next comma or line end, trailing spaces dropped;
//   - the speed field runs to the next space, comma or line end and must hold a number that
//     rounds into 16 bits;
//   - anything after the sixteenth field is ignored;
//   - a text field longer than 255 bytes refuses the file (a hand-edited megabyte name stalled
//     the table screen; the program itself writes names of three characters).
// A field that holds a comma, a line end or a leading quote, or a name with spaces at its
// ends, is written quoted (its quotes doubled), so that what is written always reads back the
// same. The score and combo columns keep the number conversion's space unquoted: the reader
// dropping it is part of the format. Every table the game makes itself is written unquoted.
//
// A save replaces the file through ReplaceFile (platform/sys/sys.h).
#include "storage/scorefile.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "game/state.h"
#include "platform/sys/sys.h"
#include "storage/numbertext.h"

namespace {
const char* const FileName = "Shoot.Dat";
constexpr size_t MaxFileBytes = 16 << 20;
constexpr size_t MaxFieldBytes = 255;

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

using ReadResult = ScoreFileRead;

ReadResult ReadWhole(const std::string& path, std::string& text, std::string& why) {
  const FileCalls& fs = ActiveFileCalls;
  int fd = fs.openRead(path.c_str());
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    why = Reason("cannot open", path);
    return ReadResult::Failed;
  }
  text.clear();
  ReadResult r = ReadResult::Failed;
  if (!ReadUpTo(fs.read, fd, MaxFileBytes, text)) why = Reason("cannot read", path);
  // No table comes near this; an endless file (a device, say) would exhaust memory.
  else if (text.size() > MaxFileBytes)
    why = "cannot read " + path + ": it is larger than a score file can be";
  else r = ReadResult::Ok;
  fs.close(fd);
  return r;
}

// Splits the text into the sixteen fields, one at a time.
struct FieldReader {
  const std::string& s;
  size_t i = 0;

  static bool Separator(char c) { return c == ',' || c == '\r' || c == '\n'; }

  void SkipSeparator() {
    if (i >= s.size()) return;
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    ++i;
  }

  bool SkipSpaces() {
    while (i < s.size() && s[i] == ' ') ++i;
    return i < s.size();
  }

  // The line, counted from 1, that holds the byte at `at` (a CR LF, a CR and a LF end one).
  int LineAt(size_t at) const {
    int line = 1;
    for (size_t k = 0; k < at && k < s.size(); ++k)
      line += s[k] == '\n' || (s[k] == '\r' && (k + 1 >= s.size() || s[k + 1] != '\n'));
    return line;
  }

  // From the opening quote to the closing one (or the end), a doubled quote kept as one;
  // leaves i on the closing quote.
  void Quoted(std::string& out) {
    out.clear();
    size_t from = i + 1;
    for (;;) {
      size_t close = s.find('"', from);
      if (close == std::string::npos) {
        out.append(s, from, std::string::npos);
        i = s.size();
        return;
      }
      out.append(s, from, close - from);
      if (close + 1 < s.size() && s[close + 1] == '"') {
        out += '"';
        from = close + 2;
        continue;
      }
      i = close;
      return;
    }
  }

  // False at the end of the text, or with `why` set when the field is too long.
  bool Text(std::string& out, std::string& why) {
    if (!SkipSpaces()) return false;
    const size_t start = i;
    if (s[i] == '"') {
      Quoted(out);
      while (i < s.size() && !Separator(s[i])) ++i;
    } else {
      size_t end = s.find_first_of(",\r\n", i);
      if (end == std::string::npos) end = s.size();
      out = s.substr(i, end - i);
      while (!out.empty() && out.back() == ' ') out.pop_back();
      i = end;
    }
    if (out.size() > MaxFieldBytes) {
      why = "line " + std::to_string(LineAt(start)) + ": a field longer than " +
            std::to_string(MaxFieldBytes) + " bytes";
      return false;
    }
    SkipSeparator();
    return true;
  }

  bool Speed(int16_t& out, std::string& why) {
    if (!SkipSpaces()) {
      why = "it ends before the speed";
      return false;
    }
    size_t end = s.find_first_of(" ,\r\n", i);
    if (end == std::string::npos) end = s.size();
    std::string field = s.substr(i, end - i);
    ScannedNumber n = ScanNumber(field);
    int64_t v = RoundedValue(n);
    if (!n.found || v < INT16_MIN || v > INT16_MAX) {
      why = "the speed '" + field + "' is not a 16-bit number";
      return false;
    }
    out = static_cast<int16_t>(v);
    return true;
  }
};

}  // namespace

std::string ScoreFilePath(const std::string& folder) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + FileName;
}

ScoreFileRead ReadScoreFile(const std::string& path, std::string& text, std::string& why) {
  return ReadWhole(path, text, why);
}

namespace {
// A number as the leading-space conversion writes it: " 12", "-3".
bool IsNumberText(const std::string& f) {
  size_t i = !f.empty() && f[0] == ' ' ? 1 : 0;
  if (i < f.size() && f[i] == '-') ++i;
  return i < f.size() && f.find_first_not_of("0123456789", i) == std::string::npos;
}

// Written as held, the reader would give this field back changed.
bool NeedsQuotes(const std::string& f, bool numberColumn) {
  if (f.find_first_of(",\r\n") != std::string::npos) return true;
  size_t first = f.find_first_not_of(' ');
  if (first == std::string::npos) return !f.empty();
  if (f[first] == '"') return true;
  bool spaced = first > 0 || f.back() == ' ';
  return spaced && !(numberColumn && IsNumberText(f));
}

std::string Field(const std::string& f, bool numberColumn) {
  if (!NeedsQuotes(f, numberColumn)) return f;
  std::string out = "\"";
  for (char c : f) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
}  // namespace

std::string ScoreFileText() {
  std::string text;
  for (int i = 0; i < 5; ++i)
    text += Field(HiName[i], false) + "," + Field(HiScore[i], true) + "," +
            Field(HiCombo[i], true) + "\r\n";
  return text + NumberItem(Speed) + "\r\n";
}

std::string DefaultScoreFileText() {
  std::string text;
  for (int i = 0; i < 5; ++i)
    text += "***," + NumberItem(10000 - 1000 * i) + "," + NumberItem(10) + "\r\n";
  return text + NumberItem(10) + "\r\n";
}

bool ParseScores(const std::string& text, std::string& why) {
  why.clear();
  FieldReader r{text};
  std::string name[5], score[5], combo[5];
  for (int row = 0; row < 5; ++row) {
    std::string* fields[] = {&name[row], &score[row], &combo[row]};
    for (int f = 0; f < 3; ++f)
      if (!r.Text(*fields[f], why)) {
        if (why.empty()) why = "it ends after " + std::to_string(row * 3 + f) + " of 16 fields";
        return false;
      }
  }
  int16_t speed = 0;
  if (!r.Speed(speed, why)) return false;
  for (int row = 0; row < 5; ++row) {
    HiName[row] = name[row];
    HiScore[row] = score[row];
    HiCombo[row] = combo[row];
  }
  Speed = speed;
  return true;
}

bool LoadScores(std::string& line) {
  std::string path = ScoreFilePath(AppPath), text, why;
  RemoveStaleTemps(path);
  ReadResult r = ReadWhole(path, text, why);
  if (r == ReadResult::Missing) {
    if (!ReplaceFile(path, DefaultScoreFileText(), why)) {
      line = "cannot create the score file: " + why;
      return false;
    }
    r = ReadWhole(path, text, why);
    if (r == ReadResult::Missing) why = "cannot open " + path + ": it is still missing";
  }
  if (r != ReadResult::Ok) {
    line = "cannot read the score file: " + why;
    return false;
  }
  if (!ParseScores(text, why)) {
    line = "cannot read the score file " + path + ": " + why;
    return false;
  }
  return true;
}

bool SaveScores(std::string& line) {
  std::string why;
  if (ReplaceFile(ScoreFilePath(AppPath), ScoreFileText(), why)) return true;
  line = "cannot save the score file: " + why;
  return false;
}
