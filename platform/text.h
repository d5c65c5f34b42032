// Text on a surface through SDL2_ttf, in points at 96 DPI, drawn without a background.
#pragma once
#include <cstdint>
#include <string>
#include "platform/surface.h"

// Finds the display font through fontconfig: the requested family, then IPAPGothic,
// then any Japanese font. False, with a reason, when none can be opened.
bool TextInit(const std::string& family, std::string& error);
void TextShutdown();
// Draws UTF-8 text with its top-left corner at (x, y); returns the height of one line in pixels.
int DrawText(Surface& dst, const std::string& utf8, int x, int y, int sizePt, uint32_t colour);
// Width and height in pixels of the text's bounding box.
void MeasureText(const std::string& utf8, int sizePt, int& w, int& h);
