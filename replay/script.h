// The headless run: the script reader and the runner.
#pragma once
#include <string>
#include <vector>

struct ScriptLine {
  int number;
  std::string command;
  std::string argument;  // the rest of the line
};

// Reads a script; false with a message naming the line (and errorLine set) when it is malformed.
bool ParseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error,
                 int* errorLine = nullptr);
// Runs Main on the virtual clock, then the script; returns the exit status.
int RunHeadless();
