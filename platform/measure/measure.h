// The measures --stats prints: the process's use of the machine and the order statistics of
// timing samples. (How late the window thread wakes is the loop's, loop.h.)
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The process's own use of the machine, for --stats: CPU time, sleeps, memory and age.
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

// Order statistics of timing samples, as --stats reports them.
// The sample at p (0..1) of the sorted samples, by the nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double MaxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

inline long CountOver(const std::vector<double>& v, double limit) {
  return static_cast<long>(std::count_if(v.begin(), v.end(), [&](double d) { return d > limit; }));
}
