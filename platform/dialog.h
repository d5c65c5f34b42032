// Modal boxes. The input dialog does not nest an event loop: it opens, the loop keeps
// running timers, and the callback gets the answer when the dialog closes.
#pragma once
#include <string>

// OK and Cancel; returns true for OK. Headless: the text goes to standard error, counts as OK.
bool MessageBox(const std::string& text, const std::string& title);

using InputDone = void (*)(const std::string& answer);  // Cancel gives ""
void InputBoxOpen(const std::string& prompt, const std::string& title,
                  const std::string& defaultText, InputDone done);
bool InputBoxIsOpen();
const std::string& InputBoxTitle();
const std::string& InputBoxPrompt();
const std::string& InputBoxText();
// Closes the open dialog with OK and this text, or with Cancel (headless, and the window's buttons).
void InputBoxAnswer(const std::string& text);
void InputBoxCancel();
