// Stand-in until the font renderer lands: text is measured but not drawn.
#include "platform/text.h"

bool TextInit(const std::string&, std::string&) { return true; }
void TextShutdown() {}
int DrawText(Surface&, const std::string&, int, int, int sizePt, uint32_t) { return sizePt * 4 / 3; }
void MeasureText(const std::string& utf8, int sizePt, int& w, int& h) {
  w = static_cast<int>(utf8.size()) * sizePt / 2;
  h = sizePt * 4 / 3;
}
