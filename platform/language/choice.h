// Which language a setting and the environment ask for, apart from gettext, for the tests.
#pragma once
#include <string>

// The words a setting may hold: "auto", then each language with a catalogue of ours.
inline constexpr const char* LanguageWords[] = {"auto", "en", "ja"};

// The languages with a catalogue of ours.
bool LanguageKnown(const std::string& language);
// A locale's language: "en_US.UTF-8" gives "en", "ja" gives "ja", "C.UTF-8" gives "C".
std::string LocaleLanguage(const std::string& locale);
// As gettext chooses a catalogue, for the languages we have: the first of LC_ALL, LC_MESSAGES
// and LANG that is set names the locale (C when none is); under C or POSIX nothing is
// translated; otherwise LANGUAGE, a list split on ":", when set, else the locale's own
// language. "" for the texts as written.
using EnvironmentLookup = const char* (*)(const char* name);
std::string LanguageFromEnvironment(EnvironmentLookup env);
// The setting's language, "en" or "ja", or the environment's for "auto" and anything else.
std::string ChooseLanguage(const std::string& setting, EnvironmentLookup env);
// Off, the catalogue is read by the program itself as where gettext cannot find it; chosen again.
void TranslateThroughGettext(bool on);
