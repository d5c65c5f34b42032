// Timers keep an absolute grid: late firings skip, never burst; ties fire in a fixed order.
#include <gtest/gtest.h>
#include <string>
#include "platform/clock.h"
#include "platform/timers.h"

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
    for (Timer* t : {&Timer1, &Timer2, &TimerDemo}) { TimerEnable(*t, false); t->interval = 0; }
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
  SetVirtualClock(35);         // the loop was busy for a while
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
