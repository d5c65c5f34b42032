// The window's input dialog: its look, drawn with our own surface ops into a second
// window, and the events the window loop hands it while it is open.
#pragma once
#include <cstdint>
#include "platform/dialogs/dialoglook.h"
#include "platform/draw/draw.h"

union SDL_Event;

struct InputBoxLayout {
  int width, height;  // the client area
  Box ok, cancel, edit;
  int promptX, promptY, promptWidth;
};

enum class InputOutcome { None, Ok, Cancel };

// The open dialog's layout, from its prompt.
InputBoxLayout InputBoxMeasure();
// Draws the open dialog; caretOn is the caret's blink phase.
void InputBoxDraw(Surface& s, bool caretOn);
// A mouse button pressed or released at client coordinates of the dialog.
InputOutcome InputBoxMouse(int x, int y, bool down);
InputOutcome InputBoxMouseMove(int x, int y);

// The window side; not used in the headless run.
void InputBoxWindowOpen();
void InputBoxWindowClose();
// Key and text events go to the dialog while it is open, wherever they come from, and so
// does everything that happens in its own window. A key's release is the game's too: the
// dialog hears it as well, and answers on the release of a Return or Esc it saw go down.
bool InputBoxOwnsEvent(const SDL_Event& e);
InputOutcome InputBoxEvent(const SDL_Event& e);
// Redraws the dialog's window if anything it shows has changed, the caret's blink included.
void InputBoxRefresh(int64_t now);
// When the caret next blinks, or -1 when no dialog is open.
int64_t InputBoxNextBlink(int64_t now);
