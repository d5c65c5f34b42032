// Message box through SDL; the input dialog's state, answered by the script in the
// headless run.
#include "platform/dialog.h"
#include <SDL.h>
#include <cstdio>
#include "platform/clock.h"

namespace {
bool Open = false;
std::string Title, Prompt, Text;
InputDone Done = nullptr;

void Close(const std::string& answer) {
  // The callback is copied out and the state cleared before it runs, so a callback that opens
  // another dialog keeps that dialog open; clearing afterwards would wipe it.
  InputDone done = Done;
  Open = false;
  Done = nullptr;
  if (done) done(answer);
}
}  // namespace

bool MessageBox(const std::string& text, const std::string& title) {
  if (Headless()) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return true;
  }
  const SDL_MessageBoxButtonData buttons[] = {
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
  };
  SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), text.c_str(),
                          2, buttons, nullptr};
  int pressed = 0;
  // A box that SDL can't show counts as OK with its text on standard error, the same as in the
  // headless run.
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return true;
  }
  // Only the OK button's id gives true: Cancel's 2 and the initial 0 both read as not OK.
  return pressed == 1;
}

void InputBoxOpen(const std::string& prompt, const std::string& title,
                  const std::string& defaultText, InputDone done) {
  Open = true;
  Prompt = prompt;
  Title = title;
  Text = defaultText;
  Done = done;
}

bool InputBoxIsOpen() { return Open; }
const std::string& InputBoxTitle() { return Title; }
const std::string& InputBoxPrompt() { return Prompt; }
const std::string& InputBoxText() { return Text; }
// With no dialog open, an answer or a cancel does nothing, so one opening runs its callback at
// most once.
void InputBoxAnswer(const std::string& text) { if (Open) Close(text); }
void InputBoxCancel() { if (Open) Close(""); }
