// Thread scheduling on Linux, through its own calls; elsewhere every request is declined and
// the thread runs on as the OS made it.
#include "platform/sys/sched.h"
#include "platform/sys/sys.h"

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The kernel's sched_attr, first version (its own header clashes with the C library's).
struct SchedAttr {
  uint32_t size, policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime, deadline, period;
};

// A woken thread may wait behind the task running on its CPU until that task's slice ends,
// about 3 ms by default: a tick that late. One that asks for a shorter slice (its work takes
// a fraction of a ms) takes the CPU at once. Kernels before 6.12 ignore the request.
constexpr uint64_t SliceNs = 500'000;

bool ReadSched(SchedAttr& a) { return syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0; }
}  // namespace

void AskForShortSlice() {
  SchedAttr a{};
  if (!ReadSched(a) || a.policy != SCHED_OTHER) return;
  a.size = sizeof a;  // policy and nice as they are: a nice value set to 0 may be refused
  a.runtime = SliceNs;
  syscall(SYS_sched_setattr, 0, &a, 0);
}

bool AskForRealTime() {
  // The lowest real-time priority: a woken tick takes its CPU from any time-sharing task at
  // once. A better nice value counts only against the tasks of the thread's own session or
  // cgroup, and measured no better. Threads made later by this one start time-sharing.
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_RR);
  return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
}

ThreadScheduling CurrentThreadScheduling() {
  SchedAttr a{};
  if (ReadSched(a))
    return {a.policy == SCHED_OTHER, a.policy == SCHED_RR || a.policy == SCHED_FIFO, a.nice,
            static_cast<int64_t>(a.runtime)};
  return {};
}

void AskForTightTimerSlack() {
  // Linux lets a sleep overrun by up to 50 us by default; a tick wants its deadline. This
  // thread only.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void LowerThreadPriority(int nice) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

void AskForIdlePriority() {
  sched_param p{};
  if (sched_setscheduler(0, SCHED_IDLE, &p) != 0) LowerThreadPriority(19);
}

#else

ThreadScheduling CurrentThreadScheduling() { return {}; }
void AskForShortSlice() {}
bool AskForRealTime() { return false; }
void AskForTightTimerSlack() {}
void LowerThreadPriority(int) {}
void AskForIdlePriority() {}

#endif
