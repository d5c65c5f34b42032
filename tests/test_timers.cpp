// Timers keep an absolute grid: late firings skip, never burst; ties fire in a fixed order.
// The window loop's wait for a deadline, and the scheduling of the thread that waits.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include "platform/loop/loop.h"
#include "platform/loop/wait.h"
#include "platform/sys/sched.h"
#include "platform/time/time.h"
#include "platform/video/video.h"

namespace {
std::string Fired;
void One() { Fired += "1"; }
void Two() { Fired += "2"; }
void Demo() { Fired += "D"; }

// Fires every timer due up to `until`, in due order, the way the event loops do.
void RunUntil(int64_t until) {
  for (Timer* t = NextDueTimer(); t && t->due <= until; t = NextDueTimer()) {
    SetVirtualClock(t->due);
    FireTimer(*t, t->due);
  }
  SetVirtualClock(until);
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeadless(true);
    SetVirtualClock(0);
    Fired.clear();
    for (Timer* t : {&Timer1, &Timer2, &TimerDemo}) {
      TimerEnable(*t, false);
      t->interval = 0;
    }
    Timer1.handler = One;
    Timer2.handler = Two;
    TimerDemo.handler = Demo;
  }
};
}  // namespace

TEST_F(Timers, TimersDueAtTheSameMomentFireInTheFixedOrder) {
  TimerSetInterval(TimerDemo, 10);
  TimerSetInterval(Timer2, 10);
  TimerSetInterval(Timer1, 10);
  TimerEnable(TimerDemo, true);
  TimerEnable(Timer2, true);
  TimerEnable(Timer1, true);
  RunUntil(20);
  EXPECT_EQ(Fired, "12D12D");
}

TEST_F(Timers, ALateTimerFiresOnceAndKeepsItsGrid) {
  TimerSetInterval(Timer1, 10);
  TimerEnable(Timer1, true);  // due at 10
  SetVirtualClock(35);        // the loop was busy for a while
  FireTimer(Timer1, 35);
  EXPECT_EQ(Fired, "1");
  EXPECT_EQ(Timer1.due, 40);  // on the grid, not 45, and no burst for 20 and 30
}

TEST_F(Timers, EnablingStartsTheCountAfreshAndDisablingStopsIt) {
  TimerSetInterval(Timer1, 10);
  SetVirtualClock(3);
  TimerEnable(Timer1, true);
  EXPECT_EQ(Timer1.due, 13);
  TimerEnable(Timer1, true);  // already running: unchanged
  EXPECT_EQ(Timer1.due, 13);
  TimerEnable(Timer1, false);
  EXPECT_EQ(NextDueTimer(), nullptr);
  RunUntil(100);
  EXPECT_EQ(Fired, "");
}

namespace {
struct Wake {
  int64_t deadline, woke;
};
std::vector<Wake> Wakes;
void NoteWake(int64_t deadline, int64_t woke) { Wakes.push_back({deadline, woke}); }
}  // namespace

// Each way of waiting (a deadline past, the final spin alone, a sleep, the event wait first)
// comes back at its deadline, never before, and reports that deadline.
TEST(DeadlineWait, AWaitNeverEndsBeforeItsDeadlineAndReportsIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_TRUE(VideoInit());
  SetHeadless(false);
  SetWakeReport(NoteWake);
  for (int64_t leadUs : {-1000, 20, 2000, 8000, 25000}) {
    Wakes.clear();
    int64_t deadline = NowNs() + leadUs * 1000;
    EXPECT_FALSE(WaitForEventUntil(deadline)) << leadUs << " us ahead";
    ASSERT_EQ(Wakes.size(), 1u) << leadUs << " us ahead";
    EXPECT_EQ(Wakes[0].deadline, deadline) << leadUs << " us ahead";
    EXPECT_GE(Wakes[0].woke, deadline) << leadUs << " us ahead";
    EXPECT_GE(NowNs(), deadline) << leadUs << " us ahead";
  }
  SetWakeReport(nullptr);
  SetHeadless(true);
}

#ifdef __linux__
namespace {
// Runs f on a fresh thread of the given policy, one step nicer than this one (both allowed
// without privileges).
template <class F>
void OnThread(int policy, F f) {
  std::thread([&] {
    sched_param none{};
    ASSERT_EQ(pthread_setschedparam(pthread_self(), policy, &none), 0);
    int nicer = std::min(19, getpriority(PRIO_PROCESS, 0) + 3);
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nicer), 0);
    f(nicer);
  }).join();
}
}  // namespace

// The short slice goes only to a time-sharing thread, and asking for it leaves the policy and
// the nice value alone: a request with the nice value zeroed would raise a nice thread (and
// be refused without privileges), or turn a batch or idle thread into a time-sharing one.
TEST(TimingThread, TheShortSliceLeavesPolicyAndNiceValueAsTheyWere) {
  struct Case {
    int policy;
    bool timeSharing;
  };
  for (Case c : {Case{SCHED_OTHER, true}, Case{SCHED_BATCH, false}, Case{SCHED_IDLE, false}}) {
    OnThread(c.policy, [&](int nice) {
      ThreadScheduling before = CurrentThreadScheduling();
      AskForShortSlice();
      ThreadScheduling after = CurrentThreadScheduling();
      EXPECT_EQ(sched_getscheduler(0), c.policy);
      EXPECT_EQ(after.timeSharing, c.timeSharing) << "policy " << c.policy;
      EXPECT_EQ(after.nice, nice) << "policy " << c.policy;
      // A kernel that tells a thread's slice (6.12 on) also takes the one asked for.
      if (c.timeSharing && before.sliceNs > 0) EXPECT_EQ(after.sliceNs, 500'000);
      else EXPECT_EQ(after.sliceNs, before.sliceNs) << "policy " << c.policy;
    });
  }
}
#endif

#ifdef __linux__
namespace {
// Whether this process may give a thread a real-time policy, tried on a scratch thread.
bool MayUseRealTime() {
  bool may = false;
  std::thread([&] {
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_RR);
    may = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
  }).join();
  return may;
}
}  // namespace

// The window's thread asks for real time for itself alone: another thread of the process keeps
// its own scheduling, and a thread it makes afterwards (a spinning library's worker, say) starts
// time-sharing. Refused, it runs on as it was, time-sharing with its nice value, and nothing is
// said.
TEST(TimingThread, RealTimeIsTheAskingThreadsAloneAndNotInheritedAndARefusalChangesNothing) {
  const bool may = MayUseRealTime();
  const int here = sched_getscheduler(0);
  OnThread(SCHED_OTHER, [&](int nice) {
    testing::internal::CaptureStderr();
    bool granted = AskForRealTime();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(granted, may);
    ThreadScheduling now = CurrentThreadScheduling();
    EXPECT_EQ(now.realTime, may);
    EXPECT_EQ(now.timeSharing, !may);
    if (!may) { EXPECT_EQ(now.nice, nice); }
    ThreadScheduling child;
    std::thread([&] { child = CurrentThreadScheduling(); }).join();
    EXPECT_FALSE(child.realTime) << "a thread made afterwards inherited real time";
    EXPECT_TRUE(child.timeSharing);
  });
  EXPECT_EQ(sched_getscheduler(0), here) << "another thread's scheduling changed";
}
#endif
