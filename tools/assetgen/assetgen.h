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
double ParseDouble(const std::string& path, int line, const std::string& word, double lo,
                   double hi);

void PutLE16(Bytes& out, std::uint32_t v);
void PutLE32(Bytes& out, std::uint32_t v);
void PutBE16(Bytes& out, std::uint32_t v);
void PutBE32(Bytes& out, std::uint32_t v);
// A BMP's file header and the 40 bytes that every info header starts with; infoBytes is the
// whole info header's size (40, or 108 for BITMAPV4HEADER), whose rest the caller appends
// before the bottom-up rows.
Bytes BmpHeaders(int width, int height, int bits, std::uint32_t compression,
                 std::uint32_t infoBytes, std::uint32_t imageBytes);

// A picture in 0xAARRGGBB, rows top to bottom; alpha is 0 or 255.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

Bytes MakeSheet(const std::string& path);  // tools/assets/*.txt sheet -> 24-bit BMP
Picture SheetSprite(const std::string& path, const std::string& name);  // one sprite as drawn
// tools/assets/icon.txt -> the icon, size x size, as PNG or as a 32-bit BMP with alpha
Bytes MakeIcon(const std::string& path, int size, bool png);
Bytes MakeScreenshot(const std::string& path);  // a headless screenshot -> PNG, doubled
Bytes MakeSong(const std::string& path);        // tools/assets/*.mml -> Standard MIDI File
Bytes MakeExplosion(const std::string& path);   // tools/assets/bak1.txt -> 16-bit PCM WAV
