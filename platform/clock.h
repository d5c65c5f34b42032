// The backend's clock: real monotonic milliseconds in the window, virtual in the headless run.
#pragma once
#include <cstdint>

int64_t NowMs();
void SetVirtualClock(int64_t ms);  // headless only
bool Headless();                   // which backend runs
void SetHeadless(bool headless);
