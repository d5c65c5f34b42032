// The headless run: the script reader and the runner. The script's words and its format are
// in replay/words.h.
#pragma once
#include <string>
#include <vector>
#include "platform/eventloop.h"
#include "replay/words.h"

struct ScriptLine {
  int number;
  std::string command;
  std::string argument;   // the rest of the line
  Word word = Word::End;  // the command's word, set by the reader once the line is checked
};

constexpr size_t MaxInputBytes = 16 << 20;  // a script or a record, read whole
constexpr size_t MaxLineBytes = 1 << 20;    // one line of either

// Reads a script or a record whole from path ("-" or "" for standard input); false with the
// reason when it cannot be read, is a folder or is longer than MaxInputBytes.
bool ReadInput(const std::string& path, std::string& text, std::string& why);
// Reads a script; false with a message naming the line (and errorLine set) when it is malformed.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error,
                 int* errorLine = nullptr);
// Plays one of the outside events a script and a record share (keys, window, dialog and the
// lost focus) through the handlers; false when the word is not one of them.
bool PlayEvent(Word word, const std::string& argument, const EventHandlers& h);
// Runs Main on the virtual clock, then the script; returns the exit status.
int RunHeadless();
