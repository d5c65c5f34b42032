// A command line read through getopt_long by a table of options, and the help made from the
// same table, so that the two cannot disagree.
#pragma once
#include <span>
#include <string>

// What an option sets: a switch turns a flag on, a value is kept as text, or a setter takes
// the value and says why it refuses it ("" when it takes it).
struct OptionTarget {
  bool* flag = nullptr;
  std::string* text = nullptr;
  std::string (*set)(const char* value) = nullptr;
};
constexpr OptionTarget Switch(bool& flag) { return {&flag, nullptr, nullptr}; }
constexpr OptionTarget Text(std::string& text) { return {nullptr, &text, nullptr}; }
constexpr OptionTarget Setter(std::string (*set)(const char* value)) {
  return {nullptr, nullptr, set};
}

struct OptionRow {
  const char* name;   // the long name, without its dashes
  char letter;        // the short form, 0 when there is none
  const char* value;  // the value's name in the help; nullptr for a switch
  const char* help;   // the help's description; '\n' starts another line
  OptionTarget target;
};

// Reads the options of argv by the rows, setting what they name. False with why (naming the
// option and the value) at the first one refused. operands is the index of the first word that
// is not an option (getopt moves those to the end).
bool ReadOptions(int argc, char** argv, std::span<const OptionRow> rows, int& operands,
                 std::string& why);
// The rows as the help lists them: each option with its value, its description beside it.
std::string OptionsHelp(std::span<const OptionRow> rows);
