// The keys that answer a box answer on their release, and only when the box saw them go
// down: answered on the press, the key would still be held as the box closed, and the
// server's repeats would reach whatever window has the focus next as fresh presses.
#pragma once
#include <SDL.h>
#include <vector>

struct BoxPresses {
  std::vector<SDL_Scancode> down;  // pressed while the box was open, not released yet
};

void BoxKeyPressed(BoxPresses& p, const SDL_KeyboardEvent& k);
// True for the release of a key whose press the box saw. SDL makes up a release of every
// held key when a window loses the keyboard, the key still held: that one names a window
// that no longer has the keyboard, and it is ignored.
bool BoxKeyReleased(BoxPresses& p, const SDL_KeyboardEvent& k);
