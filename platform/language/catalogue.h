// A compiled catalogue (.mo) read by the program itself, where gettext cannot be steered to it
// (no locale but C to read LANGUAGE under, a C library whose gettext ignores LANGUAGE).
#pragma once
#include <map>
#include <string>

using Catalogue = std::map<std::string, std::string>;  // msgid to its translation
// The translations of the .mo file's bytes, its header and untranslated texts left out. False
// for anything that is not a whole catalogue of either byte order.
bool ParseCatalogue(const std::string& bytes, Catalogue& out);
bool ReadCatalogue(const std::string& path, Catalogue& out);
