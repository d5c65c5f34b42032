// The headless run's boxes: the message goes to standard error and counts as OK, and the
// input dialog has no window (the script answers it).
#include <cstdio>
#include "platform/dialogs/backend.h"

namespace {
bool Message(const std::string& text, const std::string& title) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  return true;
}

void NoWindow() {}
}  // namespace

const DialogBackend HeadlessDialogs = {Message, NoWindow, NoWindow};
