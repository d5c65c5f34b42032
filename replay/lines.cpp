// The lines of a script and of a record: read a line at a time from a file, standard input or
// text, each parsed and checked against its word's row (replay/words.h), and the outside events
// the two share played through a set of handlers.
#include "replay/lines.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <sstream>
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "replay/recordtext.h"

// Turns the bytes of a file, standard input or a string into checked commands. OpenInput or
// InputFromText sets up an InputLines, TakeLine cuts whole lines from its buffer while Fill reads
// more, and ParseLine makes each line a ScriptLine whose argument has passed its word's check.
// PlayEvent then relies on that check. The shared state is the buffer with in.at, the first byte
// not yet taken; StartsRecord looks ahead of it without taking anything. When a signal breaks off
// a read or an open, this hook is called if set, and the call is tried again if it returns.
void (*ReadInterrupted)() = nullptr;

namespace {
// Signs, blanks and the empty string are refused. Twelve digits stay far inside 64 bits; leading
// zeros use up the length too.
bool IsCount(const std::string& s, size_t digits = 12) {
  return !s.empty() && s.size() <= digits && s.find_first_not_of("0123456789") == std::string::npos;
}

// Seeds take the whole unsigned 64-bit range.
bool IsSeed(const std::string& s) {
  // Nineteen digits always fit. Two strings of twenty digits compare as text in the order of their
  // numbers, so 18446744073709551616 is refused by its last digit.
  return IsCount(s, 20) && (s.size() < 20 || s <= "18446744073709551615");
}

bool IsHex(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string CheckValueError(const std::string& a) {
  std::istringstream in(a);
  std::string tick, hash, digest, extra;
  in >> tick >> hash >> digest >> extra;
  // A missing word leaves its string empty, which IsCount and IsHex refuse; a fourth word lands in
  // extra.
  if (!IsCount(tick) || hash.size() != 16 || !IsHex(hash) || !IsHex(digest) || digest.size() % 2 ||
      !extra.empty())
    return "check needs a tick, a hash of 16 hex digits and a digest of hex digit pairs";
  return {};
}

bool AreCounts(const std::string& a) {
  std::istringstream in(a);
  std::string word;
  int n = 0;
  for (; in >> word; ++n)
    if (!IsCount(word)) return false;
  // Extraction skips any run of blanks, so a doubled one has to be looked for in the text itself:
  // "1 2" passes, "1  2" does not.
  return n > 0 && a.find("  ") == std::string::npos;
}

bool IsTimerCodes(const std::string& a) {
  return !a.empty() && a.find_first_not_of("12D") == std::string::npos;
}

// What is wrong with a line's argument for its word; empty when nothing is.
std::string ArgumentError(const WordRow& w, const std::string& a) {
  std::string c = w.name;
  switch (w.arg) {
    case Arg::None: return a.empty() ? "" : c + " takes no argument";
    case Arg::Count:
    case Arg::Ms: return IsCount(a) ? "" : c + " needs a whole number";
    case Arg::Seed: return IsSeed(a) ? "" : c + " needs a whole number below 2^64";
    // PlayEvent looks the name up again without testing the result, so an unknown key has to be
    // stopped here.
    case Arg::Key: return VirtualKeyFromName(a) >= 0 ? "" : "unknown key '" + a + "'";
    case Arg::Text: return "";
    case Arg::NameValue:
      // Only the blank is required: "Score " passes with an empty value, as trailing blanks are
      // kept for this kind.
      return a.find(' ') != std::string::npos ? "" : c + " needs a name and a value";
    case Arg::File: return a.empty() ? c + " needs a file name" : "";
    case Arg::TimerName:
      return TimerFromName(a) ? "" : "unknown timer '" + a + "' (Timer1, Timer2 or TimerDemo)";
    case Arg::TimerCodes:
      return IsTimerCodes(a) ? "" : c + " needs a run of the letters 1, 2 and D";
    case Arg::Names: return a.empty() ? c + " needs the names of the state parts" : "";
    case Arg::CheckValue: return CheckValueError(a);
    case Arg::Counts: return AreCounts(a) ? "" : c + " needs whole numbers, one blank between";
  }
  return {};
}

// Arguments taken exactly as written, trailing blanks included.
bool TakesRawText(const WordRow& w) { return w.arg == Arg::Text || w.arg == Arg::NameValue; }

}  // namespace

// What is left of the input, appended to text; false with the reason past MaxInputBytes.
bool ReadRest(InputLines& in, std::string& text, std::string& why) {
  // Begins with the bytes buffered but not yet taken, and they count towards MaxInputBytes as
  // well.
  text.assign(in.buffer, in.at);
  in.buffer.clear();
  in.at = 0;
  char buf[65536];
  while (in.fd >= 0) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      if (ReadInterrupted) ReadInterrupted();
      continue;
    }
    if (n <= 0) {
      if (n < 0) why = in.shown + ": " + std::strerror(errno);
      break;
    }
    // A device or an endless pipe would otherwise fill the memory.
    if (text.size() + static_cast<size_t>(n) > MaxInputBytes) {
      why = in.shown + ": longer than " + std::to_string(MaxInputBytes) + " bytes";
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  CloseInput(in);
  // The result is read from why, which is written only on failure, so the caller must pass it in
  // empty.
  return why.empty();
}

namespace {
// Reads more into the buffer, first dropping what was taken; false at the end or on an error.
bool Fill(InputLines& in) {
  if (in.fd < 0) return false;
  // Dropping the taken part only once it is half the buffer means an erase never moves more bytes
  // than it frees. It shifts in.at, so callers must keep their offsets relative to in.at across
  // this call.
  if (in.at > 0 && in.at >= in.buffer.size() / 2) {
    in.buffer.erase(0, in.at);
    in.at = 0;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      if (ReadInterrupted) ReadInterrupted();
      continue;
    }
    if (n < 0) in.failure = in.shown + ": " + std::strerror(errno);
    if (n <= 0) {
      // At a plain end in.failure stays empty, which is how TakeLine tells it from an error. With
      // fd now below 0, later calls return at once.
      CloseInput(in);
      return false;
    }
    in.buffer.append(buf, static_cast<size_t>(n));
    return true;
  }
}

// The first character that is not blank decides: a '#' or nothing but blanks means no command.
bool HoldsCommand(const std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') continue;
    return c != '#';
  }
  return false;
}
}  // namespace

bool IsRecord(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string word = NameOf(Word::Replay);
    // The character after the word is compared too, so a longer word that merely begins with it
    // does not count.
    return line.compare(start, word.size() + 1, word + " ") == 0 || line.substr(start) == word ||
           line.compare(start, word.size() + 1, word + "\r") == 0;
  }
  return false;
}

bool OpenInput(const std::string& path, InputLines& in, std::string& why) {
  const bool standardInput = path.empty() || path == "-";
  in = InputLines{};
  in.name = standardInput ? "-" : path;
  in.shown = standardInput ? "from standard input" : path;
  int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A pipe by the name holds the open until a writer comes; a signal meanwhile ends the run.
  while (fd < 0 && errno == EINTR) {
    if (ReadInterrupted) ReadInterrupted();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  struct stat st {};
  // errno is read before the close, which could change it. Standard input, descriptor 0, is left
  // open here and in CloseInput.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    why = in.shown + ": " + std::strerror(errno);
    if (fd > 0) ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = in.shown + ": it is a folder";
    if (fd > 0) ::close(fd);
    return false;
  }
  in.fd = fd;
  return true;
}

// The whole text goes into the buffer at once, so the line functions treat it just as bytes
// already read from a file.
InputLines InputFromText(const std::string& text, const std::string& name) {
  InputLines in;
  in.name = in.shown = name;
  in.buffer = text;
  return in;
}

void CloseInput(InputLines& in) {
  if (in.fd > 0) ::close(in.fd);
  in.fd = -1;
}

// For "a\nb" the calls give Line "a", Unfinished "b", then End. On TooLong in.at does not move, so
// another call would meet the same line again.
LineRead TakeLine(InputLines& in, std::string& line) {
  size_t searched = in.at;
  for (;;) {
    size_t nl = in.buffer.find('\n', searched);
    if (nl != std::string::npos) {
      ++in.number;
      if (nl - in.at > MaxLineBytes) return LineRead::TooLong;
      line.assign(in.buffer, in.at, nl - in.at);
      in.at = nl + 1;
      return LineRead::Line;
    }
    const size_t seen = in.buffer.size() - in.at;
    // Stops a line without a newline from growing the buffer until the input ends.
    if (seen > MaxLineBytes) {
      ++in.number;
      return LineRead::TooLong;
    }
    if (!Fill(in)) {
      // After a read error the partial line left in the buffer is not handed out; whole lines
      // before it already were.
      if (!in.failure.empty()) {
        ++in.number;
        return LineRead::Failed;
      }
      if (in.at == in.buffer.size()) return LineRead::End;
      ++in.number;
      line.assign(in.buffer, in.at);
      in.at = in.buffer.size();
      return LineRead::Unfinished;
    }
    // Resumes the search where the new bytes begin; seen is a length, so it holds even if Fill
    // moved in.at.
    searched = in.at + seen;
  }
}

bool StartsRecord(InputLines& in) {
  // Offsets from in.at, which stays put: nothing is taken.
  size_t from = 0, searched = 0;
  for (;;) {
    size_t nl = in.buffer.find('\n', in.at + searched);
    size_t to = nl == std::string::npos ? in.buffer.size() : nl;
    // A line is judged only when complete or when the input is closed, since a half-read word
    // could still become another.
    if (nl != std::string::npos || in.fd < 0) {
      if (HoldsCommand(in.buffer, in.at + from, to))
        return IsRecord(in.buffer.substr(in.at + from, to - in.at - from));
      if (nl == std::string::npos) return false;
      from = searched = nl + 1 - in.at;
      continue;
    }
    // A script without a command in its first 16 MiB is read whole, and refused, anyway.
    if (in.buffer.size() - in.at > MaxInputBytes) return false;
    searched = in.buffer.size() - in.at;
    // A failed Fill has closed the input, so the next pass judges the last line without its
    // newline. A read error stays in in.failure for TakeLine to report.
    if (!Fill(in)) searched = from;
  }
}

// Blank and comment lines leave out untouched. A malformed line may have set its number, command
// and argument, but never its word, so out.word counts only after Parsed::Command.
Parsed ParseLine(std::string line, int number, ScriptLine& out, std::string& why) {
  if (line.size() > MaxLineBytes) {
    why = "longer than " + std::to_string(MaxLineBytes) + " bytes";
    return Parsed::Malformed;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return Parsed::Nothing;
  size_t sp = line.find(' ', start);
  out.number = number;
  out.command.assign(line, start, sp == std::string::npos ? std::string::npos : sp - start);
  // Just one blank is taken as the separator; a second stays at the front of the argument, where a
  // count would be refused for it.
  out.argument.assign(sp == std::string::npos ? "" : line.substr(sp + 1));
  const WordRow* w = FindWord(out.command);
  if (!w) {
    why = "unknown command '" + out.command + "'";
    return Parsed::Malformed;
  }
  // Trimming comes before the check, so "5 " still passes as a count.
  if (!TakesRawText(*w))
    while (!out.argument.empty() && (out.argument.back() == ' ' || out.argument.back() == '\t'))
      out.argument.pop_back();
  why = ArgumentError(*w, out.argument);
  if (!why.empty()) return Parsed::Malformed;
  out.word = w->word;
  return Parsed::Command;
}

// Commands are appended to out, and those before a malformed line stay there when it returns
// false. errorLine may be null.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error,
                 int* errorLine) {
  std::istringstream in(text);
  std::string line, why;
  int number = 0;
  while (std::getline(in, line)) {
    ScriptLine l{};
    switch (ParseLine(line, ++number, l, why)) {
      case Parsed::Nothing: continue;
      case Parsed::Command: out.push_back(l); continue;
      case Parsed::Malformed:
        error = "line " + std::to_string(number) + ": " + why;
        if (errorLine) *errorLine = number;
        return false;
    }
  }
  return true;
}

// False means the word is no outside event and nothing was done, leaving it to the caller. Answer
// with an empty text and Cancel differ only in the flag passed to h.answer. ReleaseAll acts on the
// key state directly, through no handler.
bool PlayEvent(Word word, const std::string& a, const EventHandlers& h) {
  switch (word) {
    case Word::Down: h.keyDown(VirtualKeyFromName(a), false); return true;
    case Word::Repeat: h.keyDown(VirtualKeyFromName(a), true); return true;
    case Word::Up: h.keyUp(VirtualKeyFromName(a)); return true;
    case Word::ReleaseAll: ReleaseAllKeys(); return true;
    case Word::Answer: h.answer(true, a); return true;
    case Word::Cancel: h.answer(false, ""); return true;
    case Word::Minimize: h.minimize(); return true;
    case Word::Restore: h.restore(); return true;
    case Word::FocusLost: h.focusLost(); return true;
    case Word::Close: h.close(); return true;
    default: return false;
  }
}
