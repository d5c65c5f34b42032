// Asynchronous key state by Windows virtual-key code, fed by the backends' key events, the
// player's own keys, the keys' names, and what a gamepad's buttons press.
#pragma once
#include <cstdint>
#include <string>

// clang-format off
enum : int {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
  VK_ESCAPE = 27, VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_C = 67, VK_X = 88, VK_Z = 90,
  VK_NUMPAD2 = 98, VK_NUMPAD4 = 100, VK_NUMPAD6 = 102, VK_NUMPAD8 = 104,
  VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F5 = 116, VK_F8 = 119, VK_F10 = 121, VK_F12 = 123,
};
// clang-format on

// A key-down event; a repeat does not count as a new press.
void KeyPressed(int vk, bool repeat);
void KeyReleased(int vk);
void ReleaseAllKeys();  // focus lost: nothing stays held
// Bit 15 while the key is down, bit 0 when it was pressed since this key's previous poll.
int16_t GetAsyncKeyState(int vk);
bool KeyIsDown(int vk);  // without polling
// The player's own keys (the settings): a key pressed that stands for another game key.
void KeyRemapClear();
constexpr int KeyNone = -1;  // a key remapped to this does nothing
void KeyRemap(int from, int to);
int KeyRemapped(int vk);  // vk itself where nothing is remapped

// Key names of the script: Enter, Esc, Space, Left, ..., F1-F12, A-Z, 0-9, or a number.
// Returns -1 for an unknown name.
int VirtualKeyFromName(const std::string& name);
std::string KeyName(int vk);
// The key's name, or its code padded to three digits where the name would read back as another
// key (a bare "5" is the key 5, not code 5): what the record and the settings file write.
std::string KeyText(int vk);

// What a gamepad's buttons press (the pads themselves are pad.h's). Button names as SDL's
// mappings spell them: a, b, x, y, back, start, leftshoulder, rightshoulder, dpup, dpdown,
// dpleft, dpright, ...
struct PadBinding {
  std::string button;
  int vk;
};
// Default: d-pad and stick steer as the arrow keys; A charges (X), B fires the beam (C),
// X dashes (Z), Y pauses (F3), Start is Enter, Back is Esc, the shoulders are Space, Guide is
// Tab (the game's menu).
void PadSetBindings(const PadBinding* rows, int count);
void PadDefaultBindings();
// False (and the binding unchanged) for a button SDL does not know.
bool PadBind(const std::string& button, int vk);
// The key a button gives by default, or -1.
int PadDefaultKey(const std::string& button);
// While heard is set, a button's press gives no key but is handed to heard by its name, and its
// release gives nothing (the controls screen waiting for a button); the stick presses nothing.
// Guide still gives its key.
void PadListen(void (*heard)(const std::string& button));
