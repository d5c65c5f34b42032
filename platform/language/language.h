// The boxes' and the menus' texts in the player's language, through gettext's catalogues
// (po/*.po, built as LOCALEDIR/LANG/LC_MESSAGES/type5806.mo). A text's msgid is the text as the
// program shows it with no catalogue: the boxes' own Japanese, so that C, POSIX and Japanese
// show them exactly as written. Called from the window's thread only.
#pragma once
#include <string>
#include <vector>
#include "platform/language/choice.h"  // LanguageWords

// The text in the language in use; msgid itself when the catalogue has no translation for it.
const char* Tr(const char* msgid);
// Marks a text for the catalogue that is translated later, where it is shown (the boxes).
constexpr const char* N_(const char* msgid) { return msgid; }
// msgid through Tr, with values put in for "{1}", "{2}", ... in that order.
std::string TrFill(const char* msgid, const std::vector<std::string>& values);
// The same without the catalogue: the text as the rules know it.
std::string Fill(const std::string& text, const std::vector<std::string>& values);

// "en" or "ja" takes that language, anything else ("auto") the environment's: LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG as gettext reads them, whether or not that locale is installed.
// Takes effect at once; until it is first called, the texts are chosen as under "auto".
void SetLanguage(const std::string& setting);
const std::string& LanguageSetting();  // as last set, "auto" before
// The language the texts are in: "en", "ja", or "" for the texts as written.
const std::string& LanguageNow();
