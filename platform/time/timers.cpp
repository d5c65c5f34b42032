// Timers on absolute deadlines; the backends decide when "now" is.
#include "platform/time/time.h"

Timer Timer1{"Timer1"}, Timer2{"Timer2"}, TimerDemo{"TimerDemo"};

namespace {
Timer* const Order[] = {&Timer1, &Timer2, &TimerDemo};
int Period(const Timer& t) { return t.interval > 0 ? t.interval : 1; }
bool Held = false;
int64_t HeldSince = 0;
}  // namespace

void HoldTimers(bool held) {
  if (held == Held) return;
  Held = held;
  if (held) {
    HeldSince = NowMs();
    return;
  }
  int64_t heldMs = NowMs() - HeldSince;
  for (Timer* t : Order)
    if (t->enabled) t->due += heldMs;
}

bool TimersHeld() { return Held; }

void TimerEnable(Timer& t, bool enabled) {
  if (enabled && !t.enabled) t.due = NowMs() + Period(t);
  t.enabled = enabled;
}

void TimerSetInterval(Timer& t, int interval) {
  if (interval == t.interval) return;
  t.interval = interval;
  if (t.enabled) t.due = NowMs() + Period(t);
}

Timer* NextDueTimer() {
  if (Held) return nullptr;
  Timer* best = nullptr;
  for (Timer* t : Order)
    if (t->enabled && (!best || t->due < best->due)) best = t;
  return best;
}

void FireTimer(Timer& t, int64_t now) {
  // Keep the grid: a late firing skips the missed periods instead of catching up.
  int64_t period = Period(t);
  t.due += period;
  if (t.due <= now) t.due += ((now - t.due) / period + 1) * period;
  ++t.fired;
  if (t.handler) t.handler();
}
