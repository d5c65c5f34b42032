// The game window's own connection to its X server, beside SDL's. It tells the window's real
// size, places the window where no window manager does, and carries pictures through shared
// memory without a round trip: the picture is written into one of two shared images and sent
// with a request whose completion the server reports by an event, the server scaling it into
// the window. Built where Xlib is (T5_X11); without it, or off X11, X11Open is false and the
// rest does nothing.
#pragma once

struct SDL_Window;
struct Surface;

// False when the window is not on X11.
bool X11Open(SDL_Window* window);
void X11Close();
// The window's size as the X server reports it, which need not be SDL's: a fullscreen that no
// window manager carried out leaves SDL believing the screen's size. False off X11.
bool X11WindowSize(int& width, int& height);
// Whether a window manager runs that carries out fullscreen requests; true when unknown.
bool X11WindowManaged();
// Moves and sizes the window itself, as a client may where no window manager does it.
void X11PlaceWindow(int x, int y, int width, int height);
// Whether pictures can go through shared memory (the server has MIT-SHM and RENDER, and a
// window of 32-bit pixels).
bool X11CanPresent();
// The client area of the display that way, the margins drawn when they changed; false when
// the server refused, and then the path is off for the rest of the run.
bool X11Present(const Surface& display);
