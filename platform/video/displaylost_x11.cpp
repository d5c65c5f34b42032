// Xlib's I/O error handler.
#include <X11/Xlib.h>
#include <cstdlib>
#include "platform/video/video.h"

namespace {
void (*Lost)() = nullptr;

int DisplayGone(Display*) {
  if (Lost) Lost();
  // Xlib would exit() once this returns; nothing is left to do but end.
  std::_Exit(1);
}
}  // namespace

void OnDisplayLost(void (*lost)()) {
  Lost = lost;
  XSetIOErrorHandler(DisplayGone);
}
