// Practice games: what each point sets once its first ticks have run, the choices and their
// refusals, the ways a practice ends (never through the result, the name or the table), and
// its records and kept games playing back.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "app/cmdline.h"
#include "app/options.h"
#include "game/practice.h"
#include "replay/kept.h"
#include "tests/support/fixture.h"

namespace {
std::string Folder() {
  static const std::string folder = MakeProgramFolder();
  return folder;
}

// Runs the script headless with the extra arguments; its status, and its error output on a
// failed expect.
int Headless(const std::string& script, const std::string& args, std::string* err = nullptr,
             std::string* out = nullptr) {
  std::string e;
  int status = RunScript(Folder(), "seed 1\n" + script, out, &e, args);
  if (err) *err = e;
  return status;
}

std::string Expect(const std::vector<std::string>& values) {
  std::string s;
  for (const auto& v : values) s += "expect " + v + "\n";
  return s;
}

struct PointCase {
  const char* choice;
  int ticks;
  std::vector<std::string> expected;
  const char* why;
};
}  // namespace

// clang-format off
const PointCase PointCases[] = {
  {"start", 3, {"StageNo 0", "StageTime 3", "Phase 0", "BulletSpeed 2", "Enemies[25].state 0",
                "Ship.hp 3", "Charge 0"}, "a fresh first stage, two spare ships"},
  {"waves", 3, {"StageTime 452", "Phase 1", "Enemies[0].state 1", "Enemies[0].pattern 1"},
                "the first random formation came at 450 (the seed's draw: formation 1)"},
  {"boss",  3, {"StageTime 1002", "Phase 2", "Enemies[25].state 4", "Enemies[25].hp 200",
                "BossReveal 2"}, "called at 1000, entering"},
  {"late",  3, {"StageTime 1402", "Phase 2", "BulletSpeed 4", "Enemies[25].state 1",
                "Enemies[25].hp 200"}, "the boss fighting, the speed raised at 1400"},
  {"late",  202, {"StageTime 1601", "BulletSpeed 8"}, "and again at 1600"},
  {"extra", 3, {"StageNo 1", "StageTime 3", "Phase 0", "BulletSpeed 2", "Enemies[25].state 0"},
                "a fresh extra stage"},
  {"boss2", 3, {"StageNo 1", "StageTime 451", "Phase 2", "Enemies[25].state 4",
                "Enemies[25].hp 600", "Enemies[25].y 64"}, "the extra boss called at 449"},
  {"ring",  3, {"StageNo 1", "StageTime 603", "Enemies[25].state 1", "Enemies[0].pattern 6",
                "Enemies[7].state 1"}, "the ring formed at 601"},
  {"ring,ships=0,gauge=20", 3, {"Ship.hp 1", "Charge 20"}, "the choices"},
};
// clang-format on

TEST(PracticePoints, EachSetsTheTimelinesStateAndTheRulesRunOnFromIt) {
  for (const PointCase& c : PointCases) {
    SCOPED_TRACE(std::string(c.choice) + ": " + c.why);
    std::string script = "ticks " + std::to_string(c.ticks) + "\n" +
                         Expect({"screen play", "caption TYPE-5806 Practice"}) + Expect(c.expected);
    std::string err;
    EXPECT_EQ(Headless(script, std::string("--practice ") + c.choice, &err), 0) << err;
  }
}

// Whatever was in flight when a practice starts, from another game or set here, is gone.
TEST(PracticePoints, StartOnACleanField) {
  std::string script =
      "press Space\nticks 50\n"
      "set Enemies[4].state 1\nset Bullets[9].state 1\nset Shots[2].state 1\n"
      "set OptShots[3].state 1\nset Score 777\n"
      "practice extra,ships=1\n" +
      Expect({"Enemies[4].state 0", "Bullets[9].state 0", "Shots[2].state 0", "OptShots[3].state 0",
              "Score 0", "Ship.x -16", "Ship.state 3", "Ship.hp 2", "StageTime 0"});
  std::string err;
  EXPECT_EQ(Headless(script, "", &err), 0) << err;
}

TEST(PracticeChoices, ReadWithTheirRanges) {
  struct Case {
    const char* text;
    bool ok;
    const char* point;
    int ships, gauge;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
    {"boss",                  true,  "boss",  2, 0,  ""},
    {"ring,ships=0,gauge=20", true,  "ring",  0, 20, ""},
    {"start,gauge=5",         true,  "start", 2, 5,  ""},
    {"late,ships=1,ships=0",  true,  "late",  0, 0,  ""},
    {"bos",                   false, "",      0, 0,  "no practice point 'bos'"},
    {"",                      false, "",      0, 0,  "no practice point ''"},
    {"boss,ships=3",          false, "",      0, 0,  "ships must be 0 to 2: ships=3"},
    {"boss,gauge=21",         false, "",      0, 0,  "gauge must be 0 to 20: gauge=21"},
    {"boss,gauge=-1",         false, "",      0, 0,  "gauge must be 0 to 20"},
    {"boss,ships=",           false, "",      0, 0,  "ships must be 0 to 2"},
    {"boss,lives=1",          false, "",      0, 0,  "not lives=1"},
    {"boss,",                 false, "",      0, 0,  "not "},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PracticeChoice choice;
    std::string why;
    ASSERT_EQ(ParsePracticeChoice(c.text, choice, why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.error), std::string::npos) << why;
      continue;
    }
    EXPECT_STREQ(PracticePoints()[static_cast<size_t>(choice.point)].name, c.point);
    EXPECT_EQ(choice.ships, c.ships);
    EXPECT_EQ(choice.gauge, c.gauge);
    PracticeChoice again;
    ASSERT_TRUE(ParsePracticeChoice(PracticeText(choice), again, why)) << PracticeText(choice);
    EXPECT_EQ(PracticeText(again), PracticeText(choice));
  }
}

TEST(PracticeChoices, TheCommandLineListsThePointsAndRefusesABadOneInOneLine) {
  std::string out, err;
  EXPECT_EQ(Headless("", "--practice list", &err, &out), 0) << err;
  for (const PracticePoint& p : PracticePoints())
    EXPECT_NE(out.find(std::string("\n") + p.name + " "), std::string::npos) << p.name << out;
  EXPECT_NE(out.find("1399"), std::string::npos) << "the late fight's time\n" << out;
  EXPECT_EQ(Headless("", "--practice boss,ships=9", &err), 2);
  EXPECT_NE(err.find("ships must be 0 to 2"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(Headless("practice nowhere\n", "", &err), 2);
  EXPECT_NE(err.find("line 2: no practice point 'nowhere'"), std::string::npos) << err;
}

// A record holds its own games, and the replays screen is a screen of its own.
TEST(PracticeChoices, TheCommandLineRefusesAPracticeBesideAReplayOrTheReplaysScreen) {
  for (const char* other : {"--replay=x.rec", "--replays"}) {
    Opts = Options{};
    std::string a0 = "type5806", a1 = "--practice=boss", a2 = other;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    std::string error;
    EXPECT_FALSE(ParseCommandLine(3, argv, error)) << other;
    EXPECT_NE(error.find("--practice"), std::string::npos) << error;
  }
  Opts = Options{};
}

// Every way a practice ends leads straight back to the title: no result, no name dialog, the
// table untouched even by a score that would top it.
TEST(PracticeEnd, EveryEndGoesBackToTheTitleWithTheTableUntouched) {
  struct Case {
    const char* choice;
    const char* play;
    const char* why;
  };
  // clang-format off
  const Case cases[] = {
    {"boss,ships=0", "set Ship.state 2\nset Ship.timer 0\nticks 100\n",  "the last ship lost"},
    {"late",         "ticks 40\ndown Esc\nticks 1\nup Esc\n",            "Esc"},
    {"late",         "set Enemies[25].state 2\nset Enemies[25].y 199\nticks 5\n",
                                                   "the first boss beaten with every ship left"},
    {"late,ships=1", "set Enemies[25].state 2\nset Enemies[25].y 199\nticks 5\n",
                                                   "the first boss beaten, a ship down"},
    {"ring",         "set Enemies[25].state 2\nset Enemies[25].y 199\nticks 5\n",
                                                   "the extra boss beaten"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + ": " + c.why);
    std::string script = std::string("set Score 5000000\n") + c.play +
                         Expect({"screen title", "caption TYPE-5806", "Timer1.enabled false",
                                 "StageNo 0", "Score 0", "HiScore[0] 10000"});
    std::string err;
    EXPECT_EQ(Headless(script, std::string("--practice ") + c.choice, &err), 0) << err;
  }
}

// The program's own score file comes through a practice game and the program's close byte for
// byte.
TEST(PracticeEnd, TheScoreFileIsUnchanged) {
  std::string folder = MakeProgramFolder();
  ASSERT_EQ(RunScript(folder, "close\n"), 0);
  std::string before = Slurp(folder + "/Shoot.Dat");
  ASSERT_FALSE(before.empty());
  std::string err;
  EXPECT_EQ(RunScript(folder,
                      "set Score 9000000\nticks 30\nset Ship.state 2\nset Ship.timer 0\n"
                      "ticks 100\nexpect screen title\nclose\n",
                      nullptr, &err, "--practice boss,ships=0"),
            0)
      << err;
  EXPECT_EQ(Slurp(folder + "/Shoot.Dat"), before);
}

// Once a practice is over, a game from the title is a normal one again: its end shows the result.
TEST(PracticeEnd, AGameFromTheTitleAfterwardsEndsAsEver) {
  std::string script =
      "ticks 20\ndown Esc\nticks 12\nup Esc\nexpect screen title\n"
      "press Space\nticks 40\nset Score 5000000\ndown Esc\nticks 1\nup Esc\n" +
      Expect({"screen result", "caption TYPE-5806"});
  std::string err;
  EXPECT_EQ(Headless(script, "--practice start", &err), 0) << err;
}

// A run with practices in it, one started over another, and a game from the title after them
// is recorded and verifies; each game is kept on its own, verifies alone, and the list of kept
// games tells the practices by their point.
TEST(PracticeReplay, RecordsAndKeptGamesVerifyAndTheKeptOnesAreMarked) {
  std::string folder = MakeProgramFolder();
  std::string rec = folder + "/run.rec";
  ScopedEnv keep("T5_KEEP_GAMES", "9");
  std::string err;
  ASSERT_EQ(
      RunScript(folder,
                "ticks 60\ndown Up\nticks 30\nup Up\npractice ring,ships=0,gauge=20\n"
                "ticks 80\ndown Esc\nticks 2\nup Esc\nwait 300\n"
                "press Space\nticks 40\ndown Esc\nticks 2\nup Esc\npress Enter\nwait 300\nclose\n",
                nullptr, &err, "--record '" + rec + "' --practice late,gauge=10"),
      0)
      << err;
  std::string record = Slurp(rec);
  EXPECT_NE(record.find("\npractice late,ships=2,gauge=10\n"), std::string::npos) << record;
  EXPECT_NE(record.find("\npractice ring,ships=0,gauge=20\n"), std::string::npos) << record;
  std::string out;
  EXPECT_EQ(RunScript(folder, record, &out, &err), 0) << err;
  std::vector<std::string> marks;
  for (const KeptGame& g : ListKeptGames(folder + "/replays")) {
    SCOPED_TRACE(g.path);
    marks.push_back(g.practice);
    EXPECT_EQ(RunScript(folder, Slurp(g.path), &out, &err), 0) << err;
  }
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks,
            (std::vector<std::string>{"", "late,ships=2,gauge=10", "ring,ships=0,gauge=20"}));
}

// A practice's end clears the score as it goes back to the title: the kept game still shows
// what was scored, in its name and in the list, and verifies so.
TEST(PracticeReplay, AKeptPracticeShowsWhatItScored) {
  std::string folder = MakeProgramFolder();
  ScopedEnv keep("T5_KEEP_GAMES", "9");
  std::string err;
  ASSERT_EQ(RunScript(folder, "down Space\nticks 300\nup Space\ndown Esc\nticks 2\nup Esc\nclose\n",
                      nullptr, &err, "--ship-fire --practice waves"),
            0)
      << err;
  std::vector<KeptGame> kept = ListKeptGames(folder + "/replays");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_GT(kept[0].score, 0) << "the ship's fire over 300 ticks of waves scores";
  char name[32];
  std::snprintf(name, sizeof name, "_%07lld.rec", static_cast<long long>(kept[0].score));
  EXPECT_NE(kept[0].path.find(name), std::string::npos) << kept[0].path;
  std::string out;
  EXPECT_EQ(RunScript(folder, Slurp(kept[0].path), &out, &err), 0) << err;
}

TEST(PracticeReplay, ARecordWithABadPracticeLineIsRefusedAtItsLine) {
  std::string err;
  std::string record =
      "replay 1\nseed 1\nno-score-file\nparts Score\nat 0\nstart\n"
      "practice boss,ships=5\nend\n";
  EXPECT_EQ(RunScript(Folder(), record, nullptr, &err), 2);
  EXPECT_NE(err.find("line 7: ships must be 0 to 2"), std::string::npos) << err;
}
