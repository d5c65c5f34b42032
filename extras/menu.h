// The game's menu, an extra around the rules: Tab or the pad's Guide opens it over whatever
// screen is up, and Esc or Tab closes it. While it is open the rules stand still: no timer
// fires, no key reaches them and the sound holds; closing it goes on where the game stood, so
// that a record of the game holds nothing of it.
#pragma once
#include "platform/loop/loop.h"

// The handlers the window loop takes: the menu's, in front of the game's (the recorder's while
// a record is open), which hear nothing of what the menu takes.
EventHandlers MenuAround(const EventHandlers& game);
bool MenuIsOpen();
