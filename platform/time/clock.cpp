#include <chrono>
#include "platform/time/time.h"

namespace {
bool IsHeadless = false;
int64_t VirtualMs = 0;
// One origin for both resolutions, so that ms n of NowMs begins exactly at ns n * 10^6 of
// NowNs. (SDL_GetTicks64 reads a millisecond ahead for part of every second, which made a
// 10 ms timer run one short and one long period each second.)
std::chrono::steady_clock::time_point Origin() {
  static const auto origin = std::chrono::steady_clock::now();
  return origin;
}
}  // namespace

bool Headless() { return IsHeadless; }
void SetHeadless(bool headless) { IsHeadless = headless; }
void SetVirtualClock(int64_t ms) { VirtualMs = ms; }

int64_t NowNs() {
  if (IsHeadless) return VirtualMs * 1'000'000;
  auto origin = Origin();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              origin)
      .count();
}

int64_t NowMs() { return NowNs() / 1'000'000; }
