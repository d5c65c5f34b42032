// The language of the boxes: the choice from the setting and the environment, the catalogues
// as built, and the boxes of the headless program in each language.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "platform/dialogs/dialog.h"
#include "platform/language/catalogue.h"
#include "platform/language/choice.h"
#include "platform/language/language.h"
#include "platform/sys/exitstatus.h"
#include "platform/time/time.h"
#include "storage/settingsfile.h"
#include "tests/support/fixture.h"

namespace {
// The Japanese text is the key looked up in the catalogue, so it must equal the program's text
// byte for byte, the \r\n included.
const std::string SpeedPrompt = "数字で速さを入れて下さい\r\n1（速い）・・・";
const std::string SpeedPromptEn =
    "Enter the game's speed as a number\r\n(1 is the fastest; larger is slower)";

std::map<std::string, std::string> Env;
// Tells unset (null) from set but empty (""), which the cases rely on. The pointer goes into Env
// and is good only until Env is assigned again.
const char* Lookup(const char* name) {
  auto it = Env.find(name);
  return it == Env.end() ? nullptr : it->second.c_str();
}

// The msgids of the committed template, unescaped.
std::vector<std::string> TemplateTexts() {
  std::ifstream in(std::string(T5_SOURCE_DIR) + "/po/type5806.pot");
  std::vector<std::string> ids;
  std::string line, id;
  bool inId = false;
  // Takes what lies between the first quote and the line's last character, which is the closing
  // quote. An escape other than n, r or t yields the character itself, which covers quotes and
  // backslashes.
  auto quoted = [](const std::string& l) {
    std::string out;
    for (size_t i = l.find('"') + 1; i + 1 < l.size(); ++i) {
      if (l[i] != '\\') {
        out += l[i];
        continue;
      }
      char c = l[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
  };
  while (std::getline(in, line)) {
    // The space after msgid matters: a msgid_plural line does not start an entry. A long text
    // continues on lines that begin with a quote, and any other line ends it.
    if (line.rfind("msgid ", 0) == 0) {
      inId = true;
      id = quoted(line);
    } else if (inId && line.rfind("\"", 0) == 0) {
      id += quoted(line);
    } else if (inId) {
      inId = false;
      // The header entry has an empty msgid and is left out.
      if (!id.empty()) ids.push_back(id);
    }
  }
  return ids;
}

// A .mo file of the entries (header first, as msgfmt writes it), in either byte order.
std::string MakeCatalogue(const std::vector<std::pair<std::string, std::string>>& entries,
                          bool bigEndian) {
  std::string out;
  // Writes 32 bits one byte at a time, so the result does not depend on the machine. Little-endian
  // 0x950412de comes out as de 12 04 95, big-endian as 95 04 12 de.
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
  };
  // Seven header words make 28 bytes, then come two tables of 8 bytes per entry. With four entries
  // the tables start at 28 and 60 and the strings at 92.
  uint32_t n = static_cast<uint32_t>(entries.size()), strings = 28 + 16 * n;
  word(0x950412de);
  word(0);
  word(n);
  word(28);
  word(28 + 8 * n);
  // Size and offset of the hash table, which the format lets a file do without.
  word(0);
  word(0);
  std::string pool;
  std::vector<std::pair<uint32_t, uint32_t>> ids, texts;
  for (const auto& [id, text] : entries) {
    // The offset is taken before the string joins the pool, so it points at the string's first
    // byte. The length leaves out the closing NUL, which is still written.
    ids.push_back({static_cast<uint32_t>(id.size()), strings + static_cast<uint32_t>(pool.size())});
    pool += id + '\0';
  }
  // A second pass, so that every translation lies behind the last msgid; the very end of the file
  // is then the last translation's NUL, which a test below cuts off.
  for (const auto& [id, text] : entries) {
    texts.push_back(
        {static_cast<uint32_t>(text.size()), strings + static_cast<uint32_t>(pool.size())});
    pool += text + '\0';
  }
  for (auto [length, offset] : ids) word(length), word(offset);
  for (auto [length, offset] : texts) word(length), word(offset);
  return out + pool;
}

// A text as the dump writes it in JSON.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
}  // namespace

// An empty result means that the texts stay as written in the program. With LANG=de_DE and
// LANGUAGE=fr:en_GB:ja, fr has no catalogue and is passed over, en_GB counts as en, and ja is not
// reached.
TEST(LanguageChoice, TheEnvironmentIsReadAsGettextReadsItWhetherOrNotTheLocaleIsInstalled) {
  // clang-format off
  const struct { std::map<std::string, std::string> env; const char* want; const char* why; } cases[] = {
    {{},                                                   "",   "nothing set is the C locale"},
    {{{"LANG", "en_US.UTF-8"}},                            "en", "LANG alone, not generated here"},
    {{{"LANG", "ja_JP.UTF-8"}},                            "ja", "a Japanese locale"},
    {{{"LANG", "C.UTF-8"}},                                "",   "C.UTF-8 has no language"},
    {{{"LANG", "POSIX"}},                                  "",   "POSIX"},
    {{{"LANG", "de_DE.UTF-8"}},                            "",   "a language without a catalogue stays as written"},
    {{{"LANG", "en_GB"}, {"LC_MESSAGES", "ja_JP"}},        "ja", "LC_MESSAGES before LANG"},
    {{{"LC_MESSAGES", "ja_JP"}, {"LC_ALL", "en_US"}},      "en", "LC_ALL before LC_MESSAGES"},
    {{{"LC_ALL", ""}, {"LANG", "en_US"}},                  "en", "an empty variable counts as unset"},
    {{{"LANG", "ja_JP"}, {"LANGUAGE", "en"}},              "en", "LANGUAGE before the locale"},
    {{{"LANG", "de_DE"}, {"LANGUAGE", "fr:en_GB:ja"}},     "en", "LANGUAGE's first language we have"},
    {{{"LANG", "en_US"}, {"LANGUAGE", "fr"}},              "",   "LANGUAGE replaces the locale's language"},
    {{{"LANG", "de_DE"}, {"LANGUAGE", "fr:C:en"}},         "",   "C in the list stops the search"},
    {{{"LANG", "C"}, {"LANGUAGE", "en"}},                  "",   "LANGUAGE is passed over under C"},
    {{{"LANGUAGE", "en"}},                                 "",   "and under no locale at all"},
    {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}},            "en", "but not under C.UTF-8"},
    {{{"LANG", "en@euro"}, {"LANGUAGE", ":"}},             "",   "an empty list has no language"},
    {{{"LANG", "ja"}},                                     "ja", "a bare language"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Env = c.env;
    EXPECT_EQ(LanguageFromEnvironment(Lookup), c.want) << c.why;
    // The setting "auto" must add nothing of its own to what the environment says.
    EXPECT_EQ(ChooseLanguage("auto", Lookup), c.want) << c.why;
  }
}

// The words are matched by case: "EN" is no setting, so it falls back to the environment, and
// under C that gives no language.
TEST(LanguageChoice, ASettingOfEnOrJaWinsOverTheEnvironmentAndAnyOtherWordIsAuto) {
  // clang-format off
  const struct { const char* setting; const char* lang; const char* want; } cases[] = {
    {"en", "ja_JP.UTF-8", "en"}, {"ja", "en_US.UTF-8", "ja"}, {"en", "C", "en"},
    {"ja", "C", "ja"},           {"auto", "en_US.UTF-8", "en"}, {"", "ja_JP", "ja"},
    {"fr", "en_US", "en"},       {"EN", "C", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    Env = {{"LANG", c.lang}};
    EXPECT_EQ(ChooseLanguage(c.setting, Lookup), c.want) << c.setting << " under " << c.lang;
  }
}

TEST(Language, EveryMarkedTextIsTranslatedInEnglishAndExactlyAsWrittenInJapanese) {
  std::vector<std::string> texts = TemplateTexts();
  // Guards the loops below, which would pass without checking anything if the template were not
  // read.
  ASSERT_GE(texts.size(), 8u) << "the template lists the boxes' texts";
  SetLanguage("en");
  ASSERT_EQ(LanguageNow(), "en");
  EXPECT_EQ(Tr(SpeedPrompt.c_str()), SpeedPromptEn);
  // The boxes' texts are Japanese (and two English titles) and stay exactly so in Japanese; the
  // menus' screens' texts are written in English and have their Japanese in the catalogue.
  auto english = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // The two titles are plain ASCII but belong to the boxes, so they have to be named here to be
  // expected unchanged in Japanese.
  auto boxes = [&](const std::string& t) { return !english(t) || t == "Speed" || t == "Shooting"; };
  for (const std::string& t : texts) {
    if (!english(t)) { EXPECT_NE(Tr(t.c_str()), t) << "no English for: " << t; }
    if (english(t)) { EXPECT_EQ(Tr(t.c_str()), t) << "English written over: " << t; }
  }
  // Japanese must come out the same whether it is set outright or found through LANG.
  for (const char* setting : {"ja", "auto"}) {
    ScopedEnv lang("LANG", "ja_JP.UTF-8");
    SetLanguage(setting);
    EXPECT_EQ(LanguageNow(), "ja") << setting;
    for (const std::string& t : texts) {
      if (boxes(t)) { EXPECT_EQ(Tr(t.c_str()), t) << setting; }
      if (!boxes(t)) { EXPECT_NE(Tr(t.c_str()), t) << "no Japanese for: " << t; }
    }
  }
  SetLanguage("en");
  EXPECT_EQ(Tr(SpeedPrompt.c_str()), SpeedPromptEn) << "back to English after Japanese";
  // In a gettext catalogue the empty msgid holds the header, so a plain lookup of "" would return
  // that.
  EXPECT_EQ(std::string(Tr("")), "") << "the empty text is not the catalogue's header";
  EXPECT_EQ(std::string(Tr("a text of no catalogue")), "a text of no catalogue");
}

TEST(Language, AutoChosenAgainReadsThePlayersEnvironmentNotTheOneTheProgramSet) {
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  // LANGUAGE goes before LANG, so one set on the machine running the tests would decide the
  // result.
  ScopedEnv language("LANGUAGE", nullptr);
  // Choosing English first gives the program the chance to change its own environment; "auto"
  // afterwards must still find the Japanese LANG.
  SetLanguage("en");
  ASSERT_EQ(LanguageNow(), "en");
  SetLanguage("auto");
  EXPECT_EQ(LanguageNow(), "ja");
  EXPECT_EQ(Tr(SpeedPrompt.c_str()), SpeedPrompt);
  // The setting is reported as it was given, not as the language it led to.
  EXPECT_EQ(LanguageSetting(), "auto");
}

// Places count from 1, and one without a value stays as it is: {3} with two values. Inserted text
// is not searched again, so {1} filled with "{2}" gives "{2}" and not "no".
TEST(Language, ValuesGoIntoTheirPlacesOnceWhateverTheyHold) {
  // clang-format off
  const struct { const char* text; std::vector<std::string> values; const char* want; } cases[] = {
    {"ハイスコア{1}位。{2}",  {" 1", " 12340"}, "ハイスコア 1位。 12340"},
    {"{2} then {1}",         {"a", "b"},       "b then a"},
    {"{1}{1}",               {"x"},            "xx"},
    {"{1} and {3}",          {"v", "w"},       "v and {3}"},
    {"{1}",                  {"{2}", "no"},    "{2}"},
    {"{",                    {"x"},            "{"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text, c.values), c.want) << c.text;
  SetLanguage("en");
  // The text is looked up with its places still in it and filled afterwards; once filled it would
  // match no msgid.
  EXPECT_EQ(TrFill("ハイスコア{1}位。{2}\r\n\r\n３文字以内で名前をいれて下さい。", {" 2", " 50"}),
            "High score: place 2, 50 points.\r\n\r\nEnter your name (3 characters at most).");
}

TEST(Language, TheInputBoxKeepsTheOriginalForTheRulesAndShowsTheTranslation) {
  SetHeadless(true);
  SetLanguage("en");
  // Given one prompt, the box finds the translation itself and keeps both texts.
  InputBoxOpen(SpeedPrompt, "Speed", "10", nullptr);
  EXPECT_EQ(InputBoxPrompt(), SpeedPrompt);
  EXPECT_EQ(InputBoxShownPrompt(), SpeedPromptEn);
  // A prompt with its values already filled in is in no catalogue, so the caller hands over the
  // original and the shown text as a pair. The title is still translated by the box.
  InputBoxOpen({"ハイスコア 1位。", "place 1"}, "ハイスコア！", "***", nullptr);
  EXPECT_EQ(InputBoxPrompt(), "ハイスコア 1位。");
  EXPECT_EQ(InputBoxShownPrompt(), "place 1");
  EXPECT_EQ(InputBoxTitle(), "ハイスコア！");
  EXPECT_EQ(InputBoxShownTitle(), "High score!");
  // The open box is shared state, so it is closed for the tests that follow.
  InputBoxCancel();
}

TEST(LanguageSetting, TheWindowSectionTakesAutoEnOrJaAndNamesAnythingElse) {
  // clang-format off
  const struct { const char* line; const char* want; bool complaint; } cases[] = {
    {"language = en", "en", false}, {"language = ja", "ja", false}, {"language=auto", "auto", false},
    {"language = fr", "auto", true}, {"language = EN", "auto", true}, {"language =", "auto", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    ParseSettings(std::string("[window]\n") + c.line + "\n", s, complaints);
    EXPECT_EQ(s.language, c.want) << c.line;
    // A refused word leaves the default, "auto", and adds exactly one complaint, which lists the
    // words allowed. Case counts here too: "EN" is refused.
    EXPECT_EQ(complaints.size(), c.complaint ? 1u : 0u) << c.line;
    if (c.complaint) {
      EXPECT_NE(complaints[0].find("auto, en, ja"), std::string::npos) << complaints[0];
    }
  }
  Settings s = DefaultSettings();
  s.language = "ja";
  Settings back = DefaultSettings();
  std::vector<std::string> complaints;
  // The written text must parse back without a complaint, so the writer and the reader have to
  // agree on the name and its section.
  ParseSettings(SettingsText(s), back, complaints);
  EXPECT_EQ(back.language, "ja") << "written and read back";
  EXPECT_TRUE(complaints.empty());
  EXPECT_EQ(SettingsDiffer(DefaultSettings(), s), std::vector<std::string>{"window.language"});
}

// The program itself, headless: the boxes it shows in each environment.
TEST(LanguageBoxes, TheSpeedAndNameBoxesFollowTheEnvironmentAndTheRulesSeeTheOriginal) {
  // The script below sets Score to 20000, which the box is expected to show as 200000.
  const std::string nameOriginal =
      "ハイスコア 1位。 200000\r\n\r\n３文字以内で名前をいれて下さい。";
  const std::string nameEn =
      "High score: place 1, 200000 points.\r\n\r\nEnter your name (3 characters at most).";
  // clang-format off
  const struct { const char* lang; const char* language; bool english; } cases[] = {
    {"en_US.UTF-8", nullptr, true},  {nullptr, nullptr, false},       {"C.UTF-8", nullptr, false},
    {"ja_JP.UTF-8", nullptr, false}, {"C", "en", false},              {"de_DE.UTF-8", "fr:en", true},
  };
  // clang-format on
  std::string dir = MakeProgramFolder();
  for (const auto& c : cases) {
    // LC_ALL and LC_MESSAGES go before LANG and are unset, so that only the two variables of the
    // case decide in the program started below.
    ScopedEnv lang("LANG", c.lang), language("LANGUAGE", c.language), all("LC_ALL", nullptr),
        messages("LC_MESSAGES", nullptr);
    std::string why = std::string("LANG=") + (c.lang ? c.lang : "(unset)") +
                      " LANGUAGE=" + (c.language ? c.language : "(unset)");
    std::string speed = dir + "/speed.json", name = dir + "/name.json", err;
    EXPECT_EQ(
        RunScript(dir, "press F5\nexpect dialog.title Speed\n", nullptr, &err, "--dump " + speed),
        0)
        << why << err;
    std::string dump = Slurp(speed);
    // The original prompt is expected in every environment; only shownPrompt follows the language.
    EXPECT_NE(dump.find("\"prompt\":" + JsonText(SpeedPrompt)), std::string::npos) << why;
    EXPECT_NE(dump.find("\"shownPrompt\":" + JsonText(c.english ? SpeedPromptEn : SpeedPrompt)),
              std::string::npos)
        << why << "\n"
        << dump.substr(dump.find("\"dialog\""), 400);
    // The rounds share one folder. A table left by an earlier run could change the place, and the
    // prompt expected is for place 1.
    std::filesystem::remove(dir + "/Shoot.Dat");
    // The script ends a game with Esc, checks the result screen and opens the name box with Space.
    // It expects the Japanese title in every case, since scripts see the original and not the
    // translation.
    EXPECT_EQ(
        RunScript(dir,
                  "press Space\nticks 31\nset Score 20000\nset Secret 0\ndown Esc\nticks 1\n"
                  "up Esc\nexpect screen result\npress Space\nexpect dialog.title ハイスコア！\n",
                  nullptr, &err, "--dump " + name),
        0)
        << why << err;
    dump = Slurp(name);
    EXPECT_NE(dump.find("\"prompt\":" + JsonText(nameOriginal)), std::string::npos) << why;
    EXPECT_NE(dump.find("\"shownTitle\":" + JsonText(c.english ? "High score!" : "ハイスコア！")),
              std::string::npos)
        << why;
    EXPECT_NE(dump.find("\"shownPrompt\":" + JsonText(c.english ? nameEn : nameOriginal)),
              std::string::npos)
        << why << "\n"
        << dump.substr(dump.find("\"dialog\""), 400);
  }
}

TEST(LanguageBoxes, TheUnreadableFileBoxSpeaksTheEnvironmentsLanguage) {
  std::string dir = MakeProgramFolder();
  for (const char* lang : {"en_US.UTF-8", "ja_JP.UTF-8", "C"}) {
    ScopedEnv l("LANG", lang), language("LANGUAGE", nullptr), all("LC_ALL", nullptr);
    // The content is no table the program can read, so the start ends in the error box and its own
    // exit status. Under C the box stays Japanese, as written.
    Spit(dir + "/Shoot.Dat", "not a score file");
    std::string err;
    EXPECT_EQ(RunScript(dir, "close\n", nullptr, &err), ExitScoreUnreadable) << lang << err;
    const char* want = std::string(lang) == "en_US.UTF-8"
                           ? "Error: Error: the high-score file cannot be opened.\n"
                           : "エラー: エラーです。ファイルが開けません\n";
    // Only the start of the output is compared, so more may follow it. The box appears there as
    // its title, a colon and its text, both translated.
    EXPECT_EQ(err.rfind(want, 0), 0u) << lang << ": " << err;
  }
}

TEST(Catalogue, TheProgramReadsTheBuiltCataloguesAsGettextDoes) {
  std::vector<std::string> texts = TemplateTexts();
  Catalogue own;
  ASSERT_TRUE(
      ReadCatalogue(std::string(T5_BINARY_DIR) + "/locale/en/LC_MESSAGES/type5806.mo", own));
  // First through gettext: each text must equal what the program's own reader found in the same
  // file, or the msgid itself where the reader has no entry.
  TranslateThroughGettext(true);
  SetLanguage("en");
  for (const std::string& t : texts) {
    auto it = own.find(t);
    EXPECT_EQ(it == own.end() ? t : it->second, Tr(t.c_str())) << t;
  }
  // Without gettext the program's own reading gives the same texts, and Japanese stays as written
  // where the Japanese catalogue has no text of its own (the boxes').
  TranslateThroughGettext(false);
  EXPECT_EQ(Tr(SpeedPrompt.c_str()), SpeedPromptEn);
  Catalogue ja;
  ASSERT_TRUE(ReadCatalogue(std::string(T5_BINARY_DIR) + "/locale/ja/LC_MESSAGES/type5806.mo", ja));
  // Makes sure that the fallback is really used in the loop below: this text has no Japanese entry
  // and must come back as written.
  EXPECT_EQ(ja.count(SpeedPrompt), 0u);
  SetLanguage("ja");
  for (const std::string& t : texts) {
    auto it = ja.find(t);
    EXPECT_EQ(Tr(t.c_str()), it == ja.end() ? t : it->second) << t;
  }
  // The switch is global, so gettext is turned on again for later tests.
  TranslateThroughGettext(true);
}

TEST(Catalogue, EitherByteOrderIsReadAndAnythingButAWholeCatalogueIsRefused) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"エラー", "Error"},
      {"untranslated", ""},
      {std::string("one\0many", 8), std::string("One\0Many", 8)},
  };
  for (bool big : {false, true}) {
    Catalogue c;
    ASSERT_TRUE(ParseCatalogue(MakeCatalogue(entries, big), c)) << big;
    // The header and the entry without a translation are dropped. A plural entry keeps only what
    // comes before the first NUL on both sides: "one" and "One".
    EXPECT_EQ(c, (Catalogue{{"エラー", "Error"}, {"one", "One"}})) << big;
  }
  std::string good = MakeCatalogue(entries, false);
  // Overwrites bytes in place and keeps the size, so each case spoils one field only. In the
  // header, 0 is the magic, 4 the revision, 8 the count and 16 the offset of the translations'
  // table; 28 + 8 + 4 is the offset of the second msgid. The bytes 00 00 02 00 read as 0x00020000,
  // major revision 2.
  auto with = [&](size_t at, std::string bytes) {
    return good.substr(0, at) + bytes + good.substr(at + bytes.size());
  };
  // clang-format off
  const struct { std::string bytes; const char* why; } cases[] = {
    {"",                                   "empty"},
    {good.substr(0, 19),                   "the header cut short"},
    {with(0, std::string("\x95\x04\x12\xdf", 4)), "not the magic"},
    {with(4, std::string("\0\0\2\0", 4)),   "revision 2"},
    {with(8, std::string("\xff\xff\0\0", 4)), "more entries than the file holds"},
    {with(16, std::string("\xff\xff\xff\0", 4)), "the translations' table past the end"},
    {good.substr(0, good.size() - 1),     "the last string's NUL cut off"},
    {with(28 + 8 + 4, std::string("\xf0\xff\xff\xff", 4)), "a string's offset past the end"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Starts with an entry of its own, which shows whether a refused file cleared the catalogue or
    // added to it before the fault was found.
    Catalogue out{{"kept", "as it was"}};
    EXPECT_FALSE(ParseCatalogue(c.bytes, out)) << c.why;
    EXPECT_EQ(out.size(), 1u) << c.why << ": a refused file leaves the catalogue";
  }
}
