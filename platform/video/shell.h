// The window's own keys, which never reach the game: fullscreen (F11, Alt+Enter), a
// screenshot (F12) and the volumes (- and = music, [ and ] effects, Backspace mute). None is
// a key the key log takes or the game reads.
#pragma once
#include <functional>
#include <string>
#include "platform/draw/draw.h"

struct SDL_KeyboardEvent;

// True when the event was one of these keys (its press or its release): the game does not see it.
bool ShellKey(const SDL_KeyboardEvent& k);
// Where F12's pictures go: $XDG_PICTURES_DIR/type5806 (from the environment or
// user-dirs.dirs), else the data folder's screenshots. Empty when no home is known.
std::string ScreenshotFolder();
// Writes the window's picture there, named by date and time; the file, or "" with a reason.
std::string TakeScreenshot(std::string& error);
// Saves by the first name stem.png, stem-2.png, ... that save finds free; the path, or "" with
// why.
std::string SaveByFreeName(const std::string& stem,
                           const std::function<Saved(const std::string&, std::string&)>& save,
                           std::string& error);
