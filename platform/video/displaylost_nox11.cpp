// Without Xlib the program has no hold on a lost display nor on a protocol error: the window
// system's library ends the program its own way.
#include "platform/video/present.h"
#include "platform/video/video.h"
#include "platform/video/window_x11.h"

bool WindowGone(SDL_Window*) { return false; }
void OnDisplayLost(void (*)()) {}
void X11WatchDestroyed() {}
