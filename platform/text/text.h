// Text on a surface through SDL2_ttf, in points at 96 DPI, drawn without a background.
// Both backends draw through here, so the headless run's text matches the window's pixel
// for pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/draw/draw.h"

// The family the program asks for, at start-up and for a message box before it; fontconfig
// may have only a stand-in for it.
constexpr const char* DisplayFont = "ＭＳ　Ｐゴシック";

// Finds the display font through fontconfig: the requested family (only if it is really
// installed, never fontconfig's stand-in for it), then IPAPGothic, then any Japanese font;
// each must have the sign "×". False, with a reason, when none can be opened.
bool TextInit(const std::string& family, std::string& error);
// Starts TextInit's search for the family on a thread of its own, to overlap what start-up
// does before TextInit, which then takes its answer.
void TextFindAhead(const std::string& family);
void TextShutdown();
bool TextReady();  // TextInit succeeded and nothing has shut it down since
// Draws UTF-8 text with its top-left corner at (x, y); lines split on "\n" (a "\r" before
// it is dropped). Returns the height of one line in pixels.
int DrawText(Surface& dst, const std::string& utf8, int x, int y, int sizePt, uint32_t colour);
// The distance from one line's top to the next one's.
int TextLineSkip(int sizePt);
// Width and height in pixels of the text's bounding box.
void MeasureText(const std::string& utf8, int sizePt, int& w, int& h);

// What --stats prints: how many times SDL_ttf has rasterized a string, a glyph or a pair of
// glyphs (the rest came from the cache or was laid out from glyphs already rasterized), how
// many times a size's face has been opened, and how many faces are open now: a few at a time,
// each size's opened again when it must rasterize or measure.
uint64_t TextRasterizations();
uint64_t TextFaceOpenings();
size_t TextOpenFaces();

// UTF-8 to code points and back, for counting and editing characters rather than bytes. A
// malformed sequence becomes U+FFFD, one per byte that cannot start a character.
std::u32string Utf8Decode(const std::string& utf8);
std::string Utf8Encode(const std::u32string& text);
