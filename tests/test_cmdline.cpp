// The command line: what each option sets, and that every refusal names the option, the
// value and the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "app/cmdline.h"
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
  };
  for (const auto& c : cases) {
    // Parse resets the options itself, so the rows do not depend on their order.
    std::string error = Parse(c.line);
    // An empty expectation needs its own exact comparison: find("") succeeds in every string, so a
    // line wrongly refused would pass. The other rows match a part of the message, which lets a
    // row give just its beginning.
    if (!*c.error) EXPECT_EQ(error, "") << c.line;
    else EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
  }
}

TEST(CommandLine, EachOptionSetsWhatItNames) {
  // A refusal stops the test here, since the fields below would then tell nothing.
  ASSERT_EQ(Parse("--seed=5 --folder=/a --ship-fire --stats --record r --dump d"), "");
  EXPECT_TRUE(Opts.seeded);
  EXPECT_EQ(Opts.seed, 5u);
  EXPECT_EQ(FolderOption, "/a");
  EXPECT_TRUE(ShipFireEnabled);
  EXPECT_TRUE(Opts.stats);
  EXPECT_EQ(Opts.recordPath, "r");
  EXPECT_EQ(Opts.dumpPath, "d");
  EXPECT_FALSE(Opts.headless);

  // The largest 64-bit value is still taken; the table above shows that one more is refused.
  ASSERT_EQ(Parse("--seed 18446744073709551615"), "");
  EXPECT_EQ(Opts.seed, UINT64_MAX);
  ASSERT_EQ(Parse("--headless --fold x --replay r"), "");  // a unique prefix is the option
  EXPECT_EQ(FolderOption, "x");
  EXPECT_EQ(Opts.replayPath, "r");
  // The script may come anywhere, and after "--" may itself start with a dash.
  ASSERT_EQ(Parse("s.txt --headless"), "");
  EXPECT_EQ(Opts.script, "s.txt");
  ASSERT_EQ(Parse("--headless -- -odd"), "");
  EXPECT_EQ(Opts.script, "-odd");
  ASSERT_EQ(Parse("--headless -"), "");
  EXPECT_EQ(Opts.script, "-");
  ASSERT_EQ(Parse(""), "");
  // Zero is itself a valid seed, so the absence of one has to show in this flag and not in the
  // value.
  EXPECT_FALSE(Opts.seeded);
  // Parse resets on entry but not on return, so the last line's settings are cleared here for
  // later tests in the same process.
  Opts = Options{};
  FolderOption.clear();
  ShipFireEnabled = false;
}

TEST(CommandLine, TheProgramEndsWithStatusTwoAndTheLineOnStandardError) {
  std::string out, err;
  EXPECT_EQ(RunProgram("--seed x", out, err), 2);
  // The newline in the expected text pins the end of the message, so nothing may follow the
  // refused value on its line.
  EXPECT_NE(err.find("type5806: --seed: not a number: x\n"), std::string::npos) << err;
  EXPECT_EQ(out, "");
  // Refused before anything starts: no folder is read, no window is asked for.
  EXPECT_EQ(RunProgram("--headless --folder /nonexistent --seed -3", out, err), 2);
  EXPECT_NE(err.find("--seed: must not be negative: -3"), std::string::npos) << err;
}

TEST(CommandLine, HelpDescribesEveryOptionAndVersionPrintsTheProjectVersion) {
  std::string out, err;
  ASSERT_EQ(RunProgram("--help", out, err), 0) << err;
  // The text is compared with what the function linked into this test returns, so the program may
  // print nothing before or after it.
  EXPECT_EQ(out, HelpText());
  for (const char* name :
       {"--help", "--version", "--seed N", "--folder DIR", "--ship-fire", "--stats", "--headless",
        "--record FILE", "--replay FILE", "--dump FILE"})
    EXPECT_NE(out.find(name), std::string::npos) << name;
  std::istringstream lines(out);
  // size() counts bytes, not columns, so a character of several bytes uses up more of the 80.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_EQ(RunProgram("-h", out, err), 0);
  EXPECT_EQ(out, HelpText());

  ASSERT_EQ(RunProgram("--version", out, err), 0) << err;
  EXPECT_EQ(out, std::string("type5806 ") + VersionText() + "\n");
  // The comparison above would also hold if both sides said "unknown", so that value is ruled out
  // separately.
  EXPECT_STRNE(VersionText(), "unknown");
}

}  // namespace
