// The window loop's wait, for the tests and the benchmark that time it.
#pragma once
#include <cstdint>

// Sleeps until deadlineNs on the NowNs clock, as the window loop does, unless an event comes
// first (true: the loop handles it next).
bool WaitForEventUntil(int64_t deadlineNs);
// Drops every event waiting, for a caller with no handlers (the benchmark).
void DiscardEvents();
