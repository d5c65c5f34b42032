// Built without Xlib: the window knows only what SDL tells it, and presents through SDL's
// renderer.
#include "platform/video/window_x11.h"

bool X11Open(SDL_Window*) { return false; }
void X11Close() {}
bool X11WindowSize(int&, int&) { return false; }
bool X11WindowManaged() { return true; }
void X11PlaceWindow(int, int, int, int) {}
void X11CentreFrame(int, int, int, int, bool) {}
void X11AskFullscreen(bool) {}
bool X11ManagerFullscreen(bool&) { return false; }
bool X11CanPresent() { return false; }
bool X11PictureBuffer(uint32_t*&, int&) { return false; }
void X11ClearOutside(int, int, int, int, int, int) {}
void X11PutSmall(const Surface&, int, int) {}
void X11SendPicture(int, int, int, int) {}
