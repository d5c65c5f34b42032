// The video system's start: SDL's video and events, the pads, and whether the driver it came
// up on shows a window at all.
#include <SDL.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "platform/input/pad.h"
#include "platform/video/video.h"
#include "platform/video/window_x11.h"

namespace {
bool ShowsNothing(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Came up on a driver that shows nothing, which the user did not ask for by name.
bool StandIn() {
  const char* current = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return current && ShowsNothing(current) && !(asked && *asked);
}

// What the libraries print to standard error while `run` runs (the display libraries tell
// of each display they cannot reach), held back and returned.
template <class Run>
std::string HoldStderr(Run run) {
  std::fflush(stderr);
  std::FILE* held = std::tmpfile();
  int saved = held ? dup(2) : -1;
  if (saved < 0) {
    if (held) std::fclose(held);
    run();
    return "";
  }
  dup2(fileno(held), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(held);
  for (int c; (c = std::fgetc(held)) != EOF;) text += static_cast<char>(c);
  std::fclose(held);
  return text;
}
}  // namespace

bool VideoInit() {
  // The window system's own framebuffer: otherwise SDL may put a GL renderer behind a window
  // surface, recreating the window (and losing what the dialog's window was told it is).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool up = false;
  std::string said =
      HoldStderr([&] { up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; });
  // Without a display, VideoShowsWindows says so in one line instead.
  if (!up || !StandIn()) std::fputs(said.c_str(), stderr);
  if (!up) return false;
  X11WatchDestroyed();
  // SDL starts with text input on; only the input dialog wants it (and an input method).
  SDL_StopTextInput();
  if (!PadInit()) return true;  // no pads, but the window works
  if (const char* path = SDL_getenv("T5_SCRIPTED_PAD"); path && *path) {
    std::string error;
    if (!PadAttachScripted(path, error))
      std::fprintf(stderr, "type5806: no scripted pad: %s\n", error.c_str());
  }
  return true;
}

bool VideoShowsWindows(std::string& why) {
  if (!StandIn()) return true;
  // Each driver that would show a window, tried again for what it says.
  std::string current = SDL_GetCurrentVideoDriver();
  SDL_VideoQuit();
  why.clear();
  HoldStderr([&] {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* name = SDL_GetVideoDriver(i);
      if (ShowsNothing(name)) continue;
      if (SDL_VideoInit(name) == 0) {
        SDL_VideoQuit();
        continue;
      }
      why += std::string(why.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
  });
  SDL_VideoInit(current.c_str());
  return false;
}
