// The process's own use of the machine, for --stats: CPU time, sleeps, memory and age.
#pragma once
#include <cstdint>
#include <string>

struct CpuUsage {
  double processMs = 0;   // every thread's CPU time (the mixer's too)
  double threadMs = 0;    // the calling thread's
  long threadSleeps = 0;  // times the calling thread gave up the CPU to wait
};

CpuUsage CpuUsageNow();
// The use between two readings, and spans of use added up.
inline CpuUsage operator-(CpuUsage a, const CpuUsage& b) {
  a.processMs -= b.processMs;
  a.threadMs -= b.threadMs;
  a.threadSleeps -= b.threadSleeps;
  return a;
}
inline CpuUsage& operator+=(CpuUsage& a, const CpuUsage& b) {
  a.processMs += b.processMs;
  a.threadMs += b.threadMs;
  a.threadSleeps += b.threadSleeps;
  return a;
}
// A span's use as --stats prints it: "cpu 2.90% of a core (window thread 2.10%, 140 sleeps a
// second)".
std::string CpuUsageText(const CpuUsage& u, double wallMs);
// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long MemoryKb(const char* field);
// Milliseconds since the process was started (the kernel keeps that to 10 ms), or -1.
double ProcessAgeMs();
