// getopt_long under a table of options. getopt's own table is built from the rows, each row's
// code being its index past every short option, and its messages are replaced by ours, which
// name the option and what was wrong with it.
#include "platform/options/options.h"
#include <getopt.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int FirstCode = 256;  // getopt's codes for the rows, past every short option

std::string Dashed(const OptionRow& row) { return std::string("--") + row.name; }

std::vector<option> GetoptTable(std::span<const OptionRow> rows) {
  std::vector<option> table;
  for (size_t i = 0; i < rows.size(); ++i) {
    int code = FirstCode + static_cast<int>(i);
    table.push_back({rows[i].name, rows[i].value ? required_argument : no_argument, nullptr, code});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

std::string ShortOptions(std::span<const OptionRow> rows) {
  std::string s = ":";  // a missing value is told apart from an unknown option
  for (const OptionRow& row : rows)
    if (row.letter) s += std::string(1, row.letter) + (row.value ? ":" : "");
  return s;
}

const OptionRow* RowOf(std::span<const OptionRow> rows, int code) {
  for (size_t i = 0; i < rows.size(); ++i)
    if ((code != 0 && code == rows[i].letter) || code == FirstCode + static_cast<int>(i))
      return &rows[i];
  return nullptr;
}

// getopt_long takes a unique prefix; a prefix of several names is refused with all of them.
std::string UnknownOption(std::span<const OptionRow> rows, const char* arg) {
  std::string word = arg;
  if (word.rfind("--", 0) != 0) return "unknown option: " + word;
  std::string name =
      word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
  std::string matches;
  for (const OptionRow& row : rows)
    if (std::strncmp(row.name, name.c_str(), name.size()) == 0)
      matches += (matches.empty() ? "" : ", ") + Dashed(row);
  if (!name.empty() && !matches.empty()) return "ambiguous option: " + word + " (" + matches + ")";
  return "unknown option: " + word;
}

// A value given as the next word that is itself an option ("--folder --headless") is a
// forgotten value, not a folder; "--folder=--odd" still says it on purpose.
bool LooksLikeOption(const char* value, bool separate) {
  return separate && value[0] == '-' &&
         (value[1] == '-' || std::isalpha(static_cast<unsigned char>(value[1])));
}

std::string Take(const OptionTarget& t, const char* value) {
  if (t.flag) *t.flag = true;
  if (t.text) *t.text = value;
  return t.set ? t.set(value) : "";
}

std::string TakeOption(const OptionRow& row, const char* value, bool separate) {
  if (row.value && !*value) return Dashed(row) + ": needs a value (" + row.value + ")";
  if (row.value && LooksLikeOption(value, separate))
    return Dashed(row) + ": needs a value (" + row.value + "), not the option " + value;
  std::string why = Take(row.target, value ? value : "");
  return why.empty() ? "" : Dashed(row) + ": " + why;
}
}  // namespace

bool ReadOptions(int argc, char** argv, std::span<const OptionRow> rows, int& operands,
                 std::string& why) {
  std::vector<option> table = GetoptTable(rows);
  std::string shortOptions = ShortOptions(rows);
  opterr = 0;
  optind = 0;  // glibc: start over, so that the parser can run more than once
  for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr)) != -1;) {
    const OptionRow* row = RowOf(rows, c == ':' || c == '?' ? optopt : c);
    if (c == ':') why = Dashed(*row) + ": needs a value (" + row->value + ")";
    else if (c == '?' && row) why = Dashed(*row) + ": takes no value";
    else if (c == '?')
      why = UnknownOption(rows,
                          optopt ? (std::string("-") + char(optopt)).c_str() : argv[optind - 1]);
    else why = TakeOption(*row, optarg, optarg && optarg == argv[optind - 1]);
    if (!why.empty()) return false;
  }
  operands = optind;
  return true;
}

std::string OptionsHelp(std::span<const OptionRow> rows) {
  std::string text;
  for (const OptionRow& row : rows) {
    std::string left = std::string("  ") +
                       (row.letter ? std::string("-") + row.letter + ", " : "    ") + Dashed(row) +
                       (row.value ? std::string(" ") + row.value : "");
    left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
    for (const char* line = row.help; *line;) {
      const char* end = std::strchr(line, '\n');
      size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
      text += left + std::string(line, n) + "\n";
      left.assign(left.size(), ' ');
      line += n + (end ? 1 : 0);
    }
  }
  return text;
}
