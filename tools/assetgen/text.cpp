// Line reading, number parsing and byte packing shared by the three source formats.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "tools/assetgen/assetgen.h"

namespace {
// Dropping '\r' lets files with CRLF line ends read the same. A line of blanks alone gives "",
// which ReadSource skips.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}
}  // namespace

// Throws on every call, so the parsers below need no return after it.
void Fail(const std::string& path, int line, const std::string& message) {
  throw AssetError(path + ":" + std::to_string(line) + ": " + message);
}

std::vector<SourceLine> ReadSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw AssetError(path + ": cannot open");
  std::vector<SourceLine> lines;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    // Without a '#', find gives npos and substr keeps the whole line. Skipped lines still advance
    // number, so errors point at the real line.
    const std::string text = Trim(raw.substr(0, raw.find('#')));
    // Stored text holds at least one non-blank character, so callers may read the first word from
    // SplitWords unchecked.
    if (!text.empty()) lines.push_back({number, text});
  }
  return lines;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

long ParseLong(const std::string& path, int line, const std::string& word, long lo, long hi) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would reject a good number.
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  // The end check refuses trailing characters: "12x" stops at 'x'.
  if (word.empty() || *end != '\0' || errno != 0)
    Fail(path, line, "'" + word + "' is not a whole number");
  if (v < lo || v > hi)
    Fail(path, line, word + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

double ParseDouble(const std::string& path, int line, const std::string& word, double lo,
                   double hi) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || errno != 0)
    Fail(path, line, "'" + word + "' is not a number");
  if (v < lo || v > hi) {
    // A stream prints a bound of 0.001 as such, where std::to_string would give 0.001000.
    std::ostringstream range;
    range << word << " is outside " << lo << ".." << hi;
    Fail(path, line, range.str());
  }
  return v;
}

void PutLE16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void PutLE32(Bytes& out, std::uint32_t v) {
  PutLE16(out, v & 0xFFFF);
  PutLE16(out, v >> 16);
}

void PutBE16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// High half first: 0x12345678 becomes 12 34 56 78.
void PutBE32(Bytes& out, std::uint32_t v) {
  PutBE16(out, v >> 16);
  PutBE16(out, v & 0xFFFF);
}

// Writes 54 bytes: the 14-byte file header and 40 bytes of info header. With a larger infoBytes
// the caller must append the rest before the pixels; 108 puts the pixels at offset 122 and leaves
// 68 bytes to add.
Bytes BmpHeaders(int width, int height, int bits, std::uint32_t compression,
                 std::uint32_t infoBytes, std::uint32_t imageBytes) {
  const std::uint32_t headers = 14 + infoBytes;
  Bytes out = {'B', 'M'};
  PutLE32(out, headers + imageBytes);
  PutLE32(out, 0);
  PutLE32(out, headers);
  PutLE32(out, infoBytes);
  PutLE32(out, static_cast<std::uint32_t>(width));
  PutLE32(out, static_cast<std::uint32_t>(height));  // positive: rows stored bottom-up
  PutLE16(out, 1);
  PutLE16(out, static_cast<std::uint32_t>(bits));
  PutLE32(out, compression);
  PutLE32(out, imageBytes);
  PutLE32(out, 2835);  // 72 dpi
  PutLE32(out, 2835);
  PutLE32(out, 0);
  PutLE32(out, 0);
  return out;
}
