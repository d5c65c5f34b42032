// The headless run's contract: it starts, dumps every field, and exits with the statuses
// later tests rely on.
#include <gtest/gtest.h>
#include <filesystem>
#include "tests/support/fixture.h"

TEST(Headless, DumpCarriesEveryGlobalAndTheWindowsObjects) {
  std::string dir = MakeProgramFolder(), out, err;
  ASSERT_EQ(RunScript(dir, "seed 7\ndump\n", &out, &err), 0) << err;
  const char* keys[] = {
    "AppPath", "BulletSpeed", "Phase", "ScreenMode", "StageNo", "StageTime", "Secret", "Score",
    "HiName", "HiScore", "HiCombo", "Speed", "BulletCount", "BulletMax", "Paused", "KeyLog",
    "Ship", "Option", "Enemies", "Shots", "Bullets", "OptShots", "Stars", "BossReveal", "LaserOn",
    "RingMode", "Charge", "BeamTime", "Trail", "OptionFrame", "Combo", "ComboShow", "MaxCombo",
    "BossEscaped", "IdleTicks", "AttractPage", "screen", "dialog", "caption", "Timer1", "Timer2",
    "TimerDemo", "MMCbgm", "MMCBak", "display", "keyPreview", "clock", "ticks"};
  for (const char* key : keys)
    EXPECT_NE(out.find(std::string("\"") + key + "\":"), std::string::npos) << key;
  for (const char* field : {"\"Ship\":{\"x\":0,\"y\":0", "\"hit\":", "\"rapid\":", "\"speed\":",
                            "\"dialog\":null", "\"display\":{\"top\":-8", "\"clock\":0", "\"ticks\":0"})
    EXPECT_NE(out.find(field), std::string::npos) << field;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one JSON line";
}

TEST(Headless, ExitStatusesTellExpectationsFromMalformedScripts) {
  std::string dir = MakeProgramFolder(), err;
  const struct { const char* script; int status; const char* message; } cases[] = {
    {"expect Phase 0\nexpect Ship.hp 0\n", 0, ""},
    {"expect Phase 1\n", 1, "line 1"},
    {"wait 10\nbogus 3\n", 2, "line 2"},
    {"ticks many\n", 2, "line 1"},
    {"down NoSuchKey\n", 2, "line 1"},
    {"set Enemies[26].x 3\n", 2, "line 1"},
    {"# a comment\n\nset Score 12\nexpect Score 12\n", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunScript(dir, c.script, nullptr, &err), c.status) << c.script << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.script << err;
  }
}

TEST(Headless, AMissingSheetEndsStartUpWithAStatusAndOneLine) {
  std::string dir = MakeProgramFolder(), err;
  std::filesystem::remove(dir + "/zako.bmp");
  EXPECT_NE(RunScript(dir, "dump\n", nullptr, &err), 0);
  EXPECT_NE(err.find("zako.bmp"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
