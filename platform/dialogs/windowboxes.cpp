// The window's boxes: the message box of our own (else SDL's, else standard error), and the
// input dialog in a window of its own.
#include <SDL.h>
#include "platform/dialogs/backend.h"
#include "platform/dialogs/inputbox.h"
#include "platform/dialogs/messagebox.h"

namespace {
bool Message(const std::string& text, const std::string& title) {
  bool ok = false;
  if (MessageBoxShow(text, title, ok)) return ok;
  // No window of our own: SDL's box may still find a way, and standard error is the last.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
  };
  SDL_MessageBoxData data{
      SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), text.c_str(), 2, buttons, nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return HeadlessDialogs.message(text, title);
  return pressed == 1;
}
}  // namespace

const DialogBackend WindowDialogs = {Message, InputBoxWindowOpen, InputBoxWindowClose};
