// The command line: what each option sets, and that every refusal names the option, the
// value and the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "app/cmdline.h"
#include "app/options.h"
#include "app/startup.h"
#include "game/tick.h"
#include "storage/folders.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {

// Parses `line` (words split at spaces) from a fresh Opts; "" when taken, else the error.
std::string Parse(const std::string& line) {
  // ParseCommandLine writes to these three globals, so all of them go back to their defaults here.
  // Without that, a --seed or --ship-fire from one line would still be set when the next is
  // parsed.
  Opts = Options{};
  FolderOption.clear();
  ShipFireEnabled = false;
  std::vector<std::string> words = {"type5806"};
  std::istringstream in(line);
  // Splits on white space with no quoting, so a value cannot contain a space. An empty line leaves
  // just the program name.
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  // The pointers refer to the buffers of the strings in `words`. Adding a word after this loop
  // could move those strings and leave the pointers dangling.
  for (std::string& w : words) argv.push_back(w.data());
  // Ends the array with a null as main's argv does. The count passed below is words.size(), so it
  // leaves this entry out.
  argv.push_back(nullptr);
  std::string error;
  bool ok = ParseCommandLine(static_cast<int>(words.size()), argv.data(), error);
  // The result and the message must agree: true with an empty error, false with a text. Callers
  // can then judge by the text alone.
  EXPECT_EQ(ok, error.empty()) << line;
  return error;
}

// Runs the executable; the exit status, with standard output and error.
int RunProgram(const std::string& args, std::string& out, std::string& err) {
  // The process id keeps test processes running side by side from writing to the same files.
  std::string base = fs::temp_directory_path() / ("t5cmdline" + std::to_string(::getpid()));
  // `args` goes in unquoted, so the shell splits it into words. Standard input is /dev/null, so
  // the program cannot sit waiting on a terminal.
  std::string cmd = std::string("'") + T5_BINARY_DIR + "/type5806' " + args + " >'" + base +
                    ".out' 2>'" + base + ".err' </dev/null";
  int status = std::system(cmd.c_str());
  out = Slurp(base + ".out");
  err = Slurp(base + ".err");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  // A death by signal is reported as a shell does it, 128 plus the signal number: signal 11 gives
  // 139, which no test here expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CommandLine, ValuesAreTakenWholeOrRefusedWithTheOptionAndTheReason) {
  const struct {
    const char* line;
    const char* error;  // "" when the line is taken
  } cases[] = {
      {"--seed=5", ""},
      {"--seed 0", ""},
      {"--seed 18446744073709551615", ""},
      {"--seed x", "--seed: not a number: x"},
      {"--seed 5x", "--seed: not a number: 5x"},
      {"--seed +5", "--seed: not a number: +5"},  // strtoull would have taken it
      {"--seed 0x10", "--seed: not a number: 0x10"},
      {"--seed -1", "--seed: must not be negative: -1"},  // strtoull wrapped it to 2^64-1
      {"--seed 18446744073709551616",
       "--seed: more than 18446744073709551615: 18446744073709551616"},
      {"--seed 99999999999999999999999", "--seed: more than 18446744073709551615"},
      {"--seed", "--seed: needs a value (N)"},
      {"--seed=", "--seed: needs a value (N)"},
      {"--folder --headless", "--folder: needs a value (DIR), not the option --headless"},
      {"--record -x", "--record: needs a value (FILE), not the option -x"},
      {"--folder=--odd", ""},  // said on purpose
      {"--headless=1", "--headless: takes no value"},
      {"--bogus", "unknown option: --bogus"},
      {"-x", "unknown option: -x"},
      {"--s", "ambiguous option: --s (--seed, --ship-fire, --stats, --scale)"},
      {"script.txt", "a script is read only with --headless: script.txt"},
      {"--headless a b", "one script at most: b"},
      {"--replay r --seed 3", "--replay: cannot go with --seed"},
      {"--replay r --record w", "--replay: cannot go with --record"},
      {"--replay r --ship-fire", "--replay: cannot go with --ship-fire"},
      {"--headless --replay r s", "--replay: cannot go with a script: s"},
      {"--replays --headless", "--replays: the list is shown in the window only"},
      {"--replays --replay r", "--replays: cannot go with --replay"},
      {"--export v.mkv", "--export: needs --replay FILE"},
      {"--replay r --fps 25", "--fps: goes with --export only"},
      {"--replay r --export v.mkv --fps 0", "--fps: a whole number from 1 to 1000: 0"},
      {"--replay r --export v.mkv --fps 2.5", "--fps: a whole number from 1 to 1000: 2.5"},
      {"--replay r --export v.mkv --fps 25 --scale 2", ""},
  };
  for (const auto& c : cases) {
    std::string error = Parse(c.line);
    if (!*c.error) EXPECT_EQ(error, "") << c.line;
    else EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
  }
}

TEST(CommandLine, EachOptionSetsWhatItNames) {
  ASSERT_EQ(Parse("--seed=5 --folder=/a --ship-fire --stats --record r --dump d"), "");
  EXPECT_TRUE(Opts.seeded);
  EXPECT_EQ(Opts.seed, 5u);
  EXPECT_EQ(FolderOption, "/a");
  EXPECT_TRUE(ShipFireEnabled);
  EXPECT_TRUE(Opts.stats);
  EXPECT_EQ(Opts.recordPath, "r");
  EXPECT_EQ(Opts.dumpPath, "d");
  EXPECT_FALSE(Opts.headless);

  ASSERT_EQ(Parse("--seed 18446744073709551615"), "");
  EXPECT_EQ(Opts.seed, UINT64_MAX);
  ASSERT_EQ(Parse("--headless --fold x --replay r"), "");  // a unique prefix is the option
  EXPECT_EQ(FolderOption, "x");
  EXPECT_EQ(Opts.replayPath, "r");
  EXPECT_FALSE(Opts.replays) << "--replay is whole, never taken for a prefix of --replays";
  ASSERT_EQ(Parse("--replays"), "");
  EXPECT_TRUE(Opts.replays);
  // The script may come anywhere, and after "--" may itself start with a dash.
  ASSERT_EQ(Parse("s.txt --headless"), "");
  EXPECT_EQ(Opts.script, "s.txt");
  ASSERT_EQ(Parse("--headless -- -odd"), "");
  EXPECT_EQ(Opts.script, "-odd");
  ASSERT_EQ(Parse("--headless -"), "");
  EXPECT_EQ(Opts.script, "-");
  ASSERT_EQ(Parse(""), "");
  EXPECT_FALSE(Opts.seeded);
  Opts = Options{};
  FolderOption.clear();
  ShipFireEnabled = false;
}

TEST(CommandLine, TheProgramEndsWithStatusTwoAndTheLineOnStandardError) {
  std::string out, err;
  EXPECT_EQ(RunProgram("--seed x", out, err), 2);
  EXPECT_EQ(err, "type5806: --seed: not a number: x (type5806 --help lists the options)\n")
      << "one line, as the README says";
  EXPECT_EQ(out, "");
  EXPECT_EQ(RunProgram("--no-such-option", out, err), 2);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Refused before anything starts: no folder is read, no window is asked for.
  EXPECT_EQ(RunProgram("--headless --folder /nonexistent --seed -3", out, err), 2);
  EXPECT_NE(err.find("--seed: must not be negative: -3"), std::string::npos) << err;
}

TEST(CommandLine, HelpDescribesEveryOptionAndVersionPrintsTheProjectVersion) {
  std::string out, err;
  ASSERT_EQ(RunProgram("--help", out, err), 0) << err;
  EXPECT_EQ(out, HelpText());
  for (const char* name :
       {"--help", "--version", "--seed N", "--folder DIR", "--ship-fire", "--stats", "--headless",
        "--record FILE", "--replay FILE", "--dump FILE", "--export OUT", "--fps N"})
    EXPECT_NE(out.find(name), std::string::npos) << name;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_EQ(RunProgram("-h", out, err), 0);
  EXPECT_EQ(out, HelpText());

  ASSERT_EQ(RunProgram("--version", out, err), 0) << err;
  EXPECT_EQ(out, std::string("type5806 ") + VersionText() + "\n");
  EXPECT_STRNE(VersionText(), "unknown");
}

}  // namespace

// --stats judges each game's tick periods by that game's own speed: on the virtual clock every
// period is exact, so a game at 1 ms a tick and then one at 10 ms are off by nothing at all.
TEST(CommandLine, StatsJudgeEachGameByItsOwnSpeed) {
  const std::string folder = MakeProgramFolder();
  const std::string game = "press F5\nwait 100\nanswer SPEED\npress Space\nticks 300\n";
  auto at = [&](const char* speed) {
    std::string g = game;
    return g.replace(g.find("SPEED"), 5, speed);
  };
  // The first game ends with Esc held; the result and the table go by before the second.
  std::string script = "seed 1\nwait 600\n" + at("1") +
                       "down Esc\nticks 40\nup Esc\nwait 1500\npress Space\nwait 500\n"
                       "press Space\nwait 1500\n" +
                       at("10") + "expect Speed 10\n";
  std::string out, err;
  ASSERT_EQ(RunScript(folder, script, &out, &err, "--stats"), 0) << err;
  EXPECT_NE(err.find("stats: ticks 601 "), std::string::npos) << "both games ran: " << err;
  EXPECT_NE(err.find("mean off by +0.000%"), std::string::npos) << err;
  EXPECT_NE(err.find("periods off by more than 0.5 / 1 / 2 / 5 ms: 0 / 0 / 0 / 0"),
            std::string::npos)
      << err;
  std::filesystem::remove_all(folder);
}
