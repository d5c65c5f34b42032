// Kept games: each game of a run becomes a replay of its own that verifies from its own start,
// the second of a session too; the names and the keeping rule; a game cut short is kept as far
// as it went; a link at the temporary name is never written through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>
#include "replay/kept.h"
#include "storage/replays.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
int Run(const std::string& command, std::string* out = nullptr) {
  std::string base = fs::temp_directory_path() / ("t5keep" + std::to_string(::getpid()));
  int status = std::system((command + " >'" + base + ".out' 2>&1").c_str());
  if (out) *out = Slurp(base + ".out");
  fs::remove(base + ".out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Program() { return std::string("'") + T5_BINARY_DIR + "/type5806'"; }

// A headless run of the script that keeps its games, as the window run does.
int PlayKept(const std::string& folder, const std::string& script, std::string* out = nullptr,
             const std::string& before = "") {
  Spit(folder + "/games.script", script);
  return Run("env SDL_AUDIODRIVER=dummy T5_KEEP_GAMES=50 sh -c \"" + before + "exec " + Program() +
                 " --headless --folder '" + folder + "' '" + folder + "/games.script'\"",
             out);
}

int Verify(const std::string& file, std::string* out = nullptr) {
  return Run("env SDL_AUDIODRIVER=dummy " + Program() + " --headless --replay '" + file + "'", out);
}

std::vector<std::string> KeptFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const KeptGame& g : ListKeptGames(ReplaysFolder(folder))) files.push_back(g.path);
  return files;
}

// A game ended by Esc held, its result left by Enter; the table shows after it.
const std::string OneGame =
    "press Space\nticks 120\ndown Right\nticks 50\nup Right\ndown Esc\nticks 40\nup Esc\n"
    "wait 500\npress Enter\nwait 500\n";
}  // namespace

TEST(KeptNames, AGameIsNamedByItsStartAndScoreAndOnlySuchNamesAreRead) {
  EXPECT_EQ(KeptName("2027-01-03_21-40-12", 150800), "2027-01-03_21-40-12_0150800.rec");
  EXPECT_EQ(KeptName("2027-01-03_21-40-12", 0, true), "2027-01-03_21-40-12_0000000_unfinished.rec");
  EXPECT_EQ(KeptName("2027-01-03_21-40-12", 12345678, false, 2),
            "2027-01-03_21-40-12_12345678-2.rec");
  // clang-format off
  const struct { const char* file; bool kept; int64_t score; bool unfinished; } cases[] = {
    {"2027-01-03_21-40-12_0150800.rec",            true,  150800, false},
    {"2027-01-03_21-40-12_0000000_unfinished.rec", true,  0,      true},
    {"2027-01-03_21-40-12_0150800-2.rec",          true,  150800, false},
    {"2027-01-03_21-40-12_0150800.rec.tmp",        false, 0,      false},  // not finished
    {"2027-01-03_21-40-12.rec",                    false, 0,      false},  // no score
    {"2027-1-03_21-40-12_0150800.rec",             false, 0,      false},  // not a stamp
    {"2027-01-03_21-40-12_01508x0.rec",            false, 0,      false},
    {"notes.rec",                                  false, 0,      false},  // the player's own
    {"Shoot.Dat",                                  false, 0,      false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    KeptFileName n;
    ASSERT_EQ(ParseKeptName(c.file, n), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(n.stamp, "2027-01-03_21-40-12");
    EXPECT_EQ(n.score, c.score);
    EXPECT_EQ(n.unfinished, c.unfinished);
  }
  EXPECT_EQ(StampOf(0).size(), 19u);
  std::string stamp;
  long pid = 0;
  EXPECT_TRUE(ParseKeptTemp(KeptTempName("2027-01-03_21-40-12", 4321, 7), stamp, pid));
  EXPECT_EQ(stamp, "2027-01-03_21-40-12");
  EXPECT_EQ(pid, 4321);
  for (const char* other : {"2027-01-03_21-40-12.x.1.tmp", "2027-01-03_21-40-12.12.tmp",
                            "Shoot.Dat.123.1.tmp", "2027-01-03_21-40-12_0150800.rec"})
    EXPECT_FALSE(ParseKeptTemp(other, stamp, pid)) << other;
}

TEST(KeepingRule, TheLastGamesAndThoseStillInTheTableAreKeptTheOldestGoFirst) {
  auto game = [](int i, int64_t score = 100, bool table = false) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2027-01-%02d_10-00-00", i);
    return KeptEntry{KeptName(stamp, score), score, table};
  };
  std::vector<KeptEntry> entries;
  for (int i = 28; i >= 1; --i) entries.push_back(game(i));  // any order: the names sort them
  entries[27] = game(1, 90000, true);                        // the oldest, still in the table
  entries[26] = game(2, 80000, true);                        // took a row once, pushed out since
  const std::vector<int64_t> table = {90000, 70000, 60000, 50000, 40000};
  // clang-format off
  const struct { int keep; std::vector<std::string> removed; const char* why; } cases[] = {
    {30, {}, "fewer games than kept"},
    {28, {}, "exactly as many"},
    {25, {game(2, 80000).file, game(3).file}, "past the newest 25, all but the table's"},
    {0,  {}, "recording off removes nothing"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(KeptToRemove(entries, c.keep, table), c.removed) << c.why;
}

TEST(KeptGames, EachGameOfASessionIsAReplayOfItsOwnThatVerifies) {
  std::string folder = MakeProgramFolder(), out;
  ASSERT_EQ(PlayKept(folder, OneGame + "press Space\n" + OneGame, &out), 0) << out;
  std::vector<std::string> files = KeptFiles(folder);
  ASSERT_EQ(files.size(), 2u) << out;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Verify(file, &out), 0) << out;
    EXPECT_NE(out.find("verified: "), std::string::npos) << out;
    KeptGame g;
    ASSERT_TRUE(ReadKeptGame(file, g)) << g.why;
    EXPECT_FALSE(g.unfinished);
    EXPECT_EQ(g.stage, 1);
    EXPECT_GE(g.ticks, 170) << "the ticks to the Esc that ended it";
    EXPECT_EQ(g.row, 0);
    EXPECT_LT(fs::file_size(file), 16000u);
  }
  // The second game (newest first) starts where the first left the state, not afresh.
  std::string second = Slurp(files[0]);
  EXPECT_EQ(second.find("\nstate Timer1 0 10 0\n"), std::string::npos) << second.substr(0, 3000);
  EXPECT_NE(second.find("\nreplay 2\n"), std::string::npos);
  // An edit of its start state is caught at the first check value.
  std::string edited = second;
  size_t at = edited.find("\nstate Secret ");
  ASSERT_NE(at, std::string::npos);
  edited.replace(edited.find('\n', at + 1), 0, "7");
  Spit(folder + "/edited.rec", edited);
  EXPECT_EQ(Verify(folder + "/edited.rec", &out), 3) << out;
  EXPECT_NE(out.find("Secret"), std::string::npos) << out;
  fs::remove_all(folder);
}

TEST(KeptGames, AGameWhoseProcessDiedIsKeptUnfinishedAsFarAsItWent) {
  std::string folder = MakeProgramFolder(), out;
  ASSERT_EQ(PlayKept(folder, OneGame), 0);
  std::vector<std::string> files = KeptFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  // The game's file as a killed process leaves it: cut mid-way, under its temporary name.
  std::string whole = Slurp(files[0]);
  fs::remove(files[0]);
  const std::string temp = ReplaysFolder(folder) + "/" +
                           KeptTempName("2027-01-03_21-40-12", 4999999, 1);  // past any pid
  Spit(temp, whole.substr(0, whole.size() - 150));
  ASSERT_EQ(PlayKept(folder, "wait 10\n"), 0);
  EXPECT_FALSE(fs::exists(temp));
  files = KeptFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]).filename().string().find("2027-01-03_21-40-12_"), 0u) << files[0];
  KeptGame g;
  ReadKeptGame(files[0], g);
  EXPECT_TRUE(g.unfinished);
  EXPECT_FALSE(g.damaged) << g.why;
  EXPECT_EQ(Verify(files[0], &out), 2) << out;
  EXPECT_NE(out.find("cut short"), std::string::npos) << out;
  EXPECT_NE(out.find("matched"), std::string::npos)
      << "its check values up to the cut held: " << out;
  fs::remove_all(folder);
}

TEST(KeptGames, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  std::string folder = MakeProgramFolder(), out;
  fs::create_directories(ReplaysFolder(folder));
  const std::string target = folder + "/target.txt";
  Spit(target, "the player's own file\n");
  // The game starts within seconds, under the program's own process id: the inner shell's $$
  // before its exec (escaped, or the outer shell would put in its own).
  std::string plant;
  for (int s = 0; s < 20; ++s)
    plant += "ln -s '" + target + "' '" + ReplaysFolder(folder) + "/'" +
             StampOf(std::time(nullptr) + s) + ".\\$$.1.tmp; ";
  ASSERT_EQ(PlayKept(folder, OneGame, &out, plant), 0) << out;
  EXPECT_EQ(Slurp(target), "the player's own file\n");
  std::vector<std::string> files = KeptFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Verify(files[0], &out), 0) << out;
  fs::remove_all(folder);
}

TEST(KeptGames, AFolderThatCannotBeWrittenCostsTheReplayNotTheGame) {
  // A file where the folder would be: no folder can be made there, whoever runs the game.
  std::string folder = MakeProgramFolder(), out;
  Spit(ReplaysFolder(folder), "in the way\n");
  EXPECT_EQ(PlayKept(folder, OneGame, &out), 0) << out;
  EXPECT_NE(out.find("cannot keep the game's replay"), std::string::npos) << out;
  EXPECT_EQ(Slurp(ReplaysFolder(folder)), "in the way\n");
  fs::remove_all(folder);
}

TEST(KeptGames, AFileThatIsNoKeptGameIsListedDamaged) {
  std::string folder = MakeProgramFolder();
  fs::create_directories(ReplaysFolder(folder));
  Spit(ReplaysFolder(folder) + "/2027-01-03_21-40-12_0150800.rec", "not a record\nend\n");
  std::vector<KeptGame> games = ListKeptGames(ReplaysFolder(folder));
  ASSERT_EQ(games.size(), 1u);
  EXPECT_TRUE(games[0].damaged);
  EXPECT_FALSE(games[0].why.empty());
  EXPECT_EQ(games[0].score, 150800) << "the name still says it";
  fs::remove_all(folder);
}
