// The command line: one table of options, read by both the parser and --help.
#pragma once
#include <string>

// Fills Opts from argv. False with the reason in `error` (naming the option and the value)
// when the line is refused; --help and --version print and end the process themselves.
bool ParseCommandLine(int argc, char** argv, std::string& error);
// The text --help prints, made from the table.
std::string HelpText();
// The version --version prints.
const char* VersionText();
