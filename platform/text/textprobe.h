// What the text's tests look into: the font chosen, and the way lines are drawn.
#pragma once
#include <string>

// The font file TextInit chose.
const std::string& TextFontFile();
// How lines of printable ASCII and "×" are drawn: rasterized whole and cached (Never), laid
// out from glyphs rasterized one by one once their size has missed the cache a few times
// (ForChangingText, the default), or laid out from glyphs whenever they can be (Always); the
// tests compare the ways.
enum class GlyphUse { Never, ForChangingText, Always };
void TextUseGlyphs(GlyphUse use);
