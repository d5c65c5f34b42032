// The Practice page of the game's menu: the practice points, the spare ships and the gauge,
// and Start; it comes back with the same choices when a practice ends, and R in a practice
// starts the same point again at once.
#pragma once
#include <string>
#include "platform/loop/loop.h"

// The handlers the menu fronts: the game's, with R taken while a practice is played. Also
// brings the page back when a practice ends.
EventHandlers PracticeAround(const EventHandlers& game);
// --practice in the window: a practice at once, its choices the page's (text as read by the
// command line).
void PracticeFromCommandLine(const std::string& choice);
