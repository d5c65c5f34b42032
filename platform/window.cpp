// The game window over SDL2 (a software window surface, no vsync), or its state in memory
// for the headless run.
#include "platform/window.h"
#include <SDL.h>
#include <algorithm>
#include "platform/clock.h"

namespace {
SDL_Window* Win = nullptr;
std::string Caption;
bool Minimized = false;
uint64_t ShownVersion = ~0ULL;
int ShownTop = 1 << 30;
Surface Client;
}  // namespace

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
  Caption = caption;
  if (Win) SDL_SetWindowTitle(Win, caption.c_str());
}

const std::string& WindowCaption() { return Caption; }
bool WindowMinimized() { return Minimized; }
void WindowSetMinimized(bool minimized) { Minimized = minimized; }

void ComposeClient(const Surface& display, Surface& client) {
  if (client.width != ClientWidth || client.height != ClientHeight) {
    client.backColour = 0;
    SurfaceResize(client, ClientWidth, ClientHeight);
  }
  std::fill(client.px.begin(), client.px.end(), display.backColour);
  BitBlt(client, display.left, display.top, display.width, display.height, display, 0, 0, SRCCOPY);
}

void WindowPresent(const Surface& display) {
  if (!Win || Minimized) return;
  if (display.version == ShownVersion && display.top == ShownTop) return;
  SDL_Surface* ws = SDL_GetWindowSurface(Win);
  if (!ws) return;
  ComposeClient(display, Client);
  SDL_LockSurface(ws);
  int w = std::min(ws->w, ClientWidth), h = std::min(ws->h, ClientHeight);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(y) * ws->pitch;
    const uint32_t* src = &Client.px[static_cast<size_t>(y) * ClientWidth];
    if (ws->format->BytesPerPixel == 4) {
      auto* d = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < w; ++x) {
        uint32_t c = src[x];
        d[x] = SDL_MapRGB(ws->format, (c >> 16) & 255, (c >> 8) & 255, c & 255);
      }
    }
  }
  SDL_UnlockSurface(ws);
  SDL_UpdateWindowSurface(Win);
  ShownVersion = display.version;
  ShownTop = display.top;
}
