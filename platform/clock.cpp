/*
 * Answers the time from SDL's tick counter or, once headless is set, from a stored value that only
 * SetVirtualClock moves.
 */
#include "platform/clock.h"
#include <SDL.h>

namespace {
bool IsHeadless = false;
int64_t VirtualMs = 0;
}  // namespace

bool Headless() { return IsHeadless; }
void SetHeadless(bool headless) { IsHeadless = headless; }
void SetVirtualClock(int64_t ms) { VirtualMs = ms; }

int64_t NowMs() {
  if (IsHeadless) return VirtualMs;
  return static_cast<int64_t>(SDL_GetTicks64());
}
