// The key log the menus read, and the polling the game steps use.
#include "game/keyboard.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"

void LogKey(int16_t code) {
  if (code < 13 || code > 121) return;
  for (int i = 0; i < 9; ++i) KeyLog[i] = KeyLog[i + 1];
  KeyLog[9] = code;
}

int16_t KeyHeld(int32_t code) { return GetAsyncKeyState(code) != 0 ? True : False; }

void KeyDown(int16_t keyCode, int16_t /*shift*/) {
  if (!KeyPreview) return;
  if (ScreenMode != 1) LogKey(keyCode);
}
