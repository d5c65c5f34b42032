// The search for the display font through fontconfig, which may run ahead of start-up.
#include "platform/text/fontsearch.h"
#include <fontconfig/fontconfig.h>
#include <future>
#include "platform/text/text.h"

namespace {
constexpr FcChar32 TimesSign = 0x00D7;  // the status line's "×"

bool HasFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
      return true;
  return false;
}

// Japanese text and the "×" of the status line, and a file SDL_ttf can open.
bool Usable(FcPattern* font, FontFile& out) {
  FcCharSet* chars = nullptr;
  FcLangSet* langs = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
  if (!FcCharSetHasChar(chars, TimesSign)) return false;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return false;
  if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangDifferentLang)
    return false;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  out = {reinterpret_cast<const char*>(file), index};
  return true;
}

FcPattern* Query(const char* object, const std::string& value) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, object, reinterpret_cast<const FcChar8*>(value.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return p;
}

// fontconfig always answers with some font; only a font of that very family counts.
bool FindFamily(const std::string& family, FontFile& out) {
  FcPattern* p = Query(FC_FAMILY, family);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  bool ok = match && HasFamily(match, family) && Usable(match, out);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(p);
  return ok;
}

bool FindJapanese(FontFile& out) {
  FcPattern* p = Query(FC_LANG, "ja");
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
  bool ok = false;
  for (int i = 0; set && i < set->nfont && !ok; ++i) {
    FcPattern* font = FcFontRenderPrepare(nullptr, p, set->fonts[i]);
    if (!font) continue;
    ok = Usable(font, out);
    FcPatternDestroy(font);
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(p);
  return ok;
}

bool Choose(const std::string& family, FontFile& out) {
  if (FcInit() != FcTrue) return false;
  return FindFamily(family, out) || FindFamily("IPAPGothic", out) || FindJapanese(out);
}

struct Choice {
  bool found = false;
  FontFile file;
};

// fontconfig's start (reading its configuration and caches) is most of the search, and
// nothing else in the program uses fontconfig, so the search may run beside start-up.
std::string AheadFamily;
std::future<Choice> Ahead;

}  // namespace

void TextFindAhead(const std::string& family) {
  if (Ahead.valid()) return;
  AheadFamily = family;
  Ahead = std::async(std::launch::async, [family] {
    Choice c;
    c.found = Choose(family, c.file);
    return c;
  });
}

bool FindDisplayFont(const std::string& family, FontFile& out) {
  if (Ahead.valid()) {
    Choice c = Ahead.get();
    if (family == AheadFamily) {
      out = c.file;
      return c.found;
    }
  }
  return Choose(family, out);
}
