// The menus around play: the screen machine and its keys, the attract cycle, the speed and
// name dialogs, the table's lines, and the result screen's accounts and texts.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "game/stage.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "storage/scorefile.h"
#include "tests/support/fixture.h"

namespace {
// This is the last line of the name prompt. The tests put the rank and score in front of it, so
// those parts stay written out where they are checked.
const char* const NamePrompt = "３文字以内で名前をいれて下さい。";

// A dialog left open by an earlier test is cancelled first, because Cancel still writes its result
// (Speed 0, or the name 666). The world, the default scores and Speed 10 set afterwards then
// overwrite that. The order must stay.
void Fresh() {
  if (InputBoxIsOpen()) InputBoxCancel();
  MakeTestWorld();
  std::string why;
  ASSERT_TRUE(ParseScores(DefaultScoreFileText(), why)) << why;
  Speed = 10;
}

// This returns the first line printed at exactly this position. A miss returns a text holding the
// coordinates, so a failed comparison shows where nothing was printed.
std::string TextAt(const std::vector<PrintLine>& lines, int x, int y) {
  for (const auto& l : lines)
    if (l.x == x && l.y == y) return l.text;
  return "(nothing at " + std::to_string(x) + "," + std::to_string(y) + ")";
}

// The five rows are joined as name/score/combo, each followed by a blank. Blanks inside a field
// survive, so a combo stored as " 3" shows up as "Z/1234/ 3".
std::string Scores() {
  std::string out;
  for (int i = 0; i < 5; ++i) out += HiName[i] + "/" + HiScore[i] + "/" + HiCombo[i] + " ";
  return out;
}

// Runs a script that must pass every expect; its standard error goes into the failure message.
void Pass(const std::string& dir, const std::string& script, const char* why) {
  std::string err;
  // EXPECT rather than ASSERT, so one failing script does not keep the remaining cases of a loop
  // from running.
  EXPECT_EQ(RunScript(dir, script, nullptr, &err), 0) << why << "\n" << err;
}
}  // namespace

// Reading stops at the first character that does not continue the number, so "3-4" gives 3 and
// "1e3" gives 1. Halves go to the even neighbour: 2.5 gives 2, but 3.5 and 9.5 give 4 and 10.
// Results outside 16 bits are clamped, so 40000 becomes 32767, and an answer with no number gives
// 0.
TEST(SpeedDialog, TheAnswerIsReadAsANumberFromItsStartAndRoundedHalvesToEven) {
  // clang-format off
  const struct { const char* answer; int16_t speed; } cases[] = {
    {"2.5", 2}, {"3.5", 4}, {"1.51", 2}, {"0.5000001", 1}, {"7abc", 7}, {"", 0}, {"abc", 0},
    {" 1 2 ", 12},      // blanks are ignored anywhere
    {"-3", -3}, {"+8", 8}, {"- 4", -4}, {"3-4", 3}, {"12.5.3", 12}, {".5", 0}, {"-0.4", 0},
    {"9.5", 10}, {"&H10", 0}, {"1e3", 1},
    {"32767", 32767}, {"40000", 32767}, {"-99999", -32768}, {"123456789012345678901234", 32767},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(SpeedFromAnswer(c.answer), c.speed) << '"' << c.answer << '"';
}

// KeyLog[9] holds the newest key, and ScreensAfterEvent acts on it and clears it. Writing 116, the
// code of F5, and calling that function stands in for a real key press.
TEST(SpeedDialog, F5AsksWithTheSpeedAsDefaultAndTheAnswerBecomesSpeed) {
  Fresh();
  ShowTitle();
  // A negative speed shows two things: the dialog offers the value as it is, without raising it to
  // 1, and the minus sign takes the place of the leading blank.
  Speed = -3;
  KeyLog[9] = 116;
  ScreensAfterEvent();
  ASSERT_TRUE(InputBoxIsOpen());
  EXPECT_EQ(InputBoxPrompt(), "数字で速さを入れて下さい\r\n1（速い）・・・");
  EXPECT_EQ(InputBoxTitle(), "Speed");
  EXPECT_EQ(InputBoxText(), "-3");
  EXPECT_EQ(KeyLog[9], 0);
  InputBoxAnswer("3.5");
  EXPECT_EQ(Speed, 4);
  EXPECT_EQ(CurrentScreen(), Screen::Title);
  Speed = 10;
  KeyLog[9] = 116;
  ScreensAfterEvent();
  // A number that is not negative is written with a blank in front, so 10 is offered as " 10".
  EXPECT_EQ(InputBoxText(), " 10");
  InputBoxCancel();
  EXPECT_EQ(Speed, 0) << "Cancel answers nothing, which reads as 0";
}

// The order decides the name. In "  ab" the cut to three leaves "  a" and the trim then "a";
// trimming first would give "ab". In "\"xyz" the quote goes before the cut, so all three letters
// stay. Characters are counted, not bytes, and a name with nothing left becomes 666.
TEST(NameEntry, CommasAndQuotesGoThenTheCutToThreeCharactersThenTheTrim) {
  // clang-format off
  const struct { const char* answer; const char* name; } cases[] = {
    {"ABC", "ABC"}, {"ABCDEF", "ABC"}, {"  ab", "a"}, {" ab ", "ab"}, {"a  ", "a"},
    {"", "666"}, {"   ", "666"}, {"  ", "666"},
    {"a,b", "ab"}, {"\"xyz", "xyz"}, {",,,\"\"", "666"}, {"a\r\nb", "ab"},
    {"日本語です", "日本語"}, {"é,ü\"ßq", "éüß"}, {"  日本", "日"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(NameFromAnswer(c.answer), c.name) << '"' << c.answer << '"';
}

// The default scores fall from 10000 to 6000 in steps of 1000. A tie does not beat a row: 10000
// lands in row 1, below the equal score, and 6000 gets no row at all.
TEST(NameEntry, AScoreTakesTheFirstRowItBeatsOutright) {
  const struct {
    int32_t score;
    int row;
  } cases[] = {
      {10001, 0}, {10000, 1}, {9999, 1}, {8500, 2}, {6001, 4}, {6000, -1}, {0, -1}, {-5, -1},
  };
  for (const auto& c : cases) {
    // Entering a score shifts the table, so every case needs the default rows back.
    Fresh();
    Score = c.score;
    MaxCombo = 12;
    std::string before = Scores();
    EnterHighScore();
    if (c.row < 0) {
      EXPECT_FALSE(InputBoxIsOpen()) << c.score;
      EXPECT_EQ(Scores(), before) << c.score;
      continue;
    }
    ASSERT_TRUE(InputBoxIsOpen()) << c.score;
    // The row's score and combo are already in the table while the dialog is still open; the name
    // follows with the answer or Cancel.
    EXPECT_EQ(HiScore[c.row], std::to_string(c.score)) << "the score is written without a space";
    EXPECT_EQ(HiCombo[c.row], " 12") << "the combo keeps its leading space";
    // Cancel answers with an empty text, which the name rules turn into 666.
    InputBoxCancel();
    EXPECT_EQ(HiName[c.row], "666");
  }
}

TEST(NameEntry, ANewBestMovesEveryRowDownAndAsksForTheName) {
  Fresh();
  const char* names[] = {"AAA", "BBB", "CCC", "DDD", "EEE"};
  const char* scores[] = {"1000", "900", "800", "700", "600"};
  for (int i = 0; i < 5; ++i) {
    HiName[i] = names[i];
    HiScore[i] = scores[i];
    HiCombo[i] = std::to_string(i);
  }
  Score = 1234;
  MaxCombo = 3;
  EnterHighScore();
  ASSERT_TRUE(InputBoxIsOpen());
  // Scores are shown with a 0 appended, so 1234 reads 12340 here, while the table keeps the plain
  // 1234.
  EXPECT_EQ(InputBoxPrompt(), std::string("ハイスコア 1位。 12340\r\n\r\n") + NamePrompt);
  EXPECT_EQ(InputBoxTitle(), "ハイスコア！");
  EXPECT_EQ(InputBoxText(), "***");
  InputBoxAnswer("  Zed");
  // The old fifth row, EEE with 600, drops out as the others move down. The answer "  Zed" is cut
  // to "  Z" and trimmed to "Z".
  EXPECT_EQ(Scores(), "Z/1234/ 3 AAA/1000/0 BBB/900/1 CCC/800/2 DDD/700/3 ");
}

// Rows are tried from the top and the first one beaten is taken. 5 does not beat 10000 or 9000 but
// beats "abc", read as 0, so it gets row 2 although the rows below hold higher scores.
TEST(NameEntry, AStoredScoreThatIsNoNumberRanksAsZero) {
  Fresh();
  HiScore[2] = "abc";
  Score = 5;
  EnterHighScore();
  ASSERT_TRUE(InputBoxIsOpen());
  EXPECT_EQ(InputBoxPrompt(), std::string("ハイスコア 3位。 50\r\n\r\n") + NamePrompt);
  InputBoxAnswer("q");
  EXPECT_EQ(HiScore[2], "5");
  EXPECT_EQ(HiScore[3], "abc");
}

// The score is padded with zeros to six digits and a 0 is appended: 10000 gives 0100000. A longer
// score is not cut, so 1234567 gives 12345670, and a text that is no number gives zeros.
TEST(Table, RowsShowRankPaddedScoreNameAndCombo) {
  Fresh();
  HiScore[1] = "1234567";
  HiScore[2] = "abc";
  // The fraction is lost before the 0 is appended: 12.5 becomes 12 and then 0000120, not 0000125.
  HiScore[3] = "12.5";
  HiName[3] = "日本";
  HiCombo[4] = " 12";  // entered in this run
  auto lines = TableLines();
  EXPECT_EQ(TextAt(lines, 0, 10), "    High Score");
  EXPECT_EQ(TextAt(lines, 0, 60), " 1.     0100000   ***");
  EXPECT_EQ(TextAt(lines, 0, 100), " 2.     12345670   ***");
  EXPECT_EQ(TextAt(lines, 0, 140), " 3.     0000000   ***");
  EXPECT_EQ(TextAt(lines, 0, 180), " 4.     0000120   日本");
  EXPECT_EQ(TextAt(lines, 300, 65), "10Combo");
  EXPECT_EQ(TextAt(lines, 300, 225), " 12Combo");
  // One heading and two lines for each of the five rows make 11. The loop below relies on that
  // layout: row i has its score at index 1 + 2i and its combo at 2 + 2i.
  EXPECT_EQ(lines.size(), 11u);
  // Each row's score line comes before its combo.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[1 + 2 * i].y, 60 + 40 * i);
    EXPECT_EQ(lines[2 + 2 * i].y, 65 + 40 * i);
  }
}

// The secret is added in every case. Ships add 1000 each, but only in phase 3: 500 + 2 × 1000 =
// 2500, while three ships in phase 1 add nothing. A combo counts only while ComboShow is not 0:
// 100 + 7 + 480 = 587 for a combo of 12. Banking it also raises MaxCombo if it is larger and stops
// Timer2.
TEST(Result, EndGameClosesTheAccountsAndReturnsToWaitForAKey) {
  const struct {
    const char* why;
    int32_t score, secret;
    int16_t phase, hp, comboShow, combo, maxCombo;
    int32_t total;
    int16_t maxAfter;
    bool timer2After;
  } cases[] = {
      {"ended early: the secret only", 500, 123, 1, 3, 0, 0, 0, 623, 0, true},
      {"a finished stage banks the ships", 500, 0, 3, 2, 0, 0, 0, 2500, 0, true},
      {"a combo still showing is banked", 100, 7, 1, 1, 5, 12, 4, 587, 12, false},
      {"a smaller combo still showing keeps the best", 100, 0, 1, 1, 1, 3, 9, 160, 9, false},
      {"a combo no longer showing adds nothing", 100, 7, 1, 1, 0, 12, 4, 107, 4, true},
  };
  for (const auto& c : cases) {
    Fresh();
    StartGame();
    // Timer2 is switched on by hand so that the cases can tell whether banking a combo stopped it.
    TimerEnable(Timer2, true);
    Score = c.score;
    Secret = c.secret;
    Phase = c.phase;
    Ship.hp = c.hp;
    ComboShow = c.comboShow;
    Combo = c.combo;
    MaxCombo = c.maxCombo;
    // A key left over from play must be gone after EndGame. Space is one of the keys that leave
    // the result screen, so a leftover would skip it.
    KeyLog[9] = 32;
    EndGame();
    EXPECT_EQ(Score, c.total) << c.why;
    EXPECT_EQ(MaxCombo, c.maxAfter) << c.why;
    // Secret and Combo are added to the score but not cleared; the result screen still prints
    // Secret afterwards.
    EXPECT_EQ(Secret, c.secret) << c.why;
    EXPECT_EQ(Combo, c.combo) << c.why;
    EXPECT_EQ(Timer2.enabled, c.timer2After) << c.why;
    EXPECT_FALSE(Timer1.enabled) << c.why;
    EXPECT_EQ(CurrentScreen(), Screen::Result) << c.why;
    EXPECT_EQ(ScreenMode, 0) << c.why;
    EXPECT_EQ(KeyLog[9], 0) << c.why;
    EXPECT_EQ(KeyPreview, True) << c.why;
    EXPECT_TRUE(Main_p.persistent) << c.why;
    EXPECT_FALSE(InputBoxIsOpen()) << c.why << ": the name entry waits for the key";
    TimerEnable(Timer2, false);
  }
}

// The total is Score with a 0 appended, so two ships left give 500 + 2000 = 2500, shown as 25000.
// The boss line adds nothing to it at this point: 1×50,000 and 2×50,000 stand beside the same
// total.
TEST(Result, EachWayToEndShowsItsLivesBossAndTotal) {
  const struct {
    const char* why;
    void (*end)();
    const char* lives;
    const char* boss;
    const char* total;
  } cases[] = {
      {"Esc held after tick 30",
       [] {
         // Esc ends a game only once StageTime is past 30, so 31 is the first value at which this
         // tick can end it.
         StageTime = 31;
         KeyPressed(VK_ESCAPE, false);
         GameTick();
         // The key is released again so that it is not still held when the next case starts its
         // game.
         KeyReleased(VK_ESCAPE);
       },
       " 0×10,000", " 0×50,000", "        5000"},
      {"the last ship explodes",
       [] {
         Ship.hp = 1;
         Ship.state = 2;
         Ship.timer = 8;
         // It takes two ticks: the first finishes the explosion and takes the last ship, the
         // second ends the game.
         GameTick();
         GameTick();
       },
       " 0×10,000", " 0×50,000", "        5000"},
      {"the extra stage finished with two ships",
       [] {
         StageNo = 1;
         Ship.hp = 2;
         BossEscaped = 0;
         StageClear();
       },
       " 2×10,000", " 2×50,000", "       25000"},
      {"the first stage finished after its boss escaped",
       [] {
         StageNo = 0;
         Ship.hp = 3;
         BossEscaped = -1;
         StageClear();
       },
       " 3×10,000", " 0×50,000", "       35000"},
      {"the first stage finished with a ship lost",
       [] {
         StageNo = 0;
         Ship.hp = 2;
         BossEscaped = 0;
         StageClear();
       },
       " 2×10,000", " 1×50,000", "       25000"},
      {"Esc in the extra stage with an escape flag left over",
       [] {
         StageNo = 1;
         Phase = 2;
         // In the first stage this flag turns the boss count to 0. Here, in the extra stage, it
         // must be ignored, so the line still shows one boss.
         BossEscaped = -1;
         StageTime = 31;
         KeyPressed(VK_ESCAPE, false);
         GameTick();
         KeyReleased(VK_ESCAPE);
       },
       " 0×10,000", " 1×50,000", "        5000"},
  };
  for (const auto& c : cases) {
    Fresh();
    StartGame();
    GameTick();
    Score = 500;
    Secret = 0;
    c.end();
    ASSERT_EQ(CurrentScreen(), Screen::Result) << c.why;
    auto lines = ResultLines();
    EXPECT_EQ(TextAt(lines, 130, 50), c.lives) << c.why;
    EXPECT_EQ(TextAt(lines, 130, 90), c.boss) << c.why;
    EXPECT_EQ(TextAt(lines, 70, 160), c.total) << c.why;
  }
}

// ResultLines reads the globals directly, so no game has to be played or ended first. The total is
// aligned right in 12 characters: 987654320 gets three blanks in front and -420 gets eight.
TEST(Result, TextsCarryTheirValuesAndShadowsComeFirst) {
  Fresh();
  Phase = 3;
  Ship.hp = 1;
  MaxCombo = 12;
  Secret = 123;
  Score = 98765432;
  StageNo = 0;
  BossEscaped = 0;
  auto lines = ResultLines();
  EXPECT_EQ(TextAt(lines, 130, 70), " 12");
  EXPECT_EQ(TextAt(lines, 130, 90), " 1×50,000");
  EXPECT_EQ(TextAt(lines, 130, 110), " 1230");
  EXPECT_EQ(TextAt(lines, 70, 160), "   987654320");
  // The lines taken above keep the old total; only this new call sees the negative score.
  Score = -42;
  EXPECT_EQ(TextAt(ResultLines(), 70, 160), "        -420");
  // A text printed twice is its shadow first: 2 right and 2 down, "TOTAL" 2 right only.
  int shadows = 0;
  // Comparing i + 1 with the size keeps the loop from running on an empty list, where size() - 1
  // would wrap round to a huge number.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].text != lines[i + 1].text) continue;
    ++shadows;
    int down = lines[i].text == "TOTAL" ? 0 : 2;
    EXPECT_EQ(lines[i].x, lines[i + 1].x + 2) << lines[i].text;
    EXPECT_EQ(lines[i].y, lines[i + 1].y + down) << lines[i].text;
    // The total is printed at y 160, so its shadow lies at 162 and is cyan; shadows at other
    // heights are blue.
    EXPECT_EQ(lines[i].colour, lines[i].y == 162 ? RGB(0, 255, 255) : RGB(0, 0, 255))
        << lines[i].text;
  }
  EXPECT_EQ(shadows, 7) << "Result, four labels, TOTAL and the total";
}

// The steps must not overlap: a key opens the name dialog, the open dialog holds everything back,
// and only after the answer is the score reset and the table shown. Score is therefore still 20000
// while the dialog is open.
TEST(ResultFlow, TheNameDialogClosesBeforeTheGameIsResetAndTheTableShown) {
  Fresh();
  StartGame();
  Score = 20000;
  EndGame();
  KeyLog[9] = 65;  // not a key of the result screen
  ScreensAfterEvent();
  EXPECT_EQ(CurrentScreen(), Screen::Result);
  // 90 is the code of Z, which leaves the result screen. As 20000 beats the best default score,
  // the name is asked before the table appears.
  KeyLog[9] = 90;
  ScreensAfterEvent();
  ASSERT_TRUE(InputBoxIsOpen());
  ScreensAfterEvent();  // a timer event while the dialog is open changes nothing
  EXPECT_EQ(CurrentScreen(), Screen::Result);
  EXPECT_EQ(Score, 20000);
  InputBoxAnswer("ok");
  ScreensAfterEvent();
  EXPECT_EQ(CurrentScreen(), Screen::Table);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(ScreenMode, 2);
  EXPECT_EQ(HiName[0], "ok");
  EXPECT_FALSE(TimerDemo.enabled) << "no attract cycle after a game";
}

// End to end through the real program, driven by scripts.

TEST(Screens, TitleAndTableAlternateEveryTenSecondsWhateverKeysWerePressed) {
  // The script stops one millisecond short of each switch: 100 + 9899 = 9999 still shows the
  // title, and 1 more brings the table. A is pressed on the way, so a key that restarted the count
  // would make this fail. IdleTicks 99 at that point means one count per 100 ms.
  std::string dir = MakeProgramFolder();
  Pass(
      dir,
      "expect screen title\nexpect caption TYPE-5806\nexpect keyPreview -1\n"
      "wait 100\nexpect MMCbgm.mode 526\n"
      "press A\nexpect KeyLog[9] 65\nexpect screen title\n"
      "wait 9899\nexpect screen title\nexpect IdleTicks 99\n"
      "wait 1\nexpect screen table\nexpect ScreenMode 2\nexpect AttractPage 1\nexpect KeyLog[9] 0\n"
      "press Tab\npress F8\nexpect screen table\n"
      "wait 9999\nexpect screen table\nwait 1\nexpect screen title\nexpect AttractPage 0\n"
      "expect caption TYPE-5806\nexpect ScreenMode 0\n"
      "music-end\nwait 100\nexpect MMCbgm.mode 526\n",
      "the attract cycle");
}

TEST(Screens, EachKeyOfTheMenusGoesWhereItShould) {
  // One folder can serve all these cases because none of them enters a score or a speed that a
  // later run would read back.
  std::string dir = MakeProgramFolder();
  // clang-format off
  const struct { const char* script; const char* why; } cases[] = {
    {"press Space\nexpect screen play\nexpect ScreenMode 1\nexpect Timer1.enabled true\n"
     "expect TimerDemo.enabled false\nexpect keyPreview 0\n", "Space starts"},
    {"press F2\nexpect screen play\nexpect Timer1.interval 10\n", "F2 starts"},
    {"press Enter\nexpect screen play\n", "Enter starts"},
    {"press F8\nexpect screen table\npress Esc\nexpect screen title\n", "Esc leaves the table"},
    {"press F8\npress Enter\nexpect screen title\n", "Enter leaves the table"},
    {"press F8\npress Space\nexpect screen title\nexpect TimerDemo.enabled true\n", "Space leaves the table"},
    {"press Z\npress F3\nexpect screen title\nexpect KeyLog[9] 114\n", "other keys do nothing"},
  };
  // clang-format on
  for (const auto& c : cases) Pass(dir, c.script, c.why);
}

// The answer is kept and saved as given, even 0 or -20; it becomes 1 only when a game starts.
// Timer1 takes its interval from Speed, as the last script shows with 1 for both.
TEST(Screens, SpeedAnswersAreKeptSavedAndRaisedToOneOnlyWhenAGameStarts) {
  // clang-format off
  const struct { const char* answer; const char* speed; const char* line; } cases[] = {
    {"answer 2.5", "2", " 2 \r\n"},
    {"answer 3.5", "4", " 4 \r\n"},
    {"answer 7abc", "7", " 7 \r\n"},
    {"answer", "0", " 0 \r\n"},
    {"cancel", "0", " 0 \r\n"},
    {"answer -20", "-20", "-20 \r\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = MakeProgramFolder();
    Pass(dir,
         std::string("press F5\nexpect dialog.title Speed\nexpect dialog.text  10\n") + c.answer +
             "\nexpect Speed " + c.speed + "\nexpect screen title\nexpect dialog null\nclose\n",
         c.answer);
    std::string file = Slurp(dir + "/Shoot.Dat");
    // This cuts out the last line, which holds the speed. The search starts at size - 3 to pass
    // over the line end that closes the file, finds the one before it, and + 2 steps behind that.
    EXPECT_EQ(file.substr(file.rfind("\r\n", file.size() - 3) + 2), c.line) << c.answer;
    // A second run in the same folder proves that the speed came from the file. A speed starting
    // with a minus or 0 is expected as 1 after Space.
    Pass(dir,
         std::string("expect Speed ") + c.speed + "\npress Space\nexpect Speed " +
             (c.speed[0] == '-' || c.speed[0] == '0' ? "1" : c.speed) + "\n",
         "read back, then a game starts");
  }
  std::string dir = MakeProgramFolder();
  Pass(dir, "press F5\nanswer 0\npress Space\nexpect Speed 1\nexpect Timer1.interval 1\n",
       "0 becomes 1");
}

// The switch is due at 10000 ms, but F5 opens the dialog at 9000 and the wait runs to 11000. The
// due switch stands in KeyLog[9] as 119, the code of F8, though the script never presses F8, and
// it is acted on as soon as the answer closes the dialog.
TEST(Screens, AnAttractSwitchThatFallsDueDuringTheSpeedDialogWaitsForItToClose) {
  std::string dir = MakeProgramFolder();
  Pass(dir,
       "wait 9000\npress F5\nwait 2000\nexpect screen title\nexpect dialog.title Speed\n"
       "expect KeyLog[9] 119\nmusic-end\nwait 100\nexpect MMCbgm.mode 526\n"
       "answer 20\nexpect Speed 20\nexpect screen table\nexpect dialog null\n",
       "a switch during the dialog");
}

// 100 ticks are asked for, but the held Esc ends the game when StageTime reaches 31, after 32
// ticks. The score is too low for a row, so Z leads straight to the table. Neither the result nor
// the table times out after a game, even in 30 seconds.
TEST(Screens, AGameEndedByEscShowsTheResultUntilAKeyThenTheTableWithoutAttract) {
  std::string dir = MakeProgramFolder();
  Pass(dir,
       "press Space\ndown Esc\nticks 100\nexpect screen result\nexpect StageTime 31\nexpect ticks "
       "32\n"
       "expect Timer1.enabled false\nexpect ScreenMode 0\nexpect keyPreview -1\nup Esc\n"
       "wait 30000\nexpect screen result\nexpect MMCbgm.mode 525\n"
       "press Z\nexpect screen table\nexpect dialog null\nexpect Score 0\nexpect HiScore[0] 10000\n"
       "expect MMCbgm.file " +
           dir +
           "/op.mid\nexpect TimerDemo.enabled false\n"
           "wait 30000\nexpect screen table\nexpect MMCbgm.mode 525\n"
           "press Enter\nexpect screen title\nwait 100\nexpect MMCbgm.mode 526\n",
       "Esc, the result, the table");
}

// EndGame empties the key log, but a repeat of the held key fills it again and counts as a new
// key, so the result screen goes without a fresh press.
TEST(Screens, AKeyStillRepeatingFromPlayLeavesTheResultAtOnce) {
  std::string dir = MakeProgramFolder();
  Pass(dir,
       "press Space\ndown Esc\nticks 100\nexpect screen result\nrepeat Esc\nexpect screen table\n",
       "a repeating key");
}

// After the first tick the ship count is 0 but play goes on; the next tick ends the game. Of the
// 10 ticks then asked for only one runs: 1 + 1 + 1 = 3.
TEST(Screens, TheLastShipLostEndsTheGameOnItsReEntry) {
  std::string dir = MakeProgramFolder();
  Pass(dir,
       "press Space\nticks 1\nset Ship.hp 1\nset Ship.state 2\nset Ship.timer 8\nticks 1\n"
       "expect Ship.hp 0\nexpect screen play\nticks 10\nexpect screen result\nexpect ticks 3\n",
       "the last ship");
}

// Score and Secret are set to 0, so the 3000 can only come from the three ships left, 1000 each.
// That is below the lowest row, so Enter opens the table without asking for a name.
TEST(Screens, AStageFinishedByTheBossFallBanksTheShipsLeft) {
  std::string dir = MakeProgramFolder();
  Pass(dir,
       "press Space\nticks 1\nset StageNo 1\nset Phase 2\nset Score 0\nset Secret 0\nset "
       "Enemies[25].state 2\n"
       "set Enemies[25].y 199\nticks 5\nexpect screen result\nexpect Phase 3\nexpect ticks 2\n"
       "expect Score 3000\npress Enter\nexpect screen table\nexpect HiScore[0] 10000\n",
       "the boss falls off the field");
}

TEST(Screens, ANewBestScoreIsNamedShiftsTheTableAndIsSavedReadably) {
  std::string dir = MakeProgramFolder();
  // clang-format off
  const struct { const char* answer; const char* name; } cases[] = {
    {"answer   ab", "a"}, {"answer x,yz", "xyz"}, {"answer \"q\"", "q"}, {"cancel", "666"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each case needs the default scores. With the file of the case before, 20000 would only tie
    // with the first row and land in the second.
    std::filesystem::remove(dir + "/Shoot.Dat");
    Pass(dir,
         std::string("press Space\nticks 31\nset Score 20000\nset Secret 0\nset MaxCombo 7\ndown "
                     "Esc\nticks 1\n"
                     "up Esc\nexpect screen result\npress Space\nexpect dialog.title ハイスコア！\n"
                     "expect dialog.text ***\nexpect screen result\n") +
             c.answer + "\nexpect screen table\nexpect HiName[0] " + c.name +
             "\nexpect HiScore[0] 20000\nexpect HiCombo[0]  7\nexpect HiScore[1] 10000\nexpect "
             "HiScore[4] 7000\n"
             "close\n",
         c.answer);
    // The file keeps the combo's leading blank, the old fifth row is gone, and the speed follows
    // on the last line.
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), std::string(c.name) +
                                             ",20000, 7\r\n***,10000,10\r\n***,9000,10\r\n"
                                             "***,8000,10\r\n***,7000,10\r\n 10 \r\n")
        << c.answer;
    // Reading the file drops that blank: the combo was " 7" in the run that made it and is "7"
    // here.
    Pass(dir,
         std::string("expect HiName[0] ") + c.name +
             "\nexpect HiCombo[0] 7\nexpect HiName[1] ***\n"
             "expect Speed 10\n",
         "read back");
  }
}

// Both dialogs are closed by the quit, with different results: the new row gets the name 666, as
// Cancel would give it, but the speed keeps its old value instead of becoming 0.
TEST(Screens, AQuitWithADialogOpenNamesTheNewRowAsCancelDoesAndLeavesTheSpeed) {
  // The names, scores and speed 15 all differ from the defaults, so a file rewritten from defaults
  // would not pass for this one.
  const std::string file = "AAA,-1,1\r\nBBB,-2,2\r\nCCC,-3,3\r\nDDD,-4,4\r\nEEE,-5,5\r\n 15 \r\n";
  // clang-format off
  const struct { const char* why; const char* script; std::string saved; } cases[] = {
    {"the name dialog open",
     "press Space\nticks 31\nset Score 20000\nset Secret 0\nset MaxCombo 7\ndown Esc\nticks 1\nup Esc\n"
     "press Space\nexpect dialog.title ハイスコア！\nclose\n",
     "666,20000, 7\r\nAAA,-1,1\r\nBBB,-2,2\r\nCCC,-3,3\r\nDDD,-4,4\r\n 15 \r\n"},
    {"the speed dialog open (its Cancel would make Speed 0)",
     "press F5\nexpect dialog.title Speed\nclose\n", file},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = MakeProgramFolder();
    // The file must be in place before the script starts the program, which reads it at the start.
    Spit(dir + "/Shoot.Dat", file);
    Pass(dir, c.script, c.why);
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), c.saved) << c.why;
  }
}
