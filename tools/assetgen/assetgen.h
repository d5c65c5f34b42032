// The asset generator: turns the text sources under tools/assets into the sheets, the music
// and the explosion that the game loads. Each Make* returns the finished file's bytes.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fault in a source file; the message already names the file and line.
struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SourceLine {
  int number;        // 1-based line in the file
  std::string text;  // comment removed, trimmed, never empty
};

// The file's non-blank lines; '#' starts a comment that runs to the end of the line.
std::vector<SourceLine> ReadSource(const std::string& path);
std::vector<std::string> SplitWords(const std::string& text);
[[noreturn]] void Fail(const std::string& path, int line, const std::string& message);
long ParseLong(const std::string& path, int line, const std::string& word, long lo, long hi);
double ParseDouble(const std::string& path, int line, const std::string& word, double lo, double hi);

void PutLE16(Bytes& out, std::uint32_t v);
void PutLE32(Bytes& out, std::uint32_t v);
void PutBE16(Bytes& out, std::uint32_t v);
void PutBE32(Bytes& out, std::uint32_t v);

Bytes MakeSheet(const std::string& path);      // tools/assets/*.txt sheet -> 24-bit BMP
Bytes MakeSong(const std::string& path);       // tools/assets/*.mml -> Standard MIDI File
Bytes MakeExplosion(const std::string& path);  // tools/assets/bak1.txt -> 16-bit PCM WAV
