// The replays screen's list: its rows as the player reads them, only the shown games' files
// read, the choice kept in view while it moves, and a deletion only after a yes.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "extras/replays.h"
#include "platform/input/input.h"
#include "platform/text/text.h"
#include "storage/replays.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
// These are the Windows virtual-key codes for Page Down, End, Home and Delete; the other VK_ names
// used below come from the headers.
constexpr int VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_DELETE = 46;

// A kept game as the keeper ends one: its header, and a summary line before its end.
std::string GameFile(const std::string& summary) {
  // The tests rely on two of the summary's numbers. "600 10000 1 0 0" reads back as 10000 ms and a
  // score of 10, because the third number is the state's score and the list shows ten times that.
  return "# type5806 game\nreplay 2\nseed 1\nstart\nat 10\ndown Space\nsummary " + summary +
         "\nend\n";
}

class ReplaysListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(TextInit(DisplayFont, error)) << error;
    folder = MakeProgramFolder() + "/replays";
    fs::create_directories(folder);
  }
  // The folder is the "replays" child of the program folder, so its parent is removed to take the
  // whole tree away.
  void TearDown() override { fs::remove_all(fs::path(folder).parent_path()); }

  // count games a day apart, the newest on the 28th; the oldest one's file is no record.
  void Make(int count) {
    for (int i = 0; i < count; ++i) {
      // Days run from 28 down to 01 before the month steps back, so each date exists whatever the
      // month: i = 0 gives 12-28, i = 27 gives 12-01 and i = 28 gives 11-28. The months last for
      // 336 games.
      std::string stamp = "2026-" + Two(12 - i / 28) + "-" + Two(28 - i % 28) + "_10-00-00";
      // The number given to KeptName, 1000 * i, differs from the 10 * i that the summary yields,
      // so a test can tell that a score came from the file's contents.
      Spit(folder + "/" + KeptName(stamp, 1000 * i),
           i == count - 1 ? "garbage\n" : GameFile("600 10000 " + std::to_string(i) + " 0 0"));
      stamps.push_back(stamp);
    }
  }
  // The leading zero keeps the stamps sorting as text in date order: 9 becomes "09", which comes
  // before "10".
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  std::string folder;
  std::vector<std::string> stamps;  // newest first
};
}  // namespace

TEST(ReplaysRows, EachColumnSaysWhatThePlayerLooksFor) {
  KeptGame won;
  won.stamp = "2027-01-03_21-40-12";
  won.score = 150800;
  won.stage = 2;
  // 192,600 ms is 3 minutes and 12.6 seconds. The row shows 3:12, so the part of a second is
  // dropped, not rounded up.
  won.ms = 192'600;
  won.row = 3;
  KeptGame cut = won;
  cut.row = 0;
  cut.stage = 0;
  cut.ms = 0;
  cut.unfinished = true;
  KeptGame drill = cut;
  drill.unfinished = false;
  // The expected mark is "practice late": the text up to the first comma names the point, and the
  // settings after it stay out of the row.
  drill.practice = "late,ships=0,gauge=0";
  // Copied from the won game with its score, stage and time still set, so the blank cells expected
  // below prove that damage hides figures that are there.
  KeptGame bad = won;
  bad.damaged = true;
  bad.why = "it does not open as a record";
  // clang-format off
  const struct { KeptGame g; ReplaysRow row; const char* why; } cases[] = {
      {won, {"2027-01-03 21:40", "0150800", "2", "3:12", "table 3"}, "a game that took row 3"},
      {cut, {"2027-01-03 21:40", "0150800", "-", "0:00", "unfinished"},
       "cut short before its first summary: no stage known"},
      {drill, {"2027-01-03 21:40", "0150800", "-", "0:00", "practice late"}, "a practice, by its point"},
      {bad, {"2027-01-03 21:40", "", "", "", "damaged: it does not open as a record"},
       "damaged: named by its date, and why in place of the figures"},
  };
  // clang-format on
  for (const auto& c : cases) {
    ReplaysRow r = ReplaysRowOf(c.g);
    EXPECT_EQ(r.date, c.row.date) << c.why;
    EXPECT_EQ(r.score, c.row.score) << c.why;
    EXPECT_EQ(r.stage, c.row.stage) << c.why;
    EXPECT_EQ(r.length, c.row.length) << c.why;
    EXPECT_EQ(r.marks, c.row.marks) << c.why;
  }
}

TEST_F(ReplaysListTest, NewestFirstAndOnlyTheShownFilesAreRead) {
  const int shown = ReplaysRowsShown();
  ASSERT_GT(shown, 3);
  // Three panels' worth leaves a middle block that End jumps over. With 10 rows shown, 0 to 9 are
  // read on opening and 20 to 29 after End, while row 10 stays unread.
  Make(shown * 3);
  Spit(folder + "/notes.txt", "not a kept game's name");
  ReplaysOpen(folder);
  // The reference is taken once and looked at again after the key, so it must go on naming the
  // live list.
  const ReplaysList& l = ReplaysShown();
  ASSERT_EQ(l.games.size(), stamps.size()) << "only files named as kept games are listed";
  for (size_t i = 0; i < stamps.size(); ++i) {
    EXPECT_EQ(l.games[i].stamp, stamps[i]) << i;
    EXPECT_EQ(l.read[i], i < static_cast<size_t>(shown)) << "row " << i;
  }
  EXPECT_EQ(l.games[1].score, 10) << "the summary's score, ten times the state's";
  EXPECT_EQ(l.games[1].ms, 10000);
  EXPECT_FALSE(l.games.back().damaged) << "the oldest file is not read before it is shown";
  ReplaysKey(VK_END);
  EXPECT_TRUE(l.read.back());
  EXPECT_TRUE(l.games.back().damaged) << "a file that is no record is named damaged once shown";
  EXPECT_FALSE(l.read[static_cast<size_t>(shown)]) << "rows passed over by End are not read";
}

TEST_F(ReplaysListTest, TheChosenRowStaysInViewAsItMoves) {
  const int shown = ReplaysRowsShown();
  // The last panel starts at n - shown, which is shown + 3. With 10 rows shown there are 23 games,
  // and three pages down go 10, 20, 22, with row 13 at the top.
  const int n = shown * 2 + 3;
  Make(n);
  ReplaysOpen(folder);
  const ReplaysList& l = ReplaysShown();
  // clang-format off
  const struct { std::vector<int> keys; int chosen, first; const char* why; } cases[] = {
      {{VK_UP},                      0,         0,             "Up at the top stays there"},
      {{VK_DOWN, VK_DOWN},           2,         0,             "within the panel nothing scrolls"},
      {std::vector<int>(static_cast<size_t>(shown), VK_DOWN),
                                     shown,     1,             "one past the last shown scrolls one"},
      {{VK_NEXT},                    shown,     1,             "a page down"},
      {{VK_NEXT, VK_NEXT, VK_NEXT},  n - 1,     n - shown,     "pages stop at the last game"},
      {{VK_END, VK_DOWN},            n - 1,     n - shown,     "Down at the end stays there"},
      {{VK_END, VK_HOME},            0,         0,             "Home goes back to the top"},
      {{VK_END, VK_UP, VK_UP},       n - 3,     n - shown,     "up within the panel at the end"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Opening again puts the choice and the scroll back at the top, so each case counts its keys
    // from row 0.
    ReplaysOpen(folder);
    for (int vk : c.keys) ReplaysKey(vk, false);
    EXPECT_EQ(l.chosen, c.chosen) << c.why;
    EXPECT_EQ(l.first, c.first) << c.why;
    // Scrolling has to read the rows it brings into view, so the whole panel is checked, not just
    // the chosen row.
    for (int i = l.first; i < l.first + shown; ++i)
      EXPECT_TRUE(l.read[static_cast<size_t>(i)]) << c.why << ": row " << i << " shown unread";
  }
}

TEST_F(ReplaysListTest, AGameIsDeletedOnlyAfterAYes) {
  Make(3);
  // This builds the name from the same two values as Make, so the two must change together.
  const auto file = [&](int i) { return folder + "/" + KeptName(stamps[i], 1000 * i); };
  // clang-format off
  const struct { std::vector<int> keys; bool gone; const char* why; } cases[] = {
      {{VK_DELETE, VK_ESCAPE},          false, "Esc answers no"},
      {{VK_DELETE, VK_RETURN},          false, "no is the answer marked first"},
      {{VK_DELETE, 'N'},                false, "N answers no"},
      {{VK_DELETE, VK_C},               false, "the pad's B answers no"},
      {{VK_DELETE, VK_RIGHT, VK_RETURN}, true, "yes marked, then Enter"},
      {{VK_F3, 'Y'},                    true,  "the pad's Y asks as Delete does; Y answers yes"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // An earlier case may have deleted the middle game, so its file is put back before the list is
    // opened.
    Spit(file(1), GameFile("600 10000 1 0 0"));
    ReplaysOpen(folder);
    // The middle game is chosen so that a deletion has a neighbour on each side that must survive.
    ReplaysKey(VK_DOWN);
    for (int vk : c.keys) EXPECT_TRUE(ReplaysKey(vk)) << c.why << ": the key left to the menu";
    const ReplaysList& l = ReplaysShown();
    EXPECT_FALSE(l.asking) << c.why;
    EXPECT_EQ(fs::exists(file(1)), !c.gone) << c.why;
    EXPECT_EQ(l.games.size(), c.gone ? 2u : 3u) << c.why;
    EXPECT_TRUE(fs::exists(file(0)) && fs::exists(file(2))) << c.why << ": another game went";
    // After a deletion the choice keeps its place, so row 1 now holds the next older game; after a
    // no it is still the same game.
    EXPECT_EQ(l.games[static_cast<size_t>(l.chosen)].stamp, stamps[c.gone ? 2 : 1]) << c.why;
  }
  // Esc with no question up is the menu's: back to it.
  ReplaysOpen(folder);
  EXPECT_FALSE(ReplaysKey(VK_ESCAPE));
}

TEST_F(ReplaysListTest, AFileGoneBeforeItsDeletionIsSaidNotACrash) {
  Make(2);
  ReplaysOpen(folder);
  ReplaysKey(VK_END);  // the last row: its deletion would move the choice up
  // The file goes while the list still holds its row, so the deletion fails at the disk after the
  // yes.
  fs::remove(ReplaysShown().games[1].path);
  ReplaysKey(VK_DELETE);
  ReplaysKey('Y');
  const ReplaysList& l = ReplaysShown();
  EXPECT_NE(l.said.find("Not deleted"), std::string::npos) << l.said;
  EXPECT_EQ(l.games.size(), 2u) << "the row stays as the file could not be removed";
  ReplaysKey(VK_UP);
  EXPECT_TRUE(l.said.empty()) << "the line goes at the next key";
  ReplaysKey(VK_DELETE);
  ReplaysKey('Y');
  // This time the chosen file exists and goes. The row left is the one whose file was removed from
  // outside.
  EXPECT_EQ(l.games.size(), 1u);
  EXPECT_EQ(l.chosen, 0);
}
