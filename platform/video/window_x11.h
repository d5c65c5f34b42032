// The game window's own connection to its X server, beside SDL's. It tells the window's real
// size, places the window where no window manager does, and carries pictures through shared
// memory without a round trip: the picture is written into one of two shared images and sent
// with a request whose completion the server reports by an event, the server scaling it into
// the window. Built where Xlib is (T5_X11); without it, or off X11, X11Open is false and the
// rest does nothing.
#pragma once
#include <cstdint>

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
// Before the window is first mapped: puts the manager's frame around it (title bar and borders)
// in the middle of the screen rectangle (x, y, width, height), where the manager says how large
// its frame is, asked now, or (when later) in the window's first second if the manager says it
// only then; a window mapped fullscreen is not moved under the manager. Nothing where no
// manager runs.
void X11CentreFrame(int x, int y, int width, int height, bool later);
// Asks the window manager to make the window fullscreen or to end it (_NET_WM_STATE).
void X11AskFullscreen(bool on);
// Whether the window manager has the window fullscreen, once it has said anything of its state;
// false while it has not, and where no manager runs.
bool X11ManagerFullscreen(bool& on);
// Whether pictures can go through shared memory (the server has MIT-SHM and RENDER, and a
// window of 32-bit pixels).
bool X11CanPresent();
// Where to write the next 384 x 250 picture (0x00RRGGBB, pitch pixels a row), waiting for the
// server only if it is two pictures behind; false when the server refused, and then the path
// is off for the rest of the run.
bool X11PictureBuffer(uint32_t*& px, int& pitch);
// The window black around the rectangle (x, y, w, h) of a window of width x height, and a
// small picture (the margins' text) put at (x, y) as it is.
void X11ClearOutside(int width, int height, int x, int y, int w, int h);
void X11PutSmall(const Surface& s, int x, int y);
// Sends the picture just written into the window's rectangle, scaled by the server (nearest
// pixel), and returns at once.
void X11SendPicture(int x, int y, int w, int h);
// Another client destroyed this window of ours: it is closed as by its close button.
void X11WindowGone(unsigned long window);
// From the video system's start on, a window of ours destroyed by another client is closed as
// by its close button, the protocol errors aside.
void X11WatchDestroyed();
