// The process's own use of the machine, for --stats: CPU time, sleeps, memory and age.
#pragma once
#include <cstdint>

struct CpuUsage {
  double processMs = 0;  // every thread's CPU time (the mixer's too)
  double threadMs = 0;   // the calling thread's
  long threadSleeps = 0; // times the calling thread gave up the CPU to wait
};

CpuUsage CpuUsageNow();
// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long MemoryKb(const char* field);
// Milliseconds since the process was started (the kernel keeps that to 10 ms), or -1.
double ProcessAgeMs();
