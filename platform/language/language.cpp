// The texts through gettext. The catalogue is found beside the program (the build tree, a
// portable copy), under the installed locale folder, or in the build tree's for the tests.
// gettext picks its catalogue by LANGUAGE only where LC_MESSAGES is not the C locale, so the
// chosen language is handed to it through LANGUAGE over a locale that every glibc has (C.UTF-8),
// never through the player's own locale, which may not be installed. Where gettext still does
// not find the catalogue, the program reads the .mo file itself (catalogue.h).
#include "platform/language/language.h"
#include <libintl.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "platform/language/catalogue.h"
#include "platform/language/choice.h"
#include "platform/language/localedirs.h"
#include "platform/sys/sys.h"

namespace {
constexpr const char* Domain = "type5806";

std::string Setting = "auto";
std::string Chosen;    // "en", "ja", or "" for the texts as written
bool Decided = false;  // SetLanguage, or the first Tr, chose
bool Bound = false;    // gettext answers from the chosen language's catalogue
Catalogue Own;         // else the catalogue as read by the program, empty without one
bool Gettext = true;   // off: the program's own reading, for the tests

// The player's LANGUAGE from before the program set its own, so that "auto" chosen again later
// reads the player's environment, not the program's.
bool LanguageSet = false;
bool PlayerHadLanguage = false;
std::string PlayerLanguage;

const char* Environment(const char* name) {
  if (!LanguageSet || std::strcmp(name, "LANGUAGE") != 0) return std::getenv(name);
  return PlayerHadLanguage ? PlayerLanguage.c_str() : nullptr;
}

void SetLanguageVariable(const std::string& language) {
  if (!LanguageSet) {
    const char* was = std::getenv("LANGUAGE");
    PlayerHadLanguage = was != nullptr;
    PlayerLanguage = was ? was : "";
    LanguageSet = true;
  }
  setenv("LANGUAGE", language.c_str(), 1);
}

std::string CatalogueFolder(const std::string& language) {
  std::string program = ExecutableFolder();
  for (const std::string& folder :
       {program + "/locale", program + "/" + LocaleFromProgram, std::string(InstalledLocaleFolder),
        std::string(BuildLocaleFolder)})
    if (FileExists(folder + "/" + language + "/LC_MESSAGES/" + Domain + ".mo")) return folder;
  return "";
}

bool MessagesOutsideC() {
  for (const char* name : {"C.UTF-8", "C.utf8", ""}) {
    const char* now = std::setlocale(LC_MESSAGES, name);
    if (now && std::strcmp(now, "C") != 0 && std::strcmp(now, "POSIX") != 0) return true;
  }
  return false;
}

bool BindGettext(const std::string& language, const std::string& folder) {
  if (!Gettext || !MessagesOutsideC()) return false;
  SetLanguageVariable(language);
  bindtextdomain(Domain, folder.c_str());
  bind_textdomain_codeset(Domain, "UTF-8");
  textdomain(Domain);
  // The empty msgid answers with the catalogue's header once the catalogue is found.
  return *dgettext(Domain, "") != '\0';
}

void Bind(const std::string& language) {
  Bound = false;
  Own.clear();
  if (language.empty()) return;
  std::string folder = CatalogueFolder(language);
  if (folder.empty()) return;
  Bound = BindGettext(language, folder);
  if (!Bound) ReadCatalogue(folder + "/" + language + "/LC_MESSAGES/" + Domain + ".mo", Own);
}

void Decide() {
  if (Decided) return;
  Decided = true;
  Chosen = ChooseLanguage(Setting, Environment);
  Bind(Chosen);
}

// One pass, so that a value holding "{2}" is left as it is.
std::string FillIn(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t n = i + 2 < text.size() && text[i] == '{' && text[i + 2] == '}' ? text[i + 1] - '1' : 9;
    if (n < values.size()) {
      out += values[n];
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

const char* Tr(const char* msgid) {
  Decide();
  if (!*msgid) return msgid;
  if (Bound) return dgettext(Domain, msgid);
  auto it = Own.find(msgid);
  return it == Own.end() ? msgid : it->second.c_str();
}

std::string TrFill(const char* msgid, const std::vector<std::string>& values) {
  return FillIn(Tr(msgid), values);
}

std::string Fill(const std::string& text, const std::vector<std::string>& values) {
  return FillIn(text, values);
}

void SetLanguage(const std::string& setting) {
  if (Decided && setting == Setting) return;
  Setting = setting;
  Decided = false;
  Decide();
}

const std::string& LanguageSetting() { return Setting; }

void TranslateThroughGettext(bool on) {
  Gettext = on;
  Decided = false;
  Decide();
}

const std::string& LanguageNow() {
  Decide();
  return Chosen;
}
