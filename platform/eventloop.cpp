// SDL events mapped onto the game's virtual keys and window events; the timers fire on
// absolute deadlines, slept towards with the OS and finished with a short spin.
#include "platform/eventloop.h"
#include <SDL.h>
#include <cctype>
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"

bool VideoInit() { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

int VirtualKeyFromSdl(int scancode, int keycode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_2: return VK_NUMPAD2;
    case SDL_SCANCODE_KP_4: return VK_NUMPAD4;
    case SDL_SCANCODE_KP_6: return VK_NUMPAD6;
    case SDL_SCANCODE_KP_8: return VK_NUMPAD8;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    default: break;
  }
  switch (keycode) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: break;
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + (keycode - SDLK_F1);
  // Letters by the layout's letter; digits of the main row.
  if (keycode >= 'a' && keycode <= 'z') return std::toupper(keycode);
  if (keycode >= '0' && keycode <= '9') return keycode;
  // A layout whose key gives no Latin letter still has the physical letter keys.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  return -1;
}

namespace {
void Dispatch(const SDL_Event& e, const EventHandlers& h) {
  switch (e.type) {
    case SDL_QUIT:
      h.close();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) h.minimize();
      else if (e.window.event == SDL_WINDOWEVENT_RESTORED) h.restore();
      else if (e.window.event == SDL_WINDOWEVENT_CLOSE) h.close();
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAllKeys();
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) h.idle();
      break;
    case SDL_KEYDOWN: {
      int vk = VirtualKeyFromSdl(e.key.keysym.scancode, e.key.keysym.sym);
      if (vk >= 0) h.keyDown(vk, e.key.repeat != 0);
      break;
    }
    case SDL_KEYUP: {
      int vk = VirtualKeyFromSdl(e.key.keysym.scancode, e.key.keysym.sym);
      if (vk >= 0) h.keyUp(vk);
      break;
    }
    default:
      break;
  }
}

// Waits for an event until the deadline; true when one arrived.
bool WaitUntil(int64_t deadline, SDL_Event& e) {
  for (;;) {
    int64_t left = deadline - static_cast<int64_t>(SDL_GetTicks64());
    if (left <= 0) return SDL_PollEvent(&e) != 0;
    if (left > 2) {
      if (SDL_WaitEventTimeout(&e, static_cast<int>(left - 1))) return true;
      continue;
    }
    if (SDL_PollEvent(&e)) return true;
    SDL_Delay(0);
  }
}
}  // namespace

void RunWindowLoop(const EventHandlers& h) {
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Dispatch(e, h);
    h.idle();
    Timer* t = NextDueTimer();
    int64_t now = static_cast<int64_t>(SDL_GetTicks64());
    if (t && t->due <= now) {
      h.timer(*t, now);
      continue;
    }
    if (!t) {
      if (SDL_WaitEvent(&e)) Dispatch(e, h);
      continue;
    }
    if (WaitUntil(t->due, e)) Dispatch(e, h);
  }
}
