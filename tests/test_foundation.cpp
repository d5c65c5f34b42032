// The headless run's contract: it starts, dumps every field, and exits cleanly.
#include <gtest/gtest.h>
#include "tests/support/fixture.h"

TEST(Headless, StartsDumpsAndExits) {
  std::string dir = MakeProgramFolder(), out, err;
  EXPECT_EQ(RunScript(dir, "seed 7\ndump\n", &out, &err), 0) << err;
  for (const char* key : {"\"Ship\":{\"x\"", "\"Enemies\":[", "\"KeyLog\":[", "\"screen\":\"title\"",
                          "\"dialog\":null", "\"Timer1\":{\"enabled\":false", "\"MMCbgm\":{\"file\"",
                          "\"display\":{\"top\":-8", "\"clock\":0", "\"ticks\":0"})
    EXPECT_NE(out.find(key), std::string::npos) << key;
}
