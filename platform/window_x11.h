// The game window's picture through X11 shared memory without a round trip: the picture is
// written into one of two shared images and sent with a request whose completion the X
// server reports by an event; the thread never waits for the server unless both images are
// still being read. Where the server renders, it also scales the picture itself. Used where the window is on X11 and the server has MIT-SHM; otherwise
// the window keeps SDL's window surface.
#pragma once
#include <cstdint>

struct SDL_Window;

struct ShmCanvas {
  uint32_t* px = nullptr;
  int pitch = 0;  // in pixels
  int width = 0, height = 0;
};

// False when the shared-memory path cannot be used for this window.
bool ShmOpen(SDL_Window* window);
bool ShmActive();
// An image of width x height free for writing, waiting for the server only if none is.
bool ShmBegin(int width, int height, ShmCanvas& canvas);
// Sends the rectangle of the image just written, and returns at once.
void ShmSend(int x, int y, int w, int h);
// With the render extension the server scales: the image just written (the 384 x 250
// picture) is sent once and drawn into the window's rectangle, nearest pixel.
bool ShmCanScale();
void ShmSendScaled(int x, int y, int w, int h);
// The window black outside the rectangle, and a small picture (the margins' text) put as it is.
void ShmClearOutside(int width, int height, int x, int y, int w, int h);
void ShmPutSmall(const uint32_t* px, int w, int h, int x, int y);
void ShmClose();
