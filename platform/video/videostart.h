// Starting the video system, and telling whether it shows windows.
#pragma once
#include <string>

// The video system and the pads; with T5_SCRIPTED_PAD=FILE in the environment a scripted
// pad is plugged in (for tests).
bool VideoInit();
// False, with SDL's reasons, when the video system came up on a driver that shows nothing
// (SDL's offscreen or dummy one) only because no display could be reached; a driver named in
// SDL_VIDEODRIVER is the user's choice and is kept.
bool VideoShowsWindows(std::string& why);
