// Drawing of the boxes' shared parts with our own surface ops, and their text in lines.
#include "platform/dialogs/dialoglook.h"
#include "platform/text/text.h"

std::vector<std::string> BoxLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  // The piece after the last line break is pushed too, so the result has at least one line:
  // "a\r\nb" gives "a" and "b", and an empty text gives one empty line.
  for (;;) {
    size_t nl = text.find('\n', from);
    std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  // Drops one empty line at most: "a\n" becomes just "a", while "a\n\n" keeps one empty line after
  // it.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Both sides move in, so the size shrinks by twice the amount: 75 by 23 inset by 1 is 73 by 21.
Box Inset(const Box& b, int by) { return {b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by}; }

void Bevel(Surface& s, const Box& b, uint32_t topLeft, uint32_t bottomRight) {
  Line(s, b.x, b.y, b.x + b.w - 1, b.y, topLeft);
  Line(s, b.x, b.y, b.x, b.y + b.h - 1, topLeft);
  // Drawn after the top and left edges, so this colour wins at the two corners they share.
  Line(s, b.x, b.y + b.h - 1, b.x + b.w - 1, b.y + b.h - 1, bottomRight);
  Line(s, b.x + b.w - 1, b.y, b.x + b.w - 1, b.y + b.h - 1, bottomRight);
}

namespace {
void DottedFrame(Surface& s, const Box& b) {
  for (int x = b.x; x < b.x + b.w; x += 2) {
    PSet(s, x, b.y, DialogInk);
    PSet(s, x, b.y + b.h - 1, DialogInk);
  }
  for (int y = b.y; y < b.y + b.h; y += 2) {
    PSet(s, b.x, y, DialogInk);
    PSet(s, b.x + b.w - 1, y, DialogInk);
  }
}
}  // namespace

void DrawButton(Surface& s, Box b, const char* label, bool isDefault, bool down, bool focused) {
  if (isDefault) {
    Bevel(s, b, DialogInk, DialogInk);
    // The copy shrinks inside the black frame, and everything below is placed from the smaller
    // box.
    b = Inset(b, 1);
  }
  FilledBox(s, b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, DialogFace);
  if (down) {
    Bevel(s, b, DialogShadow, DialogShadow);
  } else {
    Bevel(s, b, DialogLight, DialogDark);
    Bevel(s, Inset(b, 1), DialogFace, DialogShadow);
  }
  int w = 0, h = 0;
  MeasureText(label, DialogPt, w, h);
  int shift = down ? 1 : 0;
  // A label 21 wide in a default button of 75 starts 1 + (73 - 21) / 2 = 27 pixels in; a pressed
  // button moves it one pixel right and down.
  DrawText(s, label, b.x + (b.w - w) / 2 + shift, b.y + (b.h - h) / 2 + shift, DialogPt, DialogInk);
  if (focused) DottedFrame(s, Inset(b, 3));
}
