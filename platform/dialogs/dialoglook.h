// The desktop look both boxes share: a grey face, bevelled edges and push buttons, and their
// text in lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/draw/draw.h"

constexpr int DialogPt = 9;  // the desktop's dialog text
constexpr int DialogButtonW = 75, DialogButtonH = 23;
constexpr uint32_t DialogFace = RGB(212, 208, 200);
constexpr uint32_t DialogLight = RGB(255, 255, 255);
constexpr uint32_t DialogShadow = RGB(128, 128, 128);
constexpr uint32_t DialogDark = RGB(64, 64, 64);
constexpr uint32_t DialogInk = RGB(0, 0, 0);

struct Box {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

Box Inset(const Box& b, int by);
void Bevel(Surface& s, const Box& b, uint32_t topLeft, uint32_t bottomRight);
// A push button: the default one framed in black, a pressed one sunken, the focused one
// with a dotted rectangle inside.
void DrawButton(Surface& s, Box b, const char* label, bool isDefault, bool down,
                bool focused = false);

// A box's text in lines, split on "\n" with a "\r" before it dropped; a final line break adds
// no empty line.
std::vector<std::string> BoxLines(const std::string& text);
