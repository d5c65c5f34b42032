// The game window over SDL2 (a software window surface, no vsync), or its state in memory
// for the headless run.
#include "platform/window.h"
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include "platform/clock.h"
#include "platform/present.h"

namespace {
SDL_Window* Win = nullptr;
std::string Caption;
bool Minimized = false;

// What the window shows now; a present that would show the same is skipped.
struct Shown {
  uint64_t version = ~0ULL;
  int left = 0, top = 0;
  uint32_t backColour = 0;
  bool operator==(const Shown&) const = default;
};
Shown OnScreen;
Surface Client;
// Shown when the loop is about to wait: a tick and the combo event after it, or a burst of
// key events, then make one picture, and none of them waits for the one before to upload.
const Surface* Pending = nullptr;

uint64_t Presents = 0;
FirstPicture First;

bool Xrgb(const SDL_Surface* ws) { return ws->format->format == SDL_PIXELFORMAT_RGB888; }

// The dialog's picture, or the game's in a window of another pixel format (pixel by pixel).
void CopyRows(SDL_Surface* ws, const Surface& s) {
  int w = std::min(ws->w, s.width), h = std::min(ws->h, s.height);
  auto* base = static_cast<uint8_t*>(ws->pixels);
  int bpp = ws->format->BytesPerPixel;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = base + static_cast<size_t>(y) * ws->pitch;
    const uint32_t* src = &s.px[static_cast<size_t>(y) * s.width];
    if (Xrgb(ws)) {
      std::memcpy(d, src, static_cast<size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      uint32_t c = src[x];
      Uint32 p = SDL_MapRGB(ws->format, (c >> 16) & 255, (c >> 8) & 255, c & 255);
      std::memcpy(d + static_cast<size_t>(x) * bpp, &p, static_cast<size_t>(bpp));
    }
  }
}

// The game window's surface is nearly always XRGB8888, our own pixel layout: the display's
// rows go straight into it, with no client picture in between.
bool PresentDirect(const Surface& display) {
  SDL_Surface* ws = SDL_GetWindowSurface(Win);
  if (!ws) return true;
  if (!Xrgb(ws)) return false;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  int rows = std::min(ws->h, ClientHeight), cols = std::min(ws->w, ClientWidth);
  ComposeClientRows(display, static_cast<uint32_t*>(ws->pixels), ws->pitch / 4, cols, rows);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_UpdateWindowSurface(Win);
  return true;
}
}  // namespace

void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height) {
  const uint32_t back = display.backColour;  // a copy, so that the fills can run vectorized
  int x0 = std::clamp(display.left, 0, width);
  int x1 = std::clamp(display.left + display.width, 0, width);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = px + static_cast<size_t>(y) * pitch;
    int sy = y - display.top;
    if (sy < 0 || sy >= display.height || x0 >= x1) {
      std::fill(row, row + width, back);
      continue;
    }
    std::fill(row, row + x0, back);
    const uint32_t* src = &display.px[static_cast<size_t>(sy) * display.width + (x0 - display.left)];
    std::copy(src, src + (x1 - x0), row + x0);
    std::fill(row + x1, row + width, back);
  }
}

SDL_Window* GameWindow() { return Win; }

void PresentSurface(SDL_Window* window, const Surface& s) {
  SDL_Surface* ws = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!ws) return;
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  CopyRows(ws, s);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_UpdateWindowSurface(window);
}

bool WindowCreate(std::string& error) {
  if (Headless()) return true;
  Win = SDL_CreateWindow(Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         ClientWidth, ClientHeight, SDL_WINDOW_HIDDEN);
  if (!Win) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void WindowShow() {
  if (Win) SDL_ShowWindow(Win);
}

void WindowDestroy() {
  if (Win) SDL_DestroyWindow(Win);
  Win = nullptr;
}

void WindowSetCaption(const std::string& caption) {
  if (caption == Caption) return;
  Caption = caption;
  if (Win) SDL_SetWindowTitle(Win, caption.c_str());
}

const std::string& WindowCaption() { return Caption; }
bool WindowMinimized() { return Minimized; }

void WindowSetMinimized(bool minimized) {
  if (Minimized && !minimized) WindowExposed();
  Minimized = minimized;
}

void WindowExposed() { OnScreen = Shown{}; }

void ComposeClient(const Surface& display, Surface& client) {
  if (client.width != ClientWidth || client.height != ClientHeight) {
    client.backColour = 0;
    SurfaceResize(client, ClientWidth, ClientHeight);
  }
  ComposeClientRows(display, client.px.data(), ClientWidth, ClientWidth, ClientHeight);
  ++client.version;
}

void WindowPresent(const Surface& display) {
  if (Win && !Minimized) Pending = &display;
}

void WindowFlush() {
  const Surface* display = Pending;
  Pending = nullptr;
  if (!display || !Win || Minimized) return;
  Shown now{display->version, display->left, display->top, display->backColour};
  if (now == OnScreen) return;
  if (!PresentDirect(*display)) {
    ComposeClient(*display, Client);
    PresentSurface(Win, Client);
  }
  OnScreen = now;
  if (Presents++ == 0) First = {NowNs(), CpuUsageNow()};
}

uint64_t WindowPresents() { return Presents; }
const FirstPicture& WindowFirstPicture() { return First; }
