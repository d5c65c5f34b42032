// Modal boxes. The message box waits for its answer (it opens only at start-up, before
// anything else runs). The input dialog does not nest an event loop: it opens, the loop keeps
// running timers, and the callback gets the answer when the dialog closes.
#pragma once
#include <string>

// A box's text as the rules know it (what the record's check values, the tests and the script's
// words read) and as the player reads it, in the player's language (platform/language).
struct BoxText {
  std::string original, shown;
  BoxText(const char* text);         // shown through the catalogue
  BoxText(const std::string& text);  // shown through the catalogue
  BoxText(std::string original, std::string shown);
};

// OK and Cancel; returns true for OK. Headless, or with no window to show it in, the text goes
// to standard error and counts as OK.
bool MessageBox(const BoxText& text, const BoxText& title);

using InputDone = void (*)(const std::string& answer);  // Cancel gives ""
// The prompt's lines are split on "\r\n". The field starts with the default text selected.
void InputBoxOpen(const BoxText& prompt, const BoxText& title, const std::string& defaultText,
                  InputDone done);
// Characters the field refuses (typed, pasted or answered), for the open dialog or the next
// one; cleared when that dialog closes.
void InputBoxReject(const std::string& chars);
bool InputBoxIsOpen();
const std::string& InputBoxTitle();
const std::string& InputBoxPrompt();
// The same as the player reads them.
const std::string& InputBoxShownTitle();
const std::string& InputBoxShownPrompt();
const std::string& InputBoxText();
// Closes the open dialog with OK and this text, or with Cancel (the script, and the window's
// buttons).
void InputBoxAnswer(const std::string& text);
// While false, an input dialog opens with no window of its own: the game's menu answers one for
// the player at once (a speed chosen on its options screen), as the player would have.
void InputBoxShowWindows(bool show);
void InputBoxCancel();
