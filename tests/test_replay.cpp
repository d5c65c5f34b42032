// Records and replays: a recorded run verifies with the same final state, the record and not
// the clock decides the order of events, a changed rule is caught at a named tick and named
// part, and a cut or edited record ends with its line number instead of a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "game/random.h"
#include "game/state.h"
#include "platform/sys/exitstatus.h"
#include "platform/sys/sys.h"
#include "replay/inspect.h"
#include "replay/lines.h"
#include "replay/record.h"
#include "replay/replay.h"
#include "replay/words.h"
#include "storage/scorefile.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the executable with these arguments; the exit status, or 128 + the signal.
int RunProgram(const std::string& args, std::string* out = nullptr, std::string* err = nullptr,
               const std::string& prefix = "") {
  std::string base = fs::temp_directory_path() / ("t5replay-run" + std::to_string(::getpid()));
  std::string cmd = prefix + "env SDL_AUDIODRIVER=dummy '" + T5_BINARY_DIR + "/type5806' " + args +
                    " >'" + base + ".out' 2>'" + base + ".err'";
  int status = std::system(cmd.c_str());
  if (out) *out = Slurp(base + ".out");
  if (err) *err = Slurp(base + ".err");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// The dump without what depends on the folder a run lives in.
std::string Portable(const std::string& dump) {
  static const std::regex folder(R"re("(AppPath|file)":"[^"]*")re");
  return std::regex_replace(LastLine(dump), folder, "\"$1\":\"\"");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A recording of the script in a fresh folder: the record's text, the dump at the end.
struct Recorded {
  std::string folder, record, dump;
};

Recorded RecordScript(const std::string& script, const std::string& extra = "") {
  Recorded r;
  r.folder = MakeProgramFolder();
  std::string path = r.folder + "/run.rec", dump = r.folder + "/recorded.json", err;
  int status = RunScript(r.folder, script, nullptr, &err,
                         "--record '" + path + "' --dump '" + dump + "' " + extra);
  EXPECT_EQ(status, 0) << err;
  r.record = Slurp(path);
  r.dump = Slurp(dump);
  return r;
}

// Replays a record's text from a file in folder; the status, and the verdict and messages.
int Replay(const std::string& folder, const std::string& record, std::string* out, std::string* err,
           const std::string& extra = "") {
  std::string path = folder + "/replayed.rec";
  Spit(path, record);
  return RunProgram("--headless --folder '" + folder + "' --replay '" + path + "' " + extra, out,
                    err);
}

// The most memory a headless replay of the record took, in kB, by the kernel's count of the
// finished process.
long ReplayPeakKb(const Recorded& r) {
  const std::string path = r.folder + "/peak.rec",
                    binary = std::string(T5_BINARY_DIR) + "/type5806";
  Spit(path, r.record);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::execl(binary.c_str(), binary.c_str(), "--headless", "--folder", r.folder.c_str(), "--replay",
            path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the replay of " << path << " did not verify";
  return use.ru_maxrss;
}

// A game that steers, pauses with F3 and with a minimize, and is ended with Esc; then the
// result, the table and the title, and a close.
const char PlayedGame[] =
    "seed 11\n"
    "wait 300\npress Space\nticks 40\ndown Right\nticks 60\ndown Up\nticks 30\nup Up\nup Right\n"
    "press F3\nticks 15\npress F3\nticks 40\nminimize\nticks 10\nrestore\nticks 5\npress F3\n"
    "down Down\nticks 50\nup Down\ndown Esc\nticks 1\nup Esc\nwait 200\npress Enter\nwait 100\n"
    "press Space\nwait 500\nclose\n";
}  // namespace

TEST(Replay, ARecordedRunVerifiesWithTheSameFinalState) {
  const struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"title, attract cycle and the speed dialog",
       "seed 3\nwait 12000\npress Space\nwait 300\nrepeat F8\nwait 200\nrepeat Space\nwait "
       "300\npress "
       "F5\nwait 250\nanswer  7\npress F5\ncancel\n"
       "press F5\nanswer 12\nwait 10500\n"},
      {"a game played and ended", PlayedGame},
      {"music that runs out on the title and within a tick",
       "seed 5\nwait 350\nmusic-end\nwait 200\npress Enter\nticks 20\nmusic-end\nticks 5\n"
       "music-end-in-tick\nticks 3\nrepeat F3\nticks 3\nrepeat Left\ndown Left\nrepeat Left\nticks "
       "30\nrelease-all\nticks 10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded r = RecordScript(c.script);
    std::string out, err;
    std::string dumpPath = r.folder + "/replayed.json";
    ASSERT_EQ(Replay(r.folder, r.record, &out, &err, "--dump '" + dumpPath + "'"), 0) << err;
    EXPECT_EQ(Portable(Slurp(dumpPath)), Portable(r.dump));
    std::smatch ticks;
    std::string dump = LastLine(r.dump);
    ASSERT_TRUE(std::regex_search(dump, ticks, std::regex(R"("ticks":(\d+))")));
    EXPECT_NE(out.find("verified: " + ticks[1].str() + " ticks, score "), std::string::npos) << out;
  }
}

TEST(Replay, TheRecordItselfRunsAsAHeadlessScript) {
  Recorded r = RecordScript(PlayedGame);
  std::string out, err;
  EXPECT_EQ(RunScript(MakeProgramFolder(), r.record, &out, &err), 0) << err;
  EXPECT_NE(out.find("verified: "), std::string::npos) << out;
}

TEST(Replay, TheRecordNotTheClockDecidesWhenTimersFire) {
  Recorded r = RecordScript(PlayedGame);
  std::string expected, err;
  ASSERT_EQ(Replay(r.folder, r.record, &expected, &err), 0) << err;
  // Stretch and squash the recorded clock: same order of events, any pace.
  const std::function<long long(long long)> paces[] = {
      [](long long ms) { return ms * 3 + 17; },
      [](long long ms) { return ms / 7; },
      [](long long) { return 1000LL; },
  };
  static const std::regex at(R"(^at (\d+)$)");
  for (const auto& pace : paces) {
    std::vector<std::string> lines = Lines(r.record);
    for (auto& l : lines) {
      std::smatch m;
      if (std::regex_match(l, m, at)) l = "at " + std::to_string(pace(std::stoll(m[1].str())));
    }
    std::string out;
    EXPECT_EQ(Replay(r.folder, Join(lines), &out, &err), 0) << err;
    EXPECT_EQ(out, expected);
  }
}

TEST(Replay, TheMusicPlayerIsAnsweredByTheRecordNotAskedAgain) {
  // The title music is opened stopped, and the attract timer's first poll starts it.
  Recorded r = RecordScript("seed 8\nwait 1000\n");
  ASSERT_NE(r.dump.find("\"MMCbgm\":{\"file\":"), std::string::npos);
  ASSERT_NE(r.dump.find("\"mode\":526}"), std::string::npos) << r.dump;
  std::vector<std::string> lines = Lines(r.record);
  auto stopped = std::find(lines.begin(), lines.end(), "music-stopped 1");
  ASSERT_NE(stopped, lines.end());
  lines.erase(stopped);
  // Without that line every poll reads "not stopped", so the music is never started, though
  // the player would have said it was stopped.
  std::string out, err, dumpPath = r.folder + "/replayed.json";
  ASSERT_EQ(Replay(r.folder, Join(lines), &out, &err, "--dump '" + dumpPath + "'"), 0) << err;
  std::string dump = Slurp(dumpPath);
  size_t music = dump.find("\"MMCbgm\":");
  ASSERT_NE(music, std::string::npos);
  EXPECT_EQ(dump.substr(dump.find("\"mode\":", music), 11), "\"mode\":525}") << dump;
}

TEST(Replay, AChangedRuleStopsAtTheFirstDifferingCheckAndNamesTheParts) {
  // The ship's own fire step is an option of the rules, so a record made with it and replayed
  // without it stands for a rule that changed since the recording.
  Recorded r = RecordScript(
      "seed 9\nwait 300\npress Space\nticks 90\ndown Space\nticks 150\nup Space\nticks 20\n",
      "--ship-fire");
  std::vector<std::string> lines = Lines(r.record);
  ASSERT_NE(std::find(lines.begin(), lines.end(), "ship-fire"), lines.end());
  lines.erase(std::find(lines.begin(), lines.end(), "ship-fire"));
  std::string out, err;
  EXPECT_EQ(Replay(r.folder, Join(lines), &out, &err), 3) << err;
  EXPECT_TRUE(std::regex_search(
      err, std::regex(R"(line \d+: tick 100: the game differs from the record in .*Shots\.)")))
      << err;
  EXPECT_EQ(out.find("verified"), std::string::npos);
}

TEST(Replay, ACutShortRecordEndsWithItsLineNumberWhereverItIsCut) {
  Recorded r = RecordScript(PlayedGame);
  size_t lineCount = Lines(r.record).size();
  for (size_t cut = 0; cut < r.record.size(); cut += 1 + r.record.size() / 40) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    std::string err;
    EXPECT_EQ(Replay(r.folder, r.record.substr(0, cut), nullptr, &err), 2) << err;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(err, line, std::regex(R"(line (\d+): )"))) << err;
    EXPECT_LE(std::stoul(line[1].str()), lineCount);
  }
}

TEST(Replay, ARecordingKilledMidRunKeepsWhatItWroteAndReplaysUpToThere) {
  std::string folder = MakeProgramFolder(), record = folder + "/killed.rec";
  Spit(folder + "/long.script", "seed 2\nwait 1000000000\n");
  // Killed once the record holds a few timer firings, however slowly the machine starts it.
  std::string cmd = "env SDL_AUDIODRIVER=dummy '" + std::string(T5_BINARY_DIR) +
                    "/type5806' --headless --folder '" + folder + "' --record '" + record + "' '" +
                    folder + "/long.script' >/dev/null 2>&1 & p=$!; " +
                    "for i in $(seq 1200); do grep -q 'timers DDD' '" + record +
                    "' 2>/dev/null && break; sleep 0.05; done; kill -KILL $p; wait $p";
  int status = std::system(cmd.c_str());
  status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ASSERT_EQ(status, 128 + 9) << "the recording was meant to be killed";
  std::string text = Slurp(record), err;
  EXPECT_NE(text.find("\ntimers DDD"), std::string::npos);
  EXPECT_EQ(text.find("\nend\n"), std::string::npos);
  EXPECT_EQ(Replay(folder, text, nullptr, &err), 2);
  EXPECT_NE(err.find("cut short"), std::string::npos) << err;
  EXPECT_NE(err.find("its last check value, at tick 0, matched"), std::string::npos) << err;
}

TEST(Replay, AnEditedRecordNamesTheLineItTripsOn) {
  Recorded r = RecordScript(PlayedGame);
  const std::vector<std::string> lines = Lines(r.record);
  auto indexOf = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no line begins with " << prefix;
    return size_t{0};
  };
  const size_t start = indexOf("start"), firstCheck = indexOf("check "),
               right = indexOf("down Right"), seed = indexOf("seed "),
               stopped = indexOf("music-stopped"), firstAt = indexOf("at ");
  // The last check value before the final one, and the tick it was taken at.
  size_t finalCheck = lines.size() - 2, lateCheck = finalCheck - 1;
  while (lateCheck > firstCheck && lines[lateCheck].rfind("check ", 0) != 0) --lateCheck;
  const std::string lateTick =
      Lines(std::regex_replace(lines[lateCheck], std::regex(" "), "\n"))[1];
  const struct {
    const char* what;
    size_t line;  // index of the edited line
    std::function<void(std::vector<std::string>&)> edit;
    int status;
    std::string message;
    bool atEditedLine;  // the message names the edited line itself
  } cases[] = {
      // The replay has run up to a malformed line when it reaches it: the verdict is status 2,
      // with how far the check values held.
      {"a line garbled late in the record", finalCheck,
       [&](auto& l) { l.insert(l.begin() + finalCheck, "teleport 3"); }, 2,
       "unknown command 'teleport' (its last check value, at tick " + lateTick + ", matched)",
       true},
      {"a key changed", right, [&](auto& l) { l[right] = "down Left"; }, 3,
       "the game differs from the record in", false},
      {"a check value garbled", firstCheck, [&](auto& l) { l[firstCheck] = "check 0 not-hex"; }, 2,
       "check needs", true},
      {"a tick fired on the title", start + 1,
       [&](auto& l) { l.insert(l.begin() + start + 1, "timers 1"); }, 3,
       "the record fires Timer1 here, but the game has it stopped", true},
      {"a line after the end", lines.size(), [](auto& l) { l.push_back("down Space"); }, 2,
       "nothing may follow end", true},
      {"another format", 1, [](auto& l) { l[1] = "replay 9"; }, 2, "format 9", true},
      {"the seed removed", seed, [&](auto& l) { l.erase(l.begin() + seed); }, 2,
       "start comes before the seed", false},
      {"the clock sent back", firstAt + 2,
       [&](auto& l) {
         l.insert(l.begin() + firstAt + 2, "at 0");
         l.insert(l.begin() + firstAt + 2, "at 5");
       },
       2, "the clock goes back", false},
      {"a music poll moved", stopped, [&](auto& l) { l[stopped] = "music-stopped 2"; }, 3,
       "music poll 2", true},
      {"an unknown command", start + 1,
       [&](auto& l) { l.insert(l.begin() + start + 1, "teleport 3"); }, 2,
       "unknown command 'teleport'", true},
      {"a script command in a record", start + 1,
       [&](auto& l) { l.insert(l.begin() + start + 1, "set Score 5"); }, 2,
       "'set' does not belong in a record", true},
      // Only the hash was compared, so an edited digest verified.
      {"a part's digest edited", firstCheck,
       [&](auto& l) { l[firstCheck].back() = l[firstCheck].back() == '0' ? '1' : '0'; }, 2,
       "digest does not agree with its hash", true},
      // Every firing is held in memory, and spreading a long run over a far clock overflowed.
      {"a timers line of 1001 firings", start + 1,
       [&](auto& l) { l.insert(l.begin() + start + 1, "timers " + std::string(1001, 'D')); }, 2,
       "a timers line holds more than 1000 firings", true},
      {"a line of more than a megabyte", start + 1,
       [&](auto& l) { l.insert(l.begin() + start + 1, "answer " + std::string(1 << 20, 'x')); }, 2,
       "longer than 1048576 bytes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> edited = lines;
    c.edit(edited);
    std::string out, err;
    EXPECT_EQ(Replay(r.folder, Join(edited), &out, &err), c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.atEditedLine)
      EXPECT_NE(err.find("line " + std::to_string(c.line + 1) + ":"), std::string::npos) << err;
    else EXPECT_NE(err.find("line "), std::string::npos) << err;
    EXPECT_EQ(out.find("verified"), std::string::npos);
  }
}

TEST(Replay, AReplaysMemoryDoesNotGrowWithTheLengthOfItsRecord) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
  // Ten hours on the title are 360,000 attract ticks, each a step of the replay: read whole,
  // the record took some 60 MB more than a minute of it.
  Recorded minute = RecordScript("seed 3\nwait 60000\nclose\n");
  Recorded hours = RecordScript("seed 3\nwait 36000000\nclose\n");
  ASSERT_GT(hours.record.size(), 100 * minute.record.size());
  const long minuteKb = ReplayPeakKb(minute), hoursKb = ReplayPeakKb(hours);
  EXPECT_LT(hoursKb - minuteKb, 8 * 1024)
      << "a minute " << minuteKb << " kB, ten hours " << hoursKb << " kB";
  fs::remove_all(minute.folder);
  fs::remove_all(hours.folder);
}

TEST(Replay, ScriptAndRecordPathsThatCannotBeUsedEndWithTheFileAndTheReason) {
  const std::string folder = MakeProgramFolder(), f = " --folder '" + folder + "' ";
  const struct {
    const char* what;
    std::string args;
    const char* message;
  } cases[] = {
      {"a script that is a folder", "--headless" + f + "'" + folder + "'",
       ": it is a folder"},  // the reader aborted on a folder
      {"a script without end", "--headless" + f + "/dev/zero",
       "cannot read the script /dev/zero: longer than 16777216 bytes"},
      {"a record that is a folder", "--headless" + f + "--replay '" + folder + "'",
       ": it is a folder"},
      // A record is read as it goes, so an endless one is refused at its endless first line.
      {"a record without end", "--headless" + f + "--replay /dev/zero",
       "replay /dev/zero, line 1: longer than 1048576 bytes"},
      {"a missing record", "--headless" + f + "--replay '" + folder + "/none.rec'",
       "none.rec: No such file"},
      // The record's writes went unchecked, so a full disk left an empty record and status 0.
      {"a record on a full disk", "--headless" + f + "--record /dev/full -",
       "cannot write the record /dev/full: No space left on device"},
      {"a record in a missing folder", "--headless" + f + "--record '" + folder + "/no/such.rec' -",
       "/no/such.rec: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(RunProgram(c.args, nullptr, &err, "echo 'ticks 5' | "), 2) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": one line: " << err;
  }
  fs::remove_all(folder);
}

// A record or a dump that cannot be written whole (a full disk, here a file-size limit of 1 KiB
// the record and the dump outgrow; a missing folder) ends the run with status 2 and one line
// naming the file and the reason, and leaves nothing under its name cut short.
// A run refused because another copy holds the folder is recorded as such, and its record
// verifies: the replay is refused the same way, whichever copies run while it plays.
TEST(Replay, ARefusedSecondCopysRecordVerifies) {
  const std::string folder = MakeProgramFolder(), path = folder + "/refused.rec";
  std::string why, err, out;
  ASSERT_EQ(AcquireInstanceLock(folder, why), LockResult::Taken) << why;  // the other copy
  ASSERT_EQ(RunScript(folder, "ticks 5\n", nullptr, &err, "--record '" + path + "'"),
            ExitAlreadyRunning)
      << err;
  EXPECT_NE(Slurp(path).find("\nanother-copy\n"), std::string::npos) << Slurp(path);
  EXPECT_EQ(Replay(folder, Slurp(path), &out, &err), 0) << err;
  EXPECT_NE(out.find("verified"), std::string::npos) << out << err;
  fs::remove_all(folder);
}

TEST(Replay, ARecordOrDumpThatCannotBeWrittenWholeFailsAndLeavesNoFile) {
  const std::string folder = MakeProgramFolder(), f = " --folder '" + folder + "' ";
  const std::string limited = "trap '' XFSZ; ulimit -f 1; echo 'ticks 5' | ";
  // clang-format off
  const struct { const char* what; std::string args, prefix, file, message; } cases[] = {
    {"a record on a full disk", "--record '" + folder + "/r.rec' -", limited, "r.rec", "r.rec: File too large"},
    {"a dump on a full disk", "--dump '" + folder + "/d.json' -", limited, "d.json", "d.json"},
    {"a dump in a missing folder", "--dump '" + folder + "/no/d.json' -", "echo 'ticks 5' | ", "no/d.json", "No such file or directory"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    EXPECT_EQ(RunProgram("--headless" + f + c.args, nullptr, &err, c.prefix), 2) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    EXPECT_FALSE(fs::exists(folder + "/" + c.file)) << "a file cut short was left";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".tmp") left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
  fs::remove_all(folder);
}

TEST(RecordLoader, RecordsAtTheLimitsLoadAndPastThemAreRefusedAtTheirLine) {
  const std::string head = "replay 1\nseed 1\nno-score-file\nparts Score\nstart\n";
  const struct {
    const char* what;
    std::string text;
    int line;  // 0 when it loads
    const char* why;
  } cases[] = {
      // The spreading multiplied the far clock by the place in the run: a signed overflow.
      {"the longest run spread to the farthest clock",
       head + "timers " + std::string(1000, '1') + "\nat 999999999999\nend\n", 0, ""},
      {"a clock of 13 digits", head + "at 1000000000000\n", 6, "at needs a whole number"},
      {"a run of 1001 firings", head + "timers " + std::string(1001, 'D') + "\n", 6,
       "a timers line holds more than 1000 firings"},
      {"a line of a megabyte and one byte",
       head + "answer " + std::string((1 << 20) - 6, 'x') + "\n", 6, "longer than 1048576 bytes"},
      {"a line of a megabyte", head + "answer " + std::string((1 << 20) - 7, 'x') + "\nend\n", 0,
       ""},
      // Read whole, 9.4 MB of one-letter firings grew to 2.8 GB of steps; read as it goes, a
      // record's length costs nothing.
      {"a record of 9 MiB", head + Repeated("# a comment line of 32 bytes ..\n", 9 << 15) + "end\n",
       0, ""},
      // What is read ahead for a run's clock is bounded too: four thousand runs at one clock.
      {"4 MiB after a run without an at line",
       head + Repeated("timers " + std::string(1000, 'D') + "\n", 4200) + "at 5\nend\n", 4168,
       "more than 4194304 bytes of the record after a run of timer firings"},
  };
  for (const auto& c : cases) {
    int line = 0;
    std::string why;
    bool loaded = LoadRecordOnly(c.text, line, why);
    EXPECT_EQ(loaded, c.line == 0) << c.what << ": " << why;
    if (c.line == 0) continue;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST(Replay, ScriptsAndRecordsKeepToTheirOwnCommands) {
  std::string folder = MakeProgramFolder();
  const struct {
    const char* script;
    const char* extra;
    int status;
    const char* message;
  } cases[] = {
      {"press Space\nset Score 5\n", "--record /dev/null", 2,
       "line 2: set changes the game from outside its events"},
      {"wait 10\ncheck 0 0123456789abcdef 00\n", "", 2, "line 2: check belongs in a record"},
      {"timer Timer1\n", "", 1, "line 1: Timer1 is not running"},
      {"timers DD2\n", "", 1, "line 1: Timer2 is not running"},
      {"timers DDD\nexpect IdleTicks 3\nexpect clock 0\n", "", 0, ""},
      {"at 50\nexpect IdleTicks 0\ntimer TimerDemo\nexpect IdleTicks 1\nat 10\n", "", 2,
       "line 5: at 10 is earlier"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(RunScript(folder, c.script, nullptr, &err, c.extra), c.status) << c.script << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.script << err;
  }
  std::string err;
  EXPECT_EQ(RunProgram("--headless --replay x.rec --seed 4", nullptr, &err), 2);
  EXPECT_NE(err.find("--replay: cannot go with --seed"), std::string::npos) << err;
}

TEST(CheckValue, EachPartNamesWhatChangedAndTheFolderIsNotPartOfIt) {
  MakeTestWorld(4);
  const std::vector<StatePart> before = StateParts();
  const uint64_t whole = StateHash();
  const struct {
    const char* name;
    const char* value;
    const char* part;
  } cases[] = {
      {"Score", "1234", "Score"},
      {"Ship.x", "77", "Ship.x"},
      {"Enemies[25].hp", "599", "Enemies.hp"},
      {"Bullets[98].state", "2", "Bullets.state"},
      {"Stars[19].speed", "-4", "Stars.speed"},
      {"Trail[6].y", "33", "Trail.y"},
      {"HiName[4]", "ABC", "HiName"},
      {"KeyLog[0]", "116", "KeyLog"},
      {"RingMode", "3", "RingMode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string old;
    ASSERT_TRUE(ReadValue(c.name, old));
    ASSERT_TRUE(WriteValue(c.name, c.value));
    std::vector<StatePart> after = StateParts();
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i].hash != before[i].hash) changed.push_back(after[i].name);
    EXPECT_EQ(changed, std::vector<std::string>{c.part});
    EXPECT_NE(StateHash(), whole);
    ASSERT_TRUE(WriteValue(c.name, old));
  }
  EXPECT_EQ(StateHash(), whole);
  Rnd();
  std::vector<StatePart> drawn = StateParts();
  for (size_t i = 0; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].hash != before[i].hash, drawn[i].name == "Rnd") << drawn[i].name;
  Randomize(4);
  ASSERT_EQ(StateHash(), whole);
  AppPath = "/somewhere/else/";
  EXPECT_EQ(StateHash(), whole);
}

TEST(RecordText, EscapesRoundTripAndMalformedOnesAreRefused) {
  const std::string texts[] = {
      "***, 10000 , 10 \r\n***, 9000 , 10 \r\n 10 \r\n",
      "back\\slash\ttab\x01\x1f\x7f",
      "ハイスコア,\"AB\"",
      "",
  };
  for (const auto& t : texts) {
    std::string escaped = EscapeText(t), back;
    EXPECT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
    ASSERT_TRUE(UnescapeText(escaped, back)) << escaped;
    EXPECT_EQ(back, t);
  }
  for (const char* bad : {"a\\", "\\q", "\\x4", "\\xg0"}) {
    std::string back;
    EXPECT_FALSE(UnescapeText(bad, back)) << bad;
  }
}

TEST(Replay, ARecordedRunReadsTheScoreFileAsTheUnrecordedRunDoes) {
  // The recorder reads the file by start-up's path and reader: a pipe by its name reads as
  // empty instead of holding up the start, an endless file is refused at the reader's cap.
  const struct {
    const char* why;
    void (*make)(const std::string& path);
    const char* says;
  } cases[] = {
      {"a pipe with no writer", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "0 of 16"},
      {"an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string folder = MakeProgramFolder(), script = folder + "/close.script",
                record = folder + "/run.rec";
    c.make(folder + "/Shoot.Dat");
    Spit(script, "close\n");
    std::string args = "--headless --folder '" + folder + "' ", plainErr, recordedErr;
    // A hang ends in timeout's status, not in a stuck suite.
    int plain = RunProgram(args + "'" + script + "'", nullptr, &plainErr, "timeout 60 ");
    int recorded = RunProgram(args + "--record '" + record + "' '" + script + "'", nullptr,
                              &recordedErr, "timeout 60 ");
    EXPECT_EQ(plain, ExitScoreUnreadable) << plainErr;
    EXPECT_EQ(recorded, ExitScoreUnreadable) << recordedErr;
    EXPECT_NE(plainErr.find(c.says), std::string::npos) << plainErr;
    EXPECT_EQ(recordedErr, plainErr);
    EXPECT_NE(Slurp(record).find("\nreplay 1\n"), std::string::npos) << Slurp(record);
    fs::remove_all(folder);
  }
}

namespace {
// An argument each kind of word takes.
std::string SampleArgument(Arg arg) {
  switch (arg) {
    case Arg::None: return "";
    case Arg::Count: return "5";
    case Arg::Ms: return "250";
    case Arg::Seed: return "18446744073709551615";
    case Arg::Key: return "Space";
    case Arg::Text: return " two  blanks ";
    case Arg::NameValue: return "Score 1";
    case Arg::File: return "shot.bmp";
    case Arg::TimerName: return "Timer2";
    case Arg::TimerCodes: return "12D";
    case Arg::Names: return "Score";
    case Arg::CheckValue: return "0 0123456789abcdef 00";
    case Arg::Counts: return "1 20 300";
  }
  return "";
}

std::string Spelled(const WordRow& w) {
  std::string a = SampleArgument(w.arg);
  return a.empty() ? w.name : std::string(w.name) + " " + a;
}
}  // namespace

TEST(ScriptWords, EachWordReadsItsArgumentAndKeepsToWhereItMayStand) {
  std::string folder = MakeProgramFolder();
  for (const auto& w : Words) {
    SCOPED_TRACE(w.name);
    std::vector<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ParseScript(Spelled(w) + "\n", lines, error)) << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].word, w.word);
    EXPECT_EQ(lines[0].argument, SampleArgument(w.arg)) << "raw text keeps its blanks";
    if (w.arg != Arg::None && w.arg != Arg::Text) {
      EXPECT_FALSE(ParseScript(std::string(w.name) + "\n", lines, error))
          << "an argument is needed";
      EXPECT_NE(error.find("line 1: "), std::string::npos) << error;
    }
    if (w.arg == Arg::None) {
      EXPECT_FALSE(ParseScript(std::string(w.name) + " 3\n", lines, error));
      EXPECT_NE(error.find("takes no argument"), std::string::npos) << error;
    }
    std::string err;
    if (!InScript(w.word)) {
      EXPECT_EQ(RunScript(folder, "wait 10\n" + Spelled(w) + "\n", nullptr, &err), 2);
      EXPECT_NE(err.find("line 2: " + std::string(w.name) + " belongs in a record"),
                std::string::npos)
          << err;
    }
    if (!InRecord(w.word)) {
      std::string record =
          "replay 1\nseed 1\nno-score-file\nparts Score\nat 0\nstart\n" + Spelled(w) + "\n";
      EXPECT_EQ(Replay(folder, record, nullptr, &err), ExitMalformed);
      EXPECT_NE(err.find("line 7: '" + std::string(w.name) + "' does not belong in a record"),
                std::string::npos)
          << err;
    }
  }
}

TEST(ScriptWords, TheEventWordsAreThoseThatReachTheHandlers) {
  static int calls;
  const EventHandlers counting = {[](int, bool) { ++calls; },
                                  [](int) { ++calls; },
                                  [] { ++calls; },
                                  [] { ++calls; },
                                  [] { ++calls; },
                                  [](Timer&, int64_t) { ++calls; },
                                  [] { ++calls; },
                                  [](bool, const std::string&) { ++calls; },
                                  [] { ++calls; }};
  for (const auto& w : Words) {
    calls = 0;
    EXPECT_EQ(PlayEvent(w.word, SampleArgument(w.arg), counting), w.event) << w.name;
    // The lost focus is the platform's own: no handler hears it.
    if (w.word != Word::ReleaseAll) { EXPECT_EQ(calls, w.event ? 1 : 0) << w.name; }
  }
}

TEST(ScriptWords, TheReadmeListsEveryWordAScriptMayHold) {
  std::vector<std::string> words;
  for (const auto& w : Words)
    if (InScript(w.word)) {
      std::string shown = Shown(w.arg);
      words.push_back("`" + std::string(w.name) + (shown.empty() ? "" : " ") + shown + "`");
    }
  std::string list;
  for (size_t i = 0; i < words.size(); ++i)
    list += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  std::string readme = Slurp(std::string(T5_SOURCE_DIR) + "/README.md"), flat;
  for (char c : readme) {
    bool blank = c == ' ' || c == '\n';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  EXPECT_NE(flat.find(list), std::string::npos)
      << "the README's list of script commands, from the table:\n"
      << list;
}
