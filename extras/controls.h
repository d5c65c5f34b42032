// The controls screen, a page of the game's menu: every action of play and of the menus with its
// key and pad buttons, bound anew by choosing it and pressing a key or a button, and the
// window's own keys. The rules it follows on the settings' [keys] and [pad]:
#pragma once
#include <cstddef>
#include "storage/settingsfile.h"

// The action takes the key vk; an action that had vk takes this one's old key in exchange.
void BindActionKey(Settings& s, size_t action, int vk);
// The pad's button gives the action's key; the buttons that gave it take the button's old key in
// exchange.
void BindPadButton(Settings& s, size_t button, size_t action);
// Every key and pad button as by default, the rest of s as it is.
void RestoreDefaultBindings(Settings& s);
