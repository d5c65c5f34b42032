/*
 * Reads the process's CPU time, memory and age from kernel clocks and /proc. CpuUsageNow gives
 * running totals, so a span's use is the difference of two readings, which CpuUsageText sets
 * against the span's wall time. The /proc readers return -1 when their file cannot be opened.
 */
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "platform/measure/measure.h"

namespace {
double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}
double Ms(const timespec& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// One busy core is 100, so several threads can pass it: 30 ms of CPU in 20 ms of wall time gives
// 150.
double Share(double cpuMs, double wallMs) { return wallMs > 0 ? 100.0 * cpuMs / wallMs : 0; }
}  // namespace

CpuUsage CpuUsageNow() {
  CpuUsage u;
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  u.processMs = Ms(cpu);
  rusage r{};
  if (getrusage(RUSAGE_THREAD, &r) == 0) {
    u.threadMs = Ms(r.ru_utime) + Ms(r.ru_stime);
    // Counts voluntary switches only; being preempted is not a sleep.
    u.threadSleeps = r.ru_nvcsw;
  }
  return u;
}

long MemoryKb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  size_t n = std::strlen(field);
  // The colon must follow the name at once, so a field that merely begins with it does not match.
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

double ProcessAgeMs() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char text[1024] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The name in brackets may hold spaces, so fields are counted from its end: the start
  // time is field 22, the 20th after the bracket.
  const char* p = std::strrchr(text, ')');
  for (int field = 2; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');
  unsigned long long start = 0;
  if (!p || std::sscanf(p + 1, "%llu", &start) != 1) return -1;
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  // The start time is in clock ticks since boot: at 100 ticks a second, 250 is 2500 ms.
  return Ms(boot) - static_cast<double>(start) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string CpuUsageText(const CpuUsage& u, double wallMs) {
  double sleeps = wallMs > 0 ? 1e3 * static_cast<double>(u.threadSleeps) / wallMs : 0;
  char text[160];
  std::snprintf(text, sizeof text,
                "cpu %.2f%% of a core (window thread %.2f%%, %.0f sleeps a second)",
                Share(u.processMs, wallMs), Share(u.threadMs, wallMs), sleeps);
  return text;
}
