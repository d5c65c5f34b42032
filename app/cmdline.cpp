// The command line through getopt_long. Every option is one row of OptionRows below: the parser
// builds getopt's table from it and --help prints it, so the two cannot disagree.
#include "app/cmdline.h"
#include <getopt.h>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "app/build.h"
#include "app/startup.h"
#include "game/tick.h"

namespace {
// "" when the value is taken, otherwise why it is refused (the option's name is added).
using Setter = std::string (*)(const char* value);

struct OptionRow {
  const char* name;   // the long name, without its dashes
  char letter;        // the short form, 0 when there is none
  const char* value;  // the value's name in --help; nullptr for a switch
  const char* help;   // --help's description; '\n' starts another line
  Setter set;
};

std::string SetHelp(const char*) {
  std::fputs(HelpText().c_str(), stdout);
  std::exit(0);
}

std::string SetVersion(const char*) {
  std::printf("type5806 %s\n", VersionText());
  std::exit(0);
}

std::string SetSeed(const char* s) {
  if (*s == '-') return std::string("must not be negative: ") + s;
  if (!*s || std::strspn(s, "0123456789") != std::strlen(s)) return std::string("not a number: ") + s;
  uint64_t n = 0;
  for (const char* p = s; *p; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::string("more than 18446744073709551615: ") + s;
    n = n * 10 + digit;
  }
  Opts.seed = n;
  Opts.seeded = true;
  return "";
}

std::string SetHeadless(const char*) { Opts.headless = true; return ""; }
std::string SetShipFire(const char*) { ShipFireEnabled = true; return ""; }
std::string SetStats(const char*) { Opts.stats = true; return ""; }
std::string SetFolder(const char* v) { Opts.folder = v; return ""; }
std::string SetRecord(const char* v) { Opts.recordPath = v; return ""; }
std::string SetReplay(const char* v) { Opts.replayPath = v; return ""; }
std::string SetDump(const char* v) { Opts.dumpPath = v; return ""; }
std::string SetFit(const char*) { Opts.fit = true; return ""; }
std::string SetFullscreen(const char*) { Opts.fullscreen = true; return ""; }

std::string SetScale(const char* s) {
  if (!*s || std::strspn(s, "0123456789") != std::strlen(s) || std::strlen(s) > 2 || std::atoi(s) < 1 ||
      std::atoi(s) > 16)
    return std::string("a whole number from 1 to 16: ") + s;
  Opts.scale = std::atoi(s);
  return "";
}

// clang-format off
constexpr OptionRow OptionRows[] = {
    {"help",      'h', nullptr, "print this help and end", SetHelp},
    {"version",   0,   nullptr, "print the version and end", SetVersion},
    {"seed",      0,   "N",     "seed the game's one random generator with N, from 0 to\n"
                                "18446744073709551615 (otherwise the clock seeds it)", SetSeed},
    {"folder",    0,   "DIR",   "read the sprite sheets, music and score file from DIR,\n"
                                "and keep the lock there, instead of the folders the\n"
                                "README names; one copy runs per folder", SetFolder},
    {"ship-fire", 0,   nullptr, "turn on the ship's own fire step (Space or Z fires); as\n"
                                "designed only the option fires", SetShipFire},
    {"stats",     0,   nullptr, "print the tick count, the tick periods and the CPU time\n"
                                "when the program ends", SetStats},
    {"headless",  0,   nullptr, "run without a window on a virtual clock, reading SCRIPT\n"
                                "(a file, or standard input when missing or -)", SetHeadless},
    {"record",    0,   "FILE",  "record everything the run reads from outside into FILE", SetRecord},
    {"replay",    0,   "FILE",  "play the record FILE in the window, or verify it when\n"
                                "--headless is given too", SetReplay},
    {"dump",      0,   "FILE",  "write the state dump to FILE when the program ends", SetDump},
    {"scale",     0,   "N",     "open the window at N times 384 x 250, 1 to 16 (the\n"
                                "settings file's scale otherwise)", SetScale},
    {"fit",       0,   nullptr, "scale the picture to fill the window by any factor, not\n"
                                "by whole factors only", SetFit},
    {"fullscreen", 0,  nullptr, "start in fullscreen (F11 and Alt+Enter switch it)", SetFullscreen},
};
// clang-format on
constexpr int FirstCode = 256;  // getopt's codes for the rows, past every short option

const char Synopsis[] =
    "usage: type5806 [OPTION]...                         play in the window\n"
    "       type5806 --headless [OPTION]... [SCRIPT]     run a script, no window\n"
    "       type5806 [--headless] --replay FILE [OPTION]...  watch or verify a record\n"
    "A record holds its own seed and options: --seed, --ship-fire, --record and a\n"
    "script cannot go with --replay.\n";

std::string Dashed(const OptionRow& row) { return std::string("--") + row.name; }

std::vector<option> GetoptTable() {
  std::vector<option> table;
  for (const OptionRow& row : OptionRows) {
    int code = FirstCode + static_cast<int>(&row - OptionRows);
    table.push_back({row.name, row.value ? required_argument : no_argument, nullptr, code});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

std::string ShortOptions() {
  std::string s = ":";  // a missing value is told apart from an unknown option
  for (const OptionRow& row : OptionRows)
    if (row.letter) s += std::string(1, row.letter) + (row.value ? ":" : "");
  return s;
}

const OptionRow* RowOf(int code) {
  for (const OptionRow& row : OptionRows)
    if ((code != 0 && code == row.letter) || code == FirstCode + (&row - OptionRows)) return &row;
  return nullptr;
}

// getopt_long takes a unique prefix; a prefix of several names is refused with all of them.
std::string UnknownOption(const char* arg) {
  std::string word = arg;
  if (word.rfind("--", 0) != 0) return "unknown option: " + word;
  std::string name = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
  std::string matches;
  for (const OptionRow& row : OptionRows)
    if (std::strncmp(row.name, name.c_str(), name.size()) == 0) matches += (matches.empty() ? "" : ", ") + Dashed(row);
  if (!name.empty() && !matches.empty()) return "ambiguous option: " + word + " (" + matches + ")";
  return "unknown option: " + word;
}

// A value given as the next word that is itself an option ("--folder --headless") is a
// forgotten value, not a folder; "--folder=--odd" still says it on purpose.
bool LooksLikeOption(const char* value, bool separate) {
  return separate && value[0] == '-' && (value[1] == '-' || std::isalpha(static_cast<unsigned char>(value[1])));
}

std::string TakeOption(const OptionRow& row, const char* value, bool separate) {
  if (row.value && !*value) return Dashed(row) + ": needs a value (" + row.value + ")";
  if (row.value && LooksLikeOption(value, separate))
    return Dashed(row) + ": needs a value (" + row.value + "), not the option " + value;
  std::string why = row.set(value ? value : "");
  return why.empty() ? "" : Dashed(row) + ": " + why;
}

std::string CheckCombination() {
  if (Opts.replayPath.empty()) return "";
  // A record carries its own seed and options, and is not recorded again.
  if (!Opts.recordPath.empty()) return "--replay: cannot go with --record";
  if (Opts.seeded) return "--replay: cannot go with --seed (the record holds its seed)";
  if (ShipFireEnabled) return "--replay: cannot go with --ship-fire (the record holds its options)";
  if (!Opts.script.empty()) return "--replay: cannot go with a script: " + Opts.script;
  return "";
}

std::string TakeOperands(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    if (!Opts.headless) return std::string("a script is read only with --headless: ") + argv[i];
    if (!Opts.script.empty()) return std::string("one script at most: ") + argv[i];
    Opts.script = argv[i];
  }
  return "";
}
}  // namespace

std::string HelpText() {
  std::string text = Synopsis;
  text += "\n";
  for (const OptionRow& row : OptionRows) {
    std::string left = std::string("  ") + (row.letter ? std::string("-") + row.letter + ", " : "    ") +
                       Dashed(row) + (row.value ? std::string(" ") + row.value : "");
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

const char* VersionText() { return ProgramVersion; }

bool ParseCommandLine(int argc, char** argv, std::string& error) {
  std::vector<option> table = GetoptTable();
  std::string shortOptions = ShortOptions();
  opterr = 0;
  optind = 0;  // glibc: start over, so that the parser can run more than once
  for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr)) != -1;) {
    const OptionRow* row = RowOf(c == ':' || c == '?' ? optopt : c);
    if (c == ':') error = Dashed(*row) + ": needs a value (" + row->value + ")";
    else if (c == '?' && row) error = Dashed(*row) + ": takes no value";
    else if (c == '?') error = UnknownOption(optopt ? (std::string("-") + char(optopt)).c_str() : argv[optind - 1]);
    else error = TakeOption(*row, optarg, optarg && optarg == argv[optind - 1]);
    if (!error.empty()) return false;
  }
  error = TakeOperands(argc, argv, optind);
  if (error.empty()) error = CheckCombination();
  return error.empty();
}
