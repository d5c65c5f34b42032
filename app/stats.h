// Timing statistics of the frame tick, printed at the end with --stats.
#pragma once
#include <cstdint>

void StatsTick(int64_t dueMs);
void StatsPrint();
