// The key log of the menus and the key polling of play.
#pragma once
#include <cstdint>

void LogKey(int16_t code);
int16_t KeyHeld(int32_t code);
void KeyDown(int16_t keyCode, int16_t shift);  // the window's key-down handler
