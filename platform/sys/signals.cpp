// SIGHUP re-raised as SIGTERM, so that a closed terminal ends the program through the same
// quit event as Ctrl+C and a plain kill; and the headless run's noted signals.
#include <csignal>
#include "platform/sys/sys.h"

namespace {
void OnHangUp(int) { std::raise(SIGTERM); }

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t Noted = 0;
void Note(int signal) {
  Noted = signal;
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  for (int s : EndSignals) sigaction(s, &plain, nullptr);
}
}  // namespace

void HangUpAsTerminate() {
  struct sigaction sa = {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
}

void NoteEndSignals() {
  struct sigaction sa = {};
  sa.sa_handler = Note;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a read that waits on a pipe comes back with EINTR and the run looks.
  for (int s : EndSignals) {
    struct sigaction was = {};
    // One ignored when the run began stays so (nohup, a background job of a script), as SDL
    // leaves it for the window run.
    if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
}

int EndSignal() { return Noted; }
