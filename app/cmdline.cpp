// The command line: one table of options, from which platform/options.h builds getopt's table
// and the help, and the rules for what may go together.
#include "app/cmdline.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "app/build.h"
#include "app/options.h"
#include "game/beam.h"
#include "game/practice.h"
#include "game/tick.h"
#include "platform/options/options.h"
#include "platform/sys/sys.h"
#include "storage/folders.h"

// Turns argv into the global Opts, which the rest of the program reads. ParseCommandLine first
// lets ReadOptions walk the line against OptionRows, whose entries write into Opts or into the
// globals FolderOption and ShipFireEnabled. TakeOperands then takes what is left as the script,
// and CheckCombination judges the result as a whole. That order matters, since the later steps
// read what the earlier ones stored. Setters and checks answer with a string: empty means
// accepted, anything else is the reason for refusal.
Options Opts;

namespace {
// Ends the process from inside the parse, so ParseCommandLine does not return and the combination
// rules are not applied. std::exit flushes stdout on the way.
std::string SetHelp(const char*) {
  std::fputs(HelpText().c_str(), stdout);
  std::exit(ExitOk);
}

std::string SetVersion(const char*) {
  std::printf("type5806 %s\n", VersionText());
  std::exit(ExitOk);
}

// Reads the digits by hand so that the full 64-bit range is accepted and anything beyond it is
// refused rather than wrapped or clamped.
std::string SetSeed(const char* s) {
  // Tested before the digit check, which would otherwise call -5 "not a number".
  if (*s == '-') return std::string("must not be negative: ") + s;
  // The span of leading digits equals the length only when every character is a digit. The empty
  // string needs its own test, because there both are 0.
  if (!*s || std::strspn(s, "0123456789") != std::strlen(s))
    return std::string("not a number: ") + s;
  uint64_t n = 0;
  for (const char* p = s; *p; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Checks before multiplying, since unsigned overflow would wrap silently. With n =
    // 1844674407370955161, a next digit of 5 gives a limit of 1844674407370955161 and passes,
    // landing exactly on the maximum; a 6 lowers the limit to 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::string("more than 18446744073709551615: ") + s;
    n = n * 10 + digit;
  }
  Opts.seed = n;
  // 0 is a valid seed, so a separate flag tells --seed 0 from no --seed at all.
  Opts.seeded = true;
  return "";
}

std::string SetScale(const char* s) {
  // The length test comes before atoi, whose result is undefined when the number does not fit an
  // int. It also limits leading zeros: 08 is taken as 8, but 016 is refused. Refusing 0 leaves it
  // free to mean that no scale was given.
  if (!*s || std::strspn(s, "0123456789") != std::strlen(s) || std::strlen(s) > 2 ||
      std::atoi(s) < 1 || std::atoi(s) > 16)
    return std::string("a whole number from 1 to 16: ") + s;
  Opts.scale = std::atoi(s);
  return "";
}

std::string SetFps(const char* s) {
  // Same order as in SetScale, with four digits allowed so that 1000 fits. 0 is refused because
  // CheckCombination takes a zero Opts.fps as not given.
  if (!*s || std::strspn(s, "0123456789") != std::strlen(s) || std::strlen(s) > 4 ||
      std::atoi(s) < 1 || std::atoi(s) > 1000)
    return std::string("a whole number from 1 to 1000: ") + s;
  Opts.fps = std::atoi(s);
  return "";
}

// What each point sets besides a fresh field and the ship at its start.
void PrintPracticePoints() {
  // The column widths must match those of the row format in the loop below, or the headings drift
  // off their values.
  std::printf("%-6s %-23s %7s %9s %5s %11s %-5s %s\n", "POINT", "WHERE", "StageNo", "StageTime",
              "Phase", "BulletSpeed", "music", "boss");
  for (const PracticePoint& p : PracticePoints()) {
    PointState s = StateAt(p);
    std::printf("%-6s %-23s %7d %9d %5d %11d %-5s %s\n", p.name, p.label, s.stageNo, s.stageTime,
                s.phase, s.bulletSpeed, s.music, s.bossFighting ? "fighting" : "-");
  }
  // The limits and defaults come from the game's constants and a default-built PracticeChoice, so
  // this text follows them when they change.
  std::printf(
      "POINT,ships=N,gauge=N: N spare ships, 0 to %d (%d unless given), and the gauge at\n"
      "N, 0 to %d (%d unless given).\n",
      MaxSpareShips, PracticeChoice{}.ships, ChargeCap, PracticeChoice{}.gauge);
}

std::string SetPractice(const char* s) {
  if (std::strcmp(s, "list") == 0) {
    PrintPracticePoints();
    std::exit(ExitOk);
  }
  // Parsed into a local first, so a refused value leaves Opts.practice as it was. What is stored
  // is PracticeText's spelling of the choice, not the user's own.
  PracticeChoice choice;
  std::string why;
  if (!ParsePracticeChoice(s, choice, why)) return why;
  Opts.practice = PracticeText(choice);
  return "";
}

// clang-format off
constexpr OptionRow OptionRows[] = {
    {"help",      'h', nullptr, "print this help and end", Setter(SetHelp)},
    {"version",   0,   nullptr, "print the version and end", Setter(SetVersion)},
    {"seed",      0,   "N",     "seed the game's one random generator with N, from 0 to\n"
                                "18446744073709551615 (otherwise the clock seeds it)",
                                Setter(SetSeed)},
    {"folder",    0,   "DIR",   "read the sprite sheets, music and score file from DIR,\n"
                                "and keep the lock there, instead of the folders the\n"
                                "README names; one copy runs per folder", Text(FolderOption)},
    {"ship-fire", 0,   nullptr, "turn on the ship's own fire step (Space or Z fires); as\n"
                                "designed only the option fires", Switch(ShipFireEnabled)},
    {"stats",     0,   nullptr, "print the tick count, the tick periods and the CPU time\n"
                                "when the program ends", Switch(Opts.stats)},
    {"headless",  0,   nullptr, "run without a window on a virtual clock, reading SCRIPT\n"
                                "(a file, or standard input when missing or -)",
                                Switch(Opts.headless)},
    {"record",    0,   "FILE",  "record everything the run reads from outside into FILE",
                                Text(Opts.recordPath)},
    {"replay",    0,   "FILE",  "play the record FILE in the window, or verify it when\n"
                                "--headless is given too", Text(Opts.replayPath)},
    {"replays",   0,   nullptr, "open the window on the list of kept games, to watch or\n"
                                "delete one (Esc goes on to the title)", Switch(Opts.replays)},
    {"dump",      0,   "FILE",  "write the state dump to FILE when the program ends",
                                Text(Opts.dumpPath)},
    {"export",    0,   "OUT",   "with --replay: write the run as a video to OUT, no\n"
                                "window; .mp4 (H.264, AAC), .webm (VP9, Opus) or .mkv\n"
                                "(FFV1, FLAC, lossless); --scale sizes it, 3 unless given",
                                Text(Opts.exportPath)},
    {"fps",       0,   "N",     "the video's frames a second, a whole number of ticks a\n"
                                "frame (the largest such rate up to 60 unless given)",
                                Setter(SetFps)},
    {"scale",     0,   "N",     "open the window (or make the video) at N times 384 x\n"
                                "250, 1 to 16 (the settings file's scale otherwise)",
                                Setter(SetScale)},
    {"fit",       0,   nullptr, "scale the picture to fill the window by any factor, not\n"
                                "by whole factors only", Switch(Opts.fit)},
    {"fullscreen", 0,  nullptr, "start in fullscreen (F11 and Alt+Enter switch it)",
                                Switch(Opts.fullscreen)},
    {"practice",  0,   "POINT",  "start a practice game at POINT; \",ships=N\" (0 to 2 spare\n"
                                "ships) and \",gauge=N\" (0 to 20) may follow; --practice\n"
                                "list lists the points",
                                Setter(SetPractice)},
};
// clang-format on

const char Synopsis[] =
    "usage: type5806 [OPTION]...                         play in the window\n"
    "       type5806 --headless [OPTION]... [SCRIPT]     run a script, no window\n"
    "       type5806 [--headless] --replay FILE [OPTION]...  watch or verify a record\n"
    "       type5806 --replay FILE --export OUT [OPTION]...  make a video of it\n"
    "       type5806 [--headless] --practice POINT[,ships=N][,gauge=N] [OPTION]...\n"
    "                                                    a practice game at POINT\n"
    "       type5806 --practice list                     list the practice points\n"
    "A record holds its own seed and options: --seed, --ship-fire, --record and a\n"
    "script cannot go with --replay.\n";

// Runs once the whole line is read, so the order of the options does not matter. The first
// conflict found is the only one reported.
std::string CheckCombination() {
  if (Opts.replays && Opts.headless) return "--replays: the list is shown in the window only";
  if (Opts.replays && !Opts.replayPath.empty()) return "--replays: cannot go with --replay";
  if (Opts.replays && !Opts.practice.empty()) return "--replays: cannot go with --practice";
  // Past this line an export implies a replay, so the --fps rule below needs to ask only for
  // --export.
  if (!Opts.exportPath.empty() && Opts.replayPath.empty()) return "--export: needs --replay FILE";
  if (Opts.fps && Opts.exportPath.empty()) return "--fps: goes with --export only";
  // The rules from here on concern replays only.
  if (Opts.replayPath.empty()) return "";
  // A record carries its own seed and options, and is not recorded again.
  if (!Opts.recordPath.empty()) return "--replay: cannot go with --record";
  // Looks at the flag, not the value, so --seed 0 is refused as well.
  if (Opts.seeded) return "--replay: cannot go with --seed (the record holds its seed)";
  if (ShipFireEnabled) return "--replay: cannot go with --ship-fire (the record holds its options)";
  if (!Opts.script.empty()) return "--replay: cannot go with a script: " + Opts.script;
  if (!Opts.practice.empty())
    return "--replay: cannot go with --practice (the record holds its games)";
  return "";
}

// Expects the options to be read already: whether an operand is allowed depends on Opts.headless.
// With --headless a b, a becomes the script and b is refused by name.
std::string TakeOperands(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    if (!Opts.headless) return std::string("a script is read only with --headless: ") + argv[i];
    if (!Opts.script.empty()) return std::string("one script at most: ") + argv[i];
    Opts.script = argv[i];
  }
  return "";
}
}  // namespace

// The std::string in the middle is needed: Synopsis is a plain array, and two C strings cannot be
// joined with +.
std::string HelpText() { return Synopsis + std::string("\n") + OptionsHelp(OptionRows); }

const char* VersionText() { return ProgramVersion; }

// On a refusal Opts may be partly filled, so the caller must not run with it.
bool ParseCommandLine(int argc, char** argv, std::string& error) {
  int operands = 0;
  // Leaves in operands the index in argv where TakeOperands starts.
  if (!ReadOptions(argc, argv, OptionRows, operands, error)) return false;
  error = TakeOperands(argc, argv, operands);
  if (error.empty()) error = CheckCombination();
  return error.empty();
}
