// The message box drawn by the program itself in a window of its own, so that it looks and
// works the same on every desktop, with or without the desktop's own dialog tools.
#pragma once
#include <string>
#include "platform/dialogs/dialoglook.h"
#include "platform/draw/draw.h"

struct MessageBoxLayout {
  int width, height;  // the client area
  Box ok, cancel;
  int textX, textY;
};

enum class BoxButton { Ok, Cancel };
enum class BoxKey { Enter, Space, Escape, Tab, BackTab, Left, Right };
enum class BoxOutcome { None, Ok, Cancel };

// The box's text is split into lines on "\r\n"; a final line break adds no empty line.
MessageBoxLayout MessageBoxMeasure(const std::string& text);
// What the box shows and does apart from its window: the focus, which moves with Tab and
// the arrows and is what Enter and Space press, and a button held by the mouse.
struct MessageBoxState {
  std::string text;
  BoxButton focus = BoxButton::Ok;
  bool held = false;  // the mouse went down on a button
  BoxButton heldButton = BoxButton::Ok;
  bool hover = false;  // and is over it now
};
void MessageBoxDraw(Surface& s, const MessageBoxState& box);
BoxOutcome MessageBoxKey(MessageBoxState& box, BoxKey key);
// A left button pressed or released at client coordinates; a click counts when it starts
// and ends on the same button.
BoxOutcome MessageBoxMouse(MessageBoxState& box, int x, int y, bool down);
void MessageBoxMouseMove(MessageBoxState& box, int x, int y);

// Shows the box and waits for its answer: OK, or Cancel for Esc, the window's close and the
// signals that end a program (they reach here as SDL's quit). False when no visible window
// can be made (no display, or a video driver that shows nothing): nothing was shown.
bool MessageBoxShow(const std::string& text, const std::string& title, bool& ok);
