// The two ways the boxes reach the player, one for the run: the window's (boxes of our own in
// windows of their own) and the headless run's (the message on standard error, the input
// dialog answered by the script). The input dialog's model is the same in both.
#pragma once
#include <string>

struct DialogBackend {
  // Shows the message box and waits for its answer; true for OK.
  bool (*message)(const std::string& text, const std::string& title);
  // The input dialog opened or closed: the window shows it or hides it.
  void (*inputOpened)();
  void (*inputClosed)();
};
extern const DialogBackend WindowDialogs;    // windowboxes.cpp
extern const DialogBackend HeadlessDialogs;  // headlessboxes.cpp

// The run's backend: the headless one when start-up chose the headless run (SetHeadless).
const DialogBackend& Dialogs();
