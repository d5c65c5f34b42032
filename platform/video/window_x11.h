// The game window's picture through X11 shared memory without a round trip: the picture is
// written into one of two shared images and sent with a request whose completion the X
// server reports by an event; the thread never waits for the server unless both images are
// still being read. Where the server renders, it also scales the picture itself. Used where the
// window is on X11 and the server has MIT-SHM; otherwise the window keeps SDL's window surface,
// and the connection only tells the window's real size and places it where no manager does.
#pragma once
#include <cstdint>
#include "platform/draw/surface.h"

struct SDL_Window;

struct ShmCanvas {
  uint32_t* px = nullptr;
  int pitch = 0;  // in pixels
  int width = 0, height = 0;
};

// False when the window is not on X11; ShmActive says whether pictures can go through shared
// memory.
bool ShmOpen(SDL_Window* window);
bool ShmActive();
// The window's size as the X server reports it, which need not be SDL's: a fullscreen that no
// window manager carried out leaves SDL believing the screen's size. False off X11.
bool ShmWindowSize(int& width, int& height);
// Whether a window manager runs that carries out fullscreen requests; true when unknown.
bool ShmWindowManaged();
// Moves and sizes the window itself, as a client may where no window manager does it.
void ShmPlaceWindow(int x, int y, int width, int height);
// An image of width x height free for writing, waiting for the server only if none is.
bool ShmBegin(int width, int height, ShmCanvas& canvas);
// Sends the rectangle of the image just written, and returns at once.
void ShmSend(int x, int y, int w, int h);
// With the render extension the server scales: the image just written (the 384 x 250
// picture) is sent once and drawn into the window's rectangle, nearest pixel. At 1x the
// picture is put into the window as it is.
bool ShmCanScale();
void ShmSendScaled(int x, int y, int w, int h);
// Shared memory for a surface's pixels (the display's), which the server can read the
// picture from; nullptr when the path is off.
const PixelLender* ShmLender();
// Sends the 384 x 250 picture at (x, y) of such pixels (a surface of width x height) into the
// window's rectangle (dx, dy, w, h), as ShmSendScaled does, and returns at once; false when
// px is not lent memory the server has.
bool ShmSendLent(const uint32_t* px, int width, int height, int x, int y, int dx, int dy, int w,
                 int h);
// Whether the server may still be reading lent pixels sent before; whether memory to lend
// is free now; and the wait until the server has read them.
bool ShmStillRead(const uint32_t* px);
bool ShmCanLend();
void ShmWaitRead(const uint32_t* px);
// The window black outside the rectangle, and a small picture (the margins' text) put as it is.
void ShmClearOutside(int width, int height, int x, int y, int w, int h);
void ShmPutSmall(const uint32_t* px, int w, int h, int x, int y);
// Pictures through SDL's window surface from now on; the connection stays for the rest.
void ShmStopSharing();
void ShmClose();
