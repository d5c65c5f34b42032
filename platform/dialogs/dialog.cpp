// The boxes' backend for the run, and the message box through it.
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/backend.h"
#include "platform/time/time.h"

const DialogBackend& Dialogs() { return Headless() ? HeadlessDialogs : WindowDialogs; }

bool MessageBox(const std::string& text, const std::string& title) {
  return Dialogs().message(text, title);
}
