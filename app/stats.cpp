// Tick periods measured on a steady clock (the virtual clock in the headless run).
#include "app/stats.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>
#include "platform/clock.h"

namespace {
std::vector<double> Periods;  // ms between successive ticks of one game
double Last = -1;
uint64_t Ticks = 0;

double NowPrecise(int64_t dueMs) {
  if (Headless()) return static_cast<double>(dueMs);
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}
}  // namespace

void StatsTick(int64_t dueMs) {
  double now = NowPrecise(dueMs);
  // A gap of more than a second is a new game or a pause of the process, not a period.
  if (Last >= 0 && now - Last < 1000.0 && Periods.size() < 10'000'000) Periods.push_back(now - Last);
  Last = now;
  ++Ticks;
}

void StatsPrint() {
  double mean = 0;
  for (double p : Periods) mean += p;
  if (!Periods.empty()) mean /= static_cast<double>(Periods.size());
  double mx = Periods.empty() ? 0 : *std::max_element(Periods.begin(), Periods.end());
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::fprintf(stderr,
               "stats: ticks %llu period mean %.4f ms median %.4f ms p99 %.4f ms max %.4f ms cpu %.3f s\n",
               static_cast<unsigned long long>(Ticks), mean, Percentile(Periods, 0.5),
               Percentile(Periods, 0.99), mx, static_cast<double>(cpu.tv_sec) + cpu.tv_nsec / 1e9);
}
