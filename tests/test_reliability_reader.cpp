// What the program makes of a score file and a name answer that it did not write itself: a
// file cut short anywhere, junk, odd line ends, numbers that do not fit and bytes that are not
// UTF-8. It either reads the file whole or refuses it and changes nothing, and whatever it
// reads, the screens can show and a quit writes back.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "game/state.h"
#include "platform/draw/draw.h"
#include "platform/text/text.h"
#include "screens/screens.h"
#include "storage/scorefile.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
// A file as a quit after a game writes it: a spaced combo in row 0, the rest read back.
const std::string Written =
    "ab,12345, 12\r\n***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n 10 \r\n";

std::string Table() {
  std::string out;
  for (int i = 0; i < 5; ++i) out += HiName[i] + "/" + HiScore[i] + "/" + HiCombo[i] + " ";
  return out + "#" + std::to_string(Speed);
}

// Loads a known table first, so that a refusal shows as no change.
void Prime() {
  std::string why;
  ASSERT_TRUE(ParseScores("p,1,1\r\np,1,1\r\np,1,1\r\np,1,1\r\np,1,1\r\n 33 \r\n", why));
}

const char* const Fffd = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

TEST(ScoreReader, AFileCutAtAnyByteIsRefusedUntilItsSpeedHasADigit) {
  std::string why;
  ASSERT_TRUE(ParseScores(Written, why)) << why;
  const std::string whole = Table();
  const std::string fields = whole.substr(0, whole.find('#'));
  const size_t speedAt = Written.rfind(" 10 ") + 1;

  for (size_t cut = 0; cut < Written.size(); ++cut) {
    Prime();
    const std::string primed = Table();
    bool ok = ParseScores(Written.substr(0, cut), why);
    if (cut <= speedAt) {
      EXPECT_FALSE(ok) << "cut at " << cut;
      EXPECT_EQ(Table(), primed) << "a refused file changed the table, cut at " << cut;
      continue;
    }
    ASSERT_TRUE(ok) << "cut at " << cut << ": " << why;
    EXPECT_EQ(Table(), fields + "#" + (cut == speedAt + 1 ? "1" : "10")) << "cut at " << cut;
  }
}

TEST(ScoreReader, OutsideFilesOfEveryShapeAreReadWholeOrRefused) {
  const std::string rest = "b,3,1\r\nc,2,1\r\nd,1,1\r\ne,0,1\r\n";
  const std::string restTable = "/4/1 b/3/1 c/2/1 d/1/1 e/0/1 #";
  const std::string rows = "a,4,1\r\n" + rest;
  const std::string junk("\x00\xff\x7f\x01,\x80\x00\r\n\xfe\"\x00", 13);
  const std::string longName(255, 'W'), tooLong(256, 'W'), nul("n\x00\x01m", 4);
  const std::string refused = "";  // the expected table of a file that is refused
  // clang-format off
  const struct { const char* why; std::string text; std::string table; } cases[] = {
    {"empty",                                    "",                                   refused},
    {"only line ends",                           "\r\n\r\n\r\n\r\n\r\n\r\n",             refused},
    {"fields over lines",                        "a,4\r\n1,b\r\n3,1,c,2\r\n1\r\nd,1,1,e\r\n0,1\r\n 7 \r\n",
                                                 "a" + restTable + "7"},
    {"quoted name with a comma",                 "\"x,y\",4,1\r\n" + rest + " 7 \r\n",  "x,y" + restTable + "7"},
    {"unterminated quote swallows the rest",     "\"a,4,1\r\n" + rest + " 7 \r\n",     refused},
    {"LF only",                                  "a,4,1\nb,3,1\nc,2,1\nd,1,1\ne,0,1\n 7 \n", "a" + restTable + "7"},
    {"CR only",                                  "a,4,1\rb,3,1\rc,2,1\rd,1,1\re,0,1\r 7 \r", "a" + restTable + "7"},
    {"nothing after the speed",                  rows + "7",                           "a" + restTable + "7"},
    {"speed 32767",                              rows + "32767",                       "a" + restTable + "32767"},
    {"speed 32768",                              rows + "32768",                       refused},
    {"speed -32769",                             rows + "-32769",                      refused},
    {"speed past 64 bits",                       rows + "99999999999999999999999",     refused},
    {"speed that rounds out of range",           rows + "32767.5",                     refused},
    {"speed that rounds into range, half to even", rows + "-32768.5",                  "a" + restTable + "-32768"},
    {"speed with letters after its digits",      rows + "12abc",                       "a" + restTable + "12"},
    {"speed of letters",                         rows + "fast",                        refused},
    {"speed of a sign alone",                    rows + "- ",                          refused},
    {"score and combo not numbers",              "a,many,lots\r\n" + rest + "7",       "a/many/lots " + restTable.substr(5) + "7"},
    {"binary junk",                              junk,                                 refused},
    {"control bytes and NUL in a name",          nul + ",4,1\r\n" + rest + "7",        nul + restTable + "7"},
    {"a name of 255 bytes",                      longName + ",4,1\r\n" + rest + "7",   longName + restTable + "7"},
    {"a name of 256 bytes",                      tooLong + ",4,1\r\n" + rest + "7",    refused},
    {"a quoted name of 256 bytes",               "\"" + tooLong + "\",4,1\r\n" + rest + "7", refused},
    {"a score of 200000 digits",                 "a," + std::string(200000, '9') + ",1\r\n" + rest + "7", refused},
    {"UTF-8 name",                               "ü日本,4,1\r\n" + rest + "7",         "ü日本" + restTable + "7"},
    {"name that is not UTF-8",                   "\xff\xc3(\x80,4,1\r\n" + rest + "7",  "\xff\xc3(\x80" + restTable + "7"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Prime();
    const std::string primed = Table();
    std::string why;
    bool ok = ParseScores(c.text, why);
    if (c.table == refused) {
      EXPECT_FALSE(ok) << c.why;
      EXPECT_FALSE(why.empty()) << c.why;
      EXPECT_EQ(Table(), primed) << c.why << ": a refused file changed the table";
      continue;
    }
    EXPECT_TRUE(ok) << c.why << ": " << why;
    EXPECT_EQ(Table(), c.table) << c.why;
  }
}

TEST(ScoreReader, WhatItReadsTheTableShowsAndAQuitWritesBackAsHeld) {
  // Names the program would never write: not UTF-8, as long as a field may be, with a NUL;
  // a score of letters and one of many digits.
  const std::string odd = std::string("\xff\xc3(\x80,abc,1\r\n") + std::string(255, 'W') + "," +
                          std::string(255, '9') + ",2\r\n" + std::string("n\x00m", 3) +
                          ",3,3\r\n\xe6\x97,2,4\r\nok,1,5\r\n 10 \r\n";
  std::string dir = MakeProgramFolder(), err;
  std::ofstream(dir + "/Shoot.Dat", std::ios::binary) << odd;
  ASSERT_EQ(RunScript(dir, "press F8\nexpect screen table\nscreenshot " + dir + "/t.bmp\nclose\n",
                      nullptr, &err),
            0)
      << err;
  EXPECT_TRUE(fs::exists(dir + "/t.bmp"));
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), odd) << "the names and scores go back byte for byte";

  // The score line of a score that is no number shows zero; a long one keeps its digits.
  std::string why;
  ASSERT_TRUE(ParseScores(odd, why)) << why;
  std::vector<PrintLine> lines = TableLines();
  EXPECT_NE(lines[1].text.find("0000000   \xff\xc3(\x80"), std::string::npos) << lines[1].text;
  EXPECT_NE(lines[3].text.find(std::string(255, '9') + "0   W"), std::string::npos);
}

TEST(ScoreReader, TheDumpOfNamesThatAreNotUtf8IsValidJson) {
  // A Shift-JIS name ("テスト"), a lone continuation byte, a cut sequence, an overlong slash, a
  // surrogate, and combos past U+10FFFF: the dump carried them raw and no JSON parser took it.
  const std::string names[] = {"\x83\x65\x83\x58\x83\x67", "a\x80", "\xe6\x97", "\xc0\xaf",
                               "\xed\xa0\x80"};
  std::string text;
  for (const std::string& n : names) text += n + ",1,\xf4\x90\x80\x80\r\n";
  std::string dir = MakeProgramFolder(), out, err;
  Spit(dir + "/Shoot.Dat", text + " 10 \r\n");
  ASSERT_EQ(RunScript(dir, "dump\n", &out, &err), 0) << err;
  EXPECT_EQ(Utf8Encode(Utf8Decode(out)), out) << "the dump is UTF-8 throughout";
  EXPECT_NE(out.find("\"HiName\":[\"\xef\xbf\xbd"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("\"a\xef\xbf\xbd\""), std::string::npos);
  Spit(dir + "/dump.json", out);
  std::string check =
      "python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' '" + dir +
      "/dump.json'";
  EXPECT_EQ(std::system(check.c_str()), 0) << out.substr(0, 400);
  fs::remove_all(dir);
}

TEST(NameCut, BytesThatAreNotUtf8CountAsOneCharacterEachAndNeverStretchTheName) {
  const std::string f = Fffd;
  // clang-format off
  const struct { std::string answer, name; } cases[] = {
    {"a" + std::string(1000, '\x80'), "a" + f + f},  // stray continuation bytes
    {"\xff\xfe\xfdXYZ", f + f + f},
    {"\xe6\x97\xa5\xe6\x9c", "\xe6\x97\xa5" + f + f},  // a character cut short
    {"\xc0\xafok", f + f + "o"},                        // an overlong slash
    {"  \x80", f},
    {"\xed\xa0\x80", f + f + f},                        // a lone surrogate
    {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string name = NameFromAnswer(c.answer);
    EXPECT_EQ(name, c.name) << c.answer.size() << " bytes";
    EXPECT_EQ(Utf8Encode(Utf8Decode(name)), name) << "the name written to the file is UTF-8";
  }
}

TEST(NameCut, TheRendererDrawsAnyBytesWithoutFault) {
  std::string why;
  if (!TextInit("IPAPGothic", why)) GTEST_SKIP() << why;
  Surface s;
  SurfaceResize(s, 384, 384);
  // clang-format off
  const std::string inputs[] = {
    "\xff\xfe", std::string(1000, '\x80'), "\xe6\x97", std::string("a\x00b", 3), "\xed\xa0\x80",
    std::string(5000, 'W'), "\xf4\x90\x80\x80", "日本\xc3",
  };
  // clang-format on
  for (const std::string& in : inputs) {
    EXPECT_GT(DrawText(s, in, 10, 10, 25, RGB(255, 255, 255)), 0);
    uint64_t before = s.version;
    DrawText(s, NameFromAnswer(in), 10, 60, 25, RGB(255, 255, 255));
    EXPECT_GT(s.version, before) << "the cut name is drawn";
  }
  TextShutdown();
}
