// The headless run's contract: it starts, dumps every field, and exits with the statuses
// later tests rely on.
#include <gtest/gtest.h>
#include <filesystem>
#include <iterator>
#include <regex>
#include <span>
#include <string>
#include <vector>
#include "game/state.h"
#include "replay/inspect.h"
#include "tests/support/fixture.h"

TEST(Headless, DumpCarriesEveryGlobalAndTheWindowsObjects) {
  std::string dir = MakeProgramFolder(), out, err;
  ASSERT_EQ(RunScript(dir, "seed 7\ndump\n", &out, &err), 0) << err;
  // The names come from the registry, so a global added to Globals is expected in the dump without
  // a change here. The window's objects have no rows there and are listed by hand.
  std::vector<std::string> keys;
  for (const auto& g : Globals) keys.push_back(g.name);
  for (const char* window : {"screen", "dialog", "caption", "Timer1", "Timer2", "TimerDemo",
                             "MMCbgm", "MMCBak", "display", "keyPreview", "clock", "ticks"})
    keys.push_back(window);
  // The quotes and the colon belong to the search, so that a name cannot be found inside a longer
  // one.
  for (const auto& key : keys) EXPECT_NE(out.find("\"" + key + "\":"), std::string::npos) << key;
  for (const char* field :
       {"\"Ship\":{\"x\":0,\"y\":0", "\"hit\":", "\"rapid\":", "\"speed\":", "\"dialog\":null",
        "\"display\":{\"top\":-8", "\"clock\":0", "\"ticks\":0"})
    EXPECT_NE(out.find(field), std::string::npos) << field;
  // The first line break must also be the last character.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one JSON line";
}

namespace {
// The names a file declares by the pattern, in order.
std::vector<std::string> Declared(const std::string& text, const std::regex& pattern) {
  // The pattern's first group must capture the name; the rest of the match is dropped.
  std::vector<std::string> names;
  for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m)
    names.push_back((*m)[1]);
  return names;
}

// Cuts from the opening text to the first "};" after it. An opening that is not found gives an
// empty string, which the caller checks for, so a renamed struct fails instead of comparing
// nothing.
std::string Body(const std::string& text, const std::string& opening) {
  size_t from = text.find(opening);
  return from == std::string::npos ? "" : text.substr(from, text.find("};", from) - from);
}
}  // namespace

TEST(StateRegistry, EveryDeclaredGlobalAndFieldIsInIt) {
  std::string header = Slurp(std::string(T5_SOURCE_DIR) + "/game/state.h");
  // The header is read as text, since the language cannot list its own variables. A declaration
  // counts when extern starts its line and the type is one word, which may contain "::".
  std::vector<std::string> globals = Declared(header, std::regex(R"(\nextern [\w:]+ (\w+))"));
  ASSERT_GT(globals.size(), 30u) << "the declarations were not found";
  for (const auto& name : globals) {
    bool listed = false;
    for (const auto& g : Globals) listed = listed || name == g.name;
    EXPECT_TRUE(listed) << name << " is declared in game/state.h but missing from Globals";
  }
  // The loop shows that each declared name has a row. Equal counts then rule out rows that are
  // repeated or belong to no declaration.
  EXPECT_EQ(std::size(Globals), globals.size())
      << "one row of Globals for each declared global: a row is missing, extra or there twice";
  // clang-format off
  const struct { const char* type; std::span<const FieldRow> fields; } records[] = {
      {"struct Actor {", ActorFields}, {"struct Star {", StarFields}, {"struct TrailPoint {", TrailFields}};
  // clang-format on
  for (const auto& r : records) {
    // A field counts when it stands on its own indented line as type, name and semicolon. Several
    // names in one declaration, or an initial value, would not match.
    std::vector<std::string> fields =
        Declared(Body(header, r.type), std::regex(R"(\n +\w+ (\w+);)"));
    ASSERT_FALSE(fields.empty()) << r.type;
    ASSERT_EQ(fields.size(), r.fields.size()) << r.type << " and its field rows differ";
    // Compared by position, so the rows must keep the order of the declarations.
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i], r.fields[i].name) << r.type;
  }
}

TEST(StateRegistry, EachRowReachesItsGlobal) {
  // Written through the registry by name, read back through the variable itself.
  MakeTestWorld(1);
  std::string value;
  // The lambdas capture nothing, so they convert to plain function pointers and read the globals
  // directly, without going through the registry.
  const struct {
    const char* name;
    const char* value;
    bool (*holds)();
  } cases[] = {
      {"Score", "123", [] { return Score == 123; }},
      {"RingMode", "2", [] { return RingMode == 2; }},
      {"HiName[4]", "ABC", [] { return HiName[4] == "ABC"; }},
      {"Enemies[25].hp", "-7", [] { return Enemies[25].hp == -7; }},
      {"Trail[6].y", "41", [] { return Trail[6].y == 41; }},
      {"Stars[19].speed", "-3", [] { return Stars[19].speed == -3; }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(WriteValue(c.name, c.value)) << c.name;
    EXPECT_TRUE(c.holds()) << c.name;
    EXPECT_TRUE(ReadValue(c.name, value) && value == c.value) << c.name << " reads " << value;
  }
  // An index one past the end, an index on a single record, a field of a plain number, an array
  // without its index, and a field its record type does not have.
  for (const char* refused : {"Enemies[26].hp", "Ship[0].x", "Score.x", "HiName", "Trail[1].hp"})
    EXPECT_FALSE(ReadValue(refused, value)) << refused;
}

TEST(Headless, ExitStatusesTellExpectationsFromMalformedScripts) {
  std::string dir = MakeProgramFolder(), err;
  // Status 0 means the script ran and its expectations held, 1 that an expectation failed, and 2
  // that a line could not be carried out as written, including an index out of range. An empty
  // message is found in any text, so those rows check the status alone.
  const struct {
    const char* script;
    int status;
    const char* message;
  } cases[] = {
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
  // Removed after the folder is complete, so this sheet is the one thing that can stop the start.
  std::filesystem::remove(dir + "/zako.bmp");
  EXPECT_NE(RunScript(dir, "dump\n", nullptr, &err), 0);
  EXPECT_NE(err.find("zako.bmp"), std::string::npos) << err;
  // Counting line breaks keeps the report to one line, without a second message from a later step.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
