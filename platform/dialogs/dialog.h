// Modal boxes. The message box waits for its answer (it opens only at start-up, before
// anything else runs). The input dialog does not nest an event loop: it opens, the loop keeps
// running timers, and the callback gets the answer when the dialog closes.
#pragma once
#include <string>

// OK and Cancel; returns true for OK. Headless, or with no window to show it in, the text goes
// to standard error and counts as OK.
bool MessageBox(const std::string& text, const std::string& title);

using InputDone = void (*)(const std::string& answer);  // Cancel gives ""
// The prompt's lines are split on "\r\n". The field starts with the default text selected.
void InputBoxOpen(const std::string& prompt, const std::string& title,
                  const std::string& defaultText, InputDone done);
// Characters the field refuses (typed, pasted or answered), for the open dialog or the next
// one; cleared when that dialog closes.
void InputBoxReject(const std::string& chars);
bool InputBoxIsOpen();
const std::string& InputBoxTitle();
const std::string& InputBoxPrompt();
const std::string& InputBoxText();
// Closes the open dialog with OK and this text, or with Cancel (the script, and the window's
// buttons).
void InputBoxAnswer(const std::string& text);
// While false, an input dialog opens with no window of its own: the game's menu answers one for
// the player at once (a speed chosen on its options screen), as the player would have.
void InputBoxShowWindows(bool show);
void InputBoxCancel();
