// The keyboard for a window just shown. Some window managers (fluxbox, awesome) map their
// frame only after the window, which until then is mapped but not viewable, and the server
// refuses to focus it; the first exposure says it can be seen.
#include <SDL.h>
#include "platform/time/time.h"
#include "platform/video/present.h"

namespace {
// A manager that shows the window later than this is left to give it the focus itself.
constexpr int64_t ViewableWithinMs = 500;

bool ExposedInQueue(Uint32 id) {
  SDL_Event queued[64];
  int n = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (queued[i].window.windowID == id && queued[i].window.event == SDL_WINDOWEVENT_EXPOSED)
      return true;
  return false;
}
}  // namespace

void FocusWhenViewable(SDL_Window* window) {
  SDL_RaiseWindow(window);
  Uint32 id = SDL_GetWindowID(window);
  for (int64_t until = NowMs() + ViewableWithinMs;;) {
    SDL_PumpEvents();
    if (ExposedInQueue(id)) {
      SDL_SetWindowInputFocus(window);
      return;
    }
    if (NowMs() >= until) return;
    SDL_Delay(1);
  }
}
