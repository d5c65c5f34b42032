// SIGHUP re-raised as SIGTERM, so that a closed terminal ends the program through the same
// quit event as Ctrl+C and a plain kill.
#include "platform/signals.h"
#include <csignal>

namespace {
void OnHangUp(int) { std::raise(SIGTERM); }
}  // namespace

void HangUpAsTerminate() {
  struct sigaction sa = {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
}
