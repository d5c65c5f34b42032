// The SDL key event as the game's virtual key: the numeric pad by its place, the rest by the
// layout's name for the key, and the physical key where the layout gives no Latin letter.
#include "platform/input/keytable.h"
#include <SDL.h>
#include <cctype>
#include "platform/input/input.h"

namespace {
// Keys named by their place on the keyboard: the numeric pad gives its own codes whatever
// Num Lock says, as the ship's steering expects.
struct ScancodeKey {
  int scancode;
  int vk;
};
// clang-format off
constexpr ScancodeKey ByPlace[] = {
  {SDL_SCANCODE_KP_0, 96},        {SDL_SCANCODE_KP_1, 97},       {SDL_SCANCODE_KP_2, VK_NUMPAD2},
  {SDL_SCANCODE_KP_3, 99},        {SDL_SCANCODE_KP_4, VK_NUMPAD4}, {SDL_SCANCODE_KP_5, 101},
  {SDL_SCANCODE_KP_6, VK_NUMPAD6}, {SDL_SCANCODE_KP_7, 103},      {SDL_SCANCODE_KP_8, VK_NUMPAD8},
  {SDL_SCANCODE_KP_9, 105},       {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
  {SDL_SCANCODE_KP_MINUS, 109},   {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
  {SDL_SCANCODE_KP_ENTER, VK_RETURN},
};
// clang-format on

struct KeycodeKey {
  int keycode;
  int vk;
};
// clang-format off
constexpr KeycodeKey ByName[] = {
  {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN},
  {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},   {SDLK_LCTRL, VK_CONTROL},
  {SDLK_RCTRL, VK_CONTROL},   {SDLK_LALT, VK_MENU},      {SDLK_RALT, VK_MENU},
  {SDLK_PAUSE, 19},           {SDLK_CAPSLOCK, 20},       {SDLK_ESCAPE, VK_ESCAPE},
  {SDLK_SPACE, VK_SPACE},     {SDLK_PAGEUP, 33},         {SDLK_PAGEDOWN, 34},
  {SDLK_END, 35},             {SDLK_HOME, 36},           {SDLK_LEFT, VK_LEFT},
  {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},    {SDLK_DOWN, VK_DOWN},
  {SDLK_PRINTSCREEN, 44},     {SDLK_INSERT, 45},         {SDLK_DELETE, 46},
  {SDLK_LGUI, 91},            {SDLK_RGUI, 92},           {SDLK_APPLICATION, 93},
  {SDLK_NUMLOCKCLEAR, 144},   {SDLK_SCROLLLOCK, 145},
};
// clang-format on
}  // namespace

int VirtualKeyFromSdl(int scancode, int keycode) {
  for (const auto& k : ByPlace)
    if (k.scancode == scancode) return k.vk;
  for (const auto& k : ByName)
    if (k.keycode == keycode) return k.vk;
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return VK_F1 + (keycode - SDLK_F1);
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return VK_F12 + 1 + (keycode - SDLK_F13);
  // Letters by the layout's letter; digits of the main row.
  if (keycode >= 'a' && keycode <= 'z') return std::toupper(keycode);
  if (keycode >= '0' && keycode <= '9') return keycode;
  // A layout whose keys give no Latin letter or digit still has the physical keys.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  return -1;
}
