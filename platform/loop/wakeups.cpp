// How late the OS hands the window thread back at a tick's deadline, for --stats.
#include <cstdio>
#include <vector>
#include "platform/loop/loop.h"
#include "platform/measure/measure.h"
#include "platform/sys/sched.h"

namespace {
std::vector<double> WakeLateness;        // ms from each tick's deadline to the end of its wait
int64_t WaitDeadline = -1, WaitEnd = 0;  // the last wait that ran to its deadline, ns
bool Listening = false;

void WaitEnded(int64_t deadlineNs, int64_t wokeNs) {
  WaitDeadline = deadlineNs;
  WaitEnd = wokeNs;
}
}  // namespace

void WakeUpsNoteTick(int64_t dueNs) {
  if (!Listening) SetWakeReport(WaitEnded);
  Listening = true;
  if (WaitDeadline == dueNs && WakeLateness.size() < 10'000'000)
    WakeLateness.push_back(static_cast<double>(WaitEnd - WaitDeadline) / 1e6);
}

// A late tick with an on-time wake-up is the loop's own doing; the scheduling says how the
// thread stands with the OS.
void PrintWakeUps() {
  const std::vector<double>& w = WakeLateness;
  std::fprintf(stderr, "stats: woke for a tick's deadline median %.3f ms p99 %.3f ms max %.3f ms, ",
               Percentile(w, 0.5), Percentile(w, 0.99), MaxOf(w));
  std::fprintf(stderr, "more than 0.5 / 1 ms late %ld / %ld of %zu; ", CountOver(w, 0.5),
               CountOver(w, 1), w.size());
  ThreadScheduling s = CurrentThreadScheduling();
  if (s.realTime) std::fprintf(stderr, "window thread real-time\n");
  else if (!s.timeSharing) std::fprintf(stderr, "window thread not time-sharing\n");
  else
    std::fprintf(stderr, "window thread nice %d, slice %.2f ms\n", s.nice,
                 static_cast<double>(s.sliceNs) / 1e6);
}
