// The backend's clock: real monotonic time in the window, virtual in the headless run.
#pragma once
#include <cstdint>

int64_t NowMs();
// The same clock in ns: ms n runs from NowNs n * 1'000'000 up to the next ms.
int64_t NowNs();
void SetVirtualClock(int64_t ms);  // headless only
bool Headless();                   // which backend runs
void SetHeadless(bool headless);
