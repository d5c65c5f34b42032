// The choice of language from the setting and the environment.
#include "platform/language/choice.h"
#include <cstring>
#include <iterator>

namespace {
std::string Set(EnvironmentLookup env, const char* name) {
  const char* v = env(name);
  return v ? v : "";
}
}  // namespace

bool LanguageKnown(const std::string& language) {
  for (size_t i = 1; i < std::size(LanguageWords); ++i)
    if (language == LanguageWords[i]) return true;
  return false;
}

std::string LocaleLanguage(const std::string& locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

std::string LanguageFromEnvironment(EnvironmentLookup env) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (locale = Set(env, name); !locale.empty()) break;
  // gettext passes LANGUAGE over under the C locale (GNU's rule), so C and POSIX stay as written.
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  std::string list = Set(env, "LANGUAGE");
  if (list.empty()) return LanguageKnown(LocaleLanguage(locale)) ? LocaleLanguage(locale) : "";
  // The list replaces the locale's language: a text none of its languages has stays as written.
  for (size_t at = 0; at <= list.size();) {
    size_t end = std::min(list.find(':', at), list.size());
    std::string language = LocaleLanguage(list.substr(at, end - at));
    if (LanguageKnown(language)) return language;
    if (language == "C" || language == "POSIX") return "";
    at = end + 1;
  }
  return "";
}

std::string ChooseLanguage(const std::string& setting, EnvironmentLookup env) {
  return LanguageKnown(setting) ? setting : LanguageFromEnvironment(env);
}
