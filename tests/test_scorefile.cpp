// The score file: its default bytes, the field reader's rules, the number items written back,
// and a save that can fail at any step without losing the previous file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "game/state.h"
#include "platform/sys/exitstatus.h"
#include "platform/sys/filecalls.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "storage/scorefile.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
// Five rows of three fields and the speed make the sixteen fields the reader asks for. The spaces
// around the numbers are part of the bytes compared, and so are the CRLF line ends.
const std::string DefaultBytes =
    "***, 10000 , 10 \r\n"
    "***, 9000 , 10 \r\n"
    "***, 8000 , 10 \r\n"
    "***, 7000 , 10 \r\n"
    "***, 6000 , 10 \r\n"
    " 10 \r\n";

// The table and speed in one line, so a case can state all sixteen values at once.
std::string Table() {
  // This reads the global table that ParseScores fills, so it shows whatever was parsed or set
  // last. A row of empty fields comes out as "//".
  std::string out;
  for (int i = 0; i < 5; ++i) out += HiName[i] + "/" + HiScore[i] + "/" + HiCombo[i] + " ";
  return out + "#" + std::to_string(Speed);
}

const std::string DefaultTable = "***/10000/10 ***/9000/10 ***/8000/10 ***/7000/10 ***/6000/10 #10";

std::string TempFolder() {
  // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
  // not a string literal.
  char tmpl[] = "/tmp/t5score.XXXXXX";
  return mkdtemp(tmpl);
}

size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}
}  // namespace

TEST(ScoreFile, AMissingFileIsCreatedWithTheDefaultBytesAndAQuitRewritesItAsHeld) {
  std::string dir = MakeProgramFolder(), err;
  // This script has no close, so the bytes checked next are the ones written at start-up and not
  // those of a save on quitting.
  ASSERT_EQ(RunScript(dir,
                      "expect HiName[4] ***\nexpect HiScore[4] 6000\nexpect HiCombo[0] 10\n"
                      "expect Speed 10\n",
                      nullptr, &err),
            0)
      << err;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), DefaultBytes) << "created at start-up and left on disk";

  // Read back, the number items lose their spaces, and that is how a quit writes them.
  const std::string rewritten =
      "***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n***,6000,10\r\n 10 \r\n";
  // This run loads the default file and saves what it holds: " 10000 " was read as "10000" and
  // goes back without spaces. The speed is held as a number and gets its spaces anew, so its line
  // stays " 10 ".
  ASSERT_EQ(RunScript(dir, "close\n", nullptr, &err), 0) << err;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), rewritten);
  ASSERT_EQ(RunScript(dir, "press Esc\n", nullptr, &err), 0) << err;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), rewritten) << "Esc on the title quits through the same save";
  EXPECT_TRUE(SaveTemps(dir).empty());
}

// A comma and a line end both close a field, so the reader takes sixteen in a row wherever the
// lines break: name, score and combo five times, then the speed. What follows the sixteenth is
// ignored.
TEST(ScoreFile, FieldsAreReadBySeparatorsNotByLines) {
  // clang-format off
  const struct { const char* why; std::string text; std::string table; } cases[] = {
    {"the default file", DefaultBytes, DefaultTable},
    {"all on one line",
     "***,10000,10,***,9000,10,***,8000,10,***,7000,10,***,6000,10,10", DefaultTable},
    {"bare line feeds", "***,10000,10\n***,9000,10\n***,8000,10\n***,7000,10\n***,6000,10\n10\n", DefaultTable},
    {"lines after the sixth", DefaultBytes + "junk,1,2\r\nmore\r\n", DefaultTable},
    {"fields spread unevenly",
     "***,10000\r\n10,***,9000,10,***\r\n8000,10,***,7000,10,***,6000\r\n10\r\n10\r\n", DefaultTable},
    {"quoted names keep commas; text after the closing quote is dropped",
     "\"a,b\",5,1\r\n\"cd\" x,4,1\r\n\" e \",3,1\r\nf,2,1\r\ng,1,1\r\n7\r\n",
     "a,b/5/1 cd/4/1  e /3/1 f/2/1 g/1/1 #7"},
    {"spaces before a field skipped, after a text field dropped",
     "  AB  ,  5  ,  3  \r\nC D,4,2\r\nx,3,1\r\ny,2,1\r\nz,1,1\r\n  -12  \r\n",
     "AB/5/3 C D/4/2 x/3/1 y/2/1 z/1/1 #-12"},
    {"a row written after a game has a spaced combo",
     "ab,12345, 12\r\n***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n 10 \r\n",
     "ab/12345/12 ***/10000/10 ***/9000/10 ***/8000/10 ***/7000/10 #10"},
    {"names in UTF-8 and empty fields",
     "日本,1,2\r\n,,\r\nx,3,1\r\ny,2,1\r\nz,1,1\r\n+7",
     "日本/1/2 // x/3/1 y/2/1 z/1/1 #7"},
    {"the speed at the edges of 16 bits",
     "a,1,1\r\nb,1,1\r\nc,1,1\r\nd,1,1\r\ne,1,1\r\n-32768 \r\n",
     "a/1/1 b/1/1 c/1/1 d/1/1 e/1/1 #-32768"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // ParseScores stores its result in the globals, which Table then reads. The reason is printed
    // only if a text that should be accepted is refused.
    std::string why;
    EXPECT_TRUE(ParseScores(c.text, why)) << c.why << ": " << why;
    EXPECT_EQ(Table(), c.table) << c.why;
  }
}

TEST(ScoreFile, AShortFileOrABadSpeedIsRefusedAndChangesNothing) {
  // Four rows are 12 fields. One more name makes the 13 of the first case, and a full fifth row
  // makes 15, which leaves just the speed missing.
  const std::string fourRows = "***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n";
  const struct {
    const char* why;
    std::string text;
    const char* reason;
  } cases[] = {
      {"13 fields", fourRows + "***\r\n", "after 13 of 16"},
      {"an empty file", "", "after 0 of 16"},
      {"no speed line", fourRows + "***,6000,10\r\n", "before the speed"},
      {"spaces where the speed should be", fourRows + "***,6000,10\r\n   ", "before the speed"},
      {"an unclosed quote runs to the end", "\"abc,1,2\r\n" + fourRows, "of 16"},
      {"a speed above 16 bits", fourRows + "***,6000,10\r\n 32768 \r\n", "16-bit"},
      {"a speed below 16 bits", fourRows + "***,6000,10\r\n-32769\r\n", "16-bit"},
      {"a speed that is no number", fourRows + "***,6000,10\r\nfast\r\n", "16-bit"},
  };
  for (const auto& c : cases) {
    std::string why;
    ASSERT_TRUE(ParseScores(DefaultBytes, why));
    // The first and the last of the sixteen values get marks that no case contains. A reader that
    // stored fields as it went would overwrite the name before it found the text too short or the
    // speed bad.
    HiName[0] = "keep";
    Speed = 33;
    EXPECT_FALSE(ParseScores(c.text, why)) << c.why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.why << ": " << why;
    EXPECT_EQ(HiName[0], "keep") << c.why;
    EXPECT_EQ(Speed, 33) << c.why;
  }
}

TEST(ScoreFile, SpeedAndSpacedCombosAreWrittenAsHeldAndReadBackUnchanged) {
  std::string why;
  // clang-format off
  const struct { int16_t speed; const char* lastLine; } cases[] = {
    {0, " 0 \r\n"}, {-5, "-5 \r\n"}, {10, " 10 \r\n"}, {-32768, "-32768 \r\n"}, {32767, " 32767 \r\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    ASSERT_TRUE(ParseScores(DefaultBytes, why));
    HiName[0] = "日本語";
    HiScore[0] = "12345";
    // A combo with a space in front is written as held, giving ", 12" in the row. The reader skips
    // spaces before a field, so it comes back as "12".
    HiCombo[0] = " 12";
    Speed = c.speed;
    std::string text = ScoreFileText();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "日本語,12345, 12\r\n");
    // Only the end of the text is compared. A speed of zero or more has a space where a negative
    // one has its sign, and both have a space after.
    EXPECT_EQ(text.substr(text.size() - std::string(c.lastLine).size()), c.lastLine);
    // No case uses a speed of 1, so a match after the parse shows that the value came from the
    // text.
    Speed = 1;
    ASSERT_TRUE(ParseScores(text, why)) << why;
    EXPECT_EQ(Speed, c.speed);
    EXPECT_EQ(HiName[0], "日本語");
    EXPECT_EQ(HiCombo[0], "12");
  }
}

// These fields must come back exactly, spaces at the ends included. That takes quotes around any
// field which the reader would otherwise split or trim, with the quotes inside it kept apart from
// the closing one.
TEST(ScoreFile, WhateverTheTableHoldsIsWrittenSoThatItReadsBackTheSame) {
  std::string longName;
  for (int i = 0; i < 51; ++i) longName += "x,\"\r\n";  // 255 bytes, the longest field read
  // clang-format off
  const struct { const char* why; std::string name, score, combo; } cases[] = {
    {"commas",                          "a,b,c,d",                "1", "2"},
    {"a quote inside",                  "say \"hi\"",             "1", "2"},
    {"a quote first",                   "\"q",                    "1", "2"},
    {"quotes only",                     "\"\"",                   "1", "2"},
    {"a quote and a comma",             "\"a\",b",                "1", "2"},
    {"a carriage return",               "a\rb",                   "1", "2"},
    {"a line feed",                     "a\nb",                   "1", "2"},
    {"a whole line end",                "\r\n",                   "1", "2"},
    {"a NUL",                           std::string("n\0m", 3),  "1", "2"},
    {"spaces at the ends",              " a ",                    "1", "2"},
    {"only spaces",                     "   ",                    "1", "2"},
    {"empty",                           "",                       "1", "2"},
    {"long, with every separator",      longName,                 "1", "2"},
    {"UTF-8 with a comma",              "日本,語",                "1", "2"},
    {"a score and a combo of a hand-edited file", "ab",           "1,000", "\"7\""},
    {"a combo with a space after it",   "ab",                     "1", "12 "},
    {"a combo of one space",            "ab",                     "1", " "},
  };
  // clang-format on
  std::string why;
  for (const auto& c : cases) {
    ASSERT_TRUE(ParseScores(DefaultBytes, why));
    // The odd row sits in the middle, so a separator that leaked out of a field would shift the
    // rows after it and show up in Table.
    HiName[2] = c.name;
    HiScore[2] = c.score;
    HiCombo[2] = c.combo;
    Speed = -7;
    std::string held = Table(), text = ScoreFileText();
    // The defaults are loaded again so that the globals no longer hold the case's values;
    // otherwise a parse that stored nothing would pass.
    ASSERT_TRUE(ParseScores(DefaultBytes, why));
    ASSERT_TRUE(ParseScores(text, why)) << c.why << ": " << why;
    EXPECT_EQ(Table(), held) << c.why;
    EXPECT_EQ(HiName[2], c.name) << c.why;
    // The written form must be stable, or a file would change a little with each quit and start.
    EXPECT_EQ(ScoreFileText(), text) << c.why << ": written again, the same bytes";
  }
}

TEST(ScoreFile, AQuotedNameWithCommasInAnEditedFileSurvivesEveryLaterQuitAndStart) {
  std::string dir = MakeProgramFolder(), err;
  Spit(dir + "/Shoot.Dat",
       "\"a,b,c,d\",500,3\r\nB,400,2\r\nC,300,1\r\nD,200,1\r\nE,100,1\r\n 10 \r\n");
  // Each run loads what the one before saved. If the quotes were lost, a, b, c and d would read as
  // four fields, and HiScore[1] would be 500 and not 400.
  for (int run = 0; run < 3; ++run)
    ASSERT_EQ(
        RunScript(dir, "expect HiName[0] a,b,c,d\nexpect HiScore[1] 400\nexpect Speed 10\nclose\n",
                  nullptr, &err),
        0)
        << "run " << run << ": " << err;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"),
            "\"a,b,c,d\",500,3\r\nB,400,2\r\nC,300,1\r\nD,200,1\r\nE,100,1\r\n 10 \r\n");
}

TEST(ScoreFile, AnUnreadableFileShowsTheBoxEndsTheProgramAndWritesNothing) {
  // Four full rows and a lone name: 4 * 3 + 1 = 13 fields.
  const std::string thirteen =
      "***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n***\r\n";
  const std::string bigSpeed = "a,1,1\r\nb,1,1\r\nc,1,1\r\nd,1,1\r\ne,1,1\r\n99999\r\n";
  // A hand-edited megabyte name once stalled the table screen for seconds.
  const std::string longName =
      "a,1,1\r\n" + std::string(1 << 20, 'W') + ",1,1\r\nc,1,1\r\nd,1,1\r\ne,1,1\r\n 10 \r\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {thirteen, "it ends after 13 of 16 fields"},
      {bigSpeed, "the speed '99999' is not a 16-bit number"},
      {longName, "line 2: a field longer than 255 bytes"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeProgramFolder(), err;
    Spit(dir + "/Shoot.Dat", c.text);
    // The script asks for a close, but loading fails first and ends the program with its own exit
    // status.
    EXPECT_EQ(RunScript(dir, "close\n", nullptr, &err), ExitScoreUnreadable) << err;
    EXPECT_NE(err.find("エラー: エラーです。ファイルが開けません"), std::string::npos) << err;
    // The line must give the file's path and then the exact reason, so that a player who edited
    // the file can find the place.
    EXPECT_NE(err.find(dir + "/Shoot.Dat: " + c.why), std::string::npos) << err;
    EXPECT_EQ(Lines(err), 2u) << "the box, then one line: " << err;
    // A save on the way out would have replaced the player's text with a table that was not loaded
    // from it.
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), c.text) << "the close never ran";
  }
}

namespace {
// The lambdas below capture nothing, so they share this log at file scope. The test clears it
// before use.
std::vector<std::string> CallLog;

// Each replaced call notes itself and then passes on to the real one, so the save really happens
// while it is logged. A call not replaced here still works but leaves no entry.
FileCalls Logged() {
  FileCalls c = SystemFileCalls;
  c.openWrite = [](const char* p) {
    // Only the file name is logged, which keeps the random temporary folder out of the expected
    // list.
    CallLog.push_back("create " + fs::path(p).filename().string());
    return SystemFileCalls.openWrite(p);
  };
  c.write = [](int fd, const void* b, size_t n) {
    CallLog.push_back("write");
    return SystemFileCalls.write(fd, b, n);
  };
  // A sync or a close looks the same in the log for a file and for a folder; only its place in the
  // order tells them apart.
  c.sync = [](int fd) {
    CallLog.push_back("sync");
    return SystemFileCalls.sync(fd);
  };
  c.close = [](int fd) {
    CallLog.push_back("close");
    return SystemFileCalls.close(fd);
  };
  c.rename = [](const char* a, const char* b) {
    CallLog.push_back("rename " + fs::path(a).filename().string() + " " +
                      fs::path(b).filename().string());
    return SystemFileCalls.rename(a, b);
  };
  c.openFolder = [](const char* p) {
    CallLog.push_back("folder");
    return SystemFileCalls.openFolder(p);
  };
  return c;
}

int Writes = 0;
// Writes ten bytes, then the disk is full.
long MidwayWrite(int fd, const void* buf, size_t n) {
  // The count is raised after the comparison, so the first call sees 0 and goes through, and later
  // ones fail with ENOSPC.
  if (Writes++ > 0) {
    errno = ENOSPC;
    return -1;
  }
  // A short count is a success, not an error, so the caller has to come back with the rest and
  // meets the full disk there.
  return SystemFileCalls.write(fd, buf, n < 10 ? n : 10);
}
}  // namespace

TEST(ScoreSave, ANewFileIsFlushedThenRenamedOverTheOldOneThenTheFolderIsSynced) {
  std::string dir = TempFolder(), why;
  Spit(dir + "/Shoot.Dat", "old");
  CallLog.clear();
  ActiveFileCalls = Logged();
  bool ok = ReplaceFile(dir + "/Shoot.Dat", DefaultBytes, why);
  // The real calls are put back before the first ASSERT, since a failed one returns from the test
  // and would leave the logging calls active for later tests.
  ActiveFileCalls = SystemFileCalls;
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), DefaultBytes);
  EXPECT_TRUE(SaveTemps(dir).empty());
  ASSERT_FALSE(CallLog.empty());
  // The new file's name is taken from the first entry because its ending is not known beforehand.
  // The next check holds it to the old name, the process id and a dot.
  std::string temp = CallLog[0].substr(std::string("create ").size());
  EXPECT_EQ(temp.rfind("Shoot.Dat." + std::to_string(getpid()) + ".", 0), 0u) << temp;
  // The order is the point. The data is flushed before the rename, so the old name cannot come to
  // stand for bytes still unwritten, and the folder is synced after it so that the rename itself
  // lasts.
  const std::vector<std::string> expected = {
      "create " + temp, "write", "sync", "close", "rename " + temp + " Shoot.Dat",
      "folder",         "sync",  "close"};
  EXPECT_EQ(CallLog, expected);
}

TEST(ScoreSave, AFailureAtAnyStepBeforeTheRenameLeavesTheOldFileByteForByte) {
  FileCalls cannotCreate = SystemFileCalls, fillsMidway = SystemFileCalls,
            cannotFlush = SystemFileCalls, cannotClose = SystemFileCalls,
            cannotRename = SystemFileCalls;
  cannotCreate.openWrite = [](const char*) {
    errno = EACCES;
    return -1;
  };
  fillsMidway.write = MidwayWrite;
  cannotFlush.sync = [](int) {
    errno = EIO;
    return -1;
  };
  cannotClose.close = [](int fd) {
    // The descriptor is really closed before the failure is reported, so the test does not leave
    // it open.
    SystemFileCalls.close(fd);
    errno = EIO;
    return -1;
  };
  cannotRename.rename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  // clang-format off
  const struct { const char* why; FileCalls calls; const char* reason; } cases[] = {
    {"the folder cannot be written", cannotCreate, "cannot create"},
    {"the disk fills midway",        fillsMidway,  "cannot write"},
    {"the flush fails",              cannotFlush,  "cannot flush"},
    {"the close fails",              cannotClose,  "cannot close"},
    {"the rename fails",             cannotRename, "cannot rename"},
  };
  // clang-format on
  const std::string old = "old,1,2\r\nkeep,3,4\r\nme,5,6\r\nas,7,8\r\nis,9,0\r\n 12 \r\n";
  for (const auto& c : cases) {
    std::string dir = TempFolder(), why;
    Spit(dir + "/Shoot.Dat", old);
    // Starting from zero lets the midway case put ten bytes in the new file before it fails, so
    // there is a partial file to clean up.
    Writes = 0;
    ActiveFileCalls = c.calls;
    bool ok = ReplaceFile(dir + "/Shoot.Dat", DefaultBytes, why);
    ActiveFileCalls = SystemFileCalls;
    EXPECT_FALSE(ok) << c.why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.why << ": " << why;
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), old) << c.why;
    // A failed save must also take its own new file away, even when that file was complete and
    // just the rename failed.
    EXPECT_TRUE(SaveTemps(dir).empty()) << c.why;
  }
}

TEST(ScoreSave, AFailedFolderSyncIsReportedWithTheNewFileInPlace) {
  std::string dir = TempFolder(), why;
  Spit(dir + "/Shoot.Dat", "old");
  ActiveFileCalls = SystemFileCalls;
  // By the time the folder is opened the rename is done, so the old file cannot be kept any more.
  // The save still returns false, because the rename may not outlast a power cut.
  ActiveFileCalls.openFolder = [](const char*) {
    errno = EIO;
    return -1;
  };
  bool ok = ReplaceFile(dir + "/Shoot.Dat", DefaultBytes, why);
  ActiveFileCalls = SystemFileCalls;
  EXPECT_FALSE(ok);
  EXPECT_NE(why.find("folder"), std::string::npos) << why;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), DefaultBytes);
}

TEST(ScoreSave, AFailedSaveOrLoadSaysWhyAndLeavesTheFilesAsTheyWere) {
  std::string dir = TempFolder(), why;
  Spit(dir + "/Shoot.Dat", DefaultBytes);
  // SaveScores and LoadScores take no path; they find the score file through this global, which
  // here ends in a slash.
  AppPath = dir + "/";
  ActiveFileCalls = SystemFileCalls;
  ActiveFileCalls.write = MidwayWrite;
  EXPECT_FALSE(SaveScores(why));
  ActiveFileCalls = SystemFileCalls;
  // SaveScores puts its own words before the reason from the failed step, and that reason names
  // the temporary file, not Shoot.Dat itself.
  EXPECT_EQ(why.rfind("cannot save the score file: cannot write ", 0), 0u) << why;
  EXPECT_NE(why.find("Shoot.Dat."), std::string::npos) << why;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), DefaultBytes);

  // With no file there, LoadScores tries to create the default one, so a load can fail on a write
  // too. It must not leave a partial file behind.
  fs::remove(dir + "/Shoot.Dat");
  ActiveFileCalls.openWrite = [](const char*) {
    errno = EROFS;
    return -1;
  };
  EXPECT_FALSE(LoadScores(why));
  ActiveFileCalls = SystemFileCalls;
  EXPECT_EQ(why.rfind("cannot create the score file: ", 0), 0u) << why;
  EXPECT_FALSE(fs::exists(dir + "/Shoot.Dat"));
}

TEST(ScoreSave, AQuitThatCannotSaveEndsNonZeroAndKeepsTheOldFile) {
  // Root can write anywhere, so the folder is named through so many "./" that the score
  // file's path (and the lock's) just fits the system's limit and the new file's does not.
  // The script and its output stay in the plain folder, named first.
  std::string dir = MakeProgramFolder(), err;
  const std::string old =
      "abc,55555,9\r\n***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n 20 \r\n";
  Spit(dir + "/Shoot.Dat", old);
  // Each "/." adds two characters, and one extra "/" takes up an odd remainder. For a folder name
  // of 25, pad is 4055: one slash and 2027 pairs make 4080. "/Shoot.Dat" brings that to 4090,
  // within Linux's 4096 with the closing NUL, while the temporary name adds the process id and
  // more.
  const size_t length = 4080, pad = length - dir.size();
  std::string padded = dir + (pad % 2 ? "/" : "");
  for (size_t i = 0; i < pad / 2; ++i) padded += "/.";
  // The script changes a name before it closes, so a save that did go through would show in the
  // file.
  EXPECT_EQ(RunScript(dir, "expect HiName[0] abc\nset HiName[0] new\nclose\n", nullptr, &err,
                      "--folder '" + padded + "'"),
            ExitScoreUnsavable)
      << err;
  // A failed save gives one line and no box, unlike the unreadable file above, which gives two.
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find("cannot save the score file: cannot create"), std::string::npos) << err;
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), old);
}
