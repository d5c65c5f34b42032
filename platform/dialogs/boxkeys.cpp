// Which keys a box saw go down, for the boxes to answer on their release.
#include "platform/dialogs/boxkeys.h"
#include <algorithm>

namespace {
bool MadeUp(const SDL_KeyboardEvent& k) {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return k.windowID != (focus ? SDL_GetWindowID(focus) : 0);
}
}  // namespace

void BoxKeyPressed(BoxPresses& p, const SDL_KeyboardEvent& k) {
  SDL_Scancode code = k.keysym.scancode;
  if (std::find(p.down.begin(), p.down.end(), code) == p.down.end()) p.down.push_back(code);
}

bool BoxKeyReleased(BoxPresses& p, const SDL_KeyboardEvent& k) {
  auto at = std::find(p.down.begin(), p.down.end(), k.keysym.scancode);
  if (at == p.down.end() || MadeUp(k)) return false;
  p.down.erase(at);
  return true;
}
