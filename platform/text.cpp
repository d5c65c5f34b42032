// The display font: chosen through fontconfig, drawn through SDL2_ttf at any size, and a
// cache of rendered strings, so a status line that redraws every tick is rasterized once.
#include "platform/text.h"
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

namespace {
constexpr int Dpi = 96;
constexpr int MinPt = 1, MaxPt = 400;  // a size outside this would only waste memory
// Enough for every text of a screen many times over; a few hundred kilobytes at most.
constexpr size_t CacheEntries = 384;
constexpr size_t CacheBytes = 256 * 1024;
constexpr FcChar32 TimesSign = 0x00D7;  // the status line's "×"

struct FontFile {
  std::string path;
  int index = 0;
};

// The coverage (0-255) of one rendered line, independent of its colour.
struct Coverage {
  int w = 0, h = 0;
  std::vector<uint8_t> alpha;
};

struct CacheEntry {
  std::string key;
  Coverage cov;
};

bool Ready = false;
FontFile Chosen;
// A face per size, the most recently used first. One face set to each size in turn loses its
// glyph cache at every switch, and the combo display alone uses ten sizes: that made a tick
// cost ten times its frame copy. A face holds about 400 KB, so the oldest beyond this closes.
constexpr size_t MaxFaces = 16;
struct SizedFace {
  int sizePt;
  TTF_Font* font;
};
// A plain array, so that nothing of it is freed behind an open face at exit.
SizedFace Faces[MaxFaces];
size_t FaceCount = 0;
std::list<CacheEntry> Lru;       // most recent first
std::unordered_map<std::string, std::list<CacheEntry>::iterator> Index;
size_t Bytes = 0;  // coverage held by the cache
uint64_t Rasterized = 0;

bool HasFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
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
  if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangDifferentLang) return false;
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

TTF_Font* Font(int sizePt) {
  for (size_t i = 0; i < FaceCount; ++i) {
    if (Faces[i].sizePt != sizePt) continue;
    std::rotate(Faces, Faces + i, Faces + i + 1);
    return Faces[0].font;
  }
  TTF_Font* f = TTF_OpenFontIndexDPI(Chosen.path.c_str(), sizePt, Chosen.index, Dpi, Dpi);
  if (!f) return nullptr;
  // Spelt out so that no default of either backend can change the glyphs.
  TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
  TTF_SetFontKerning(f, 1);
  if (FaceCount == MaxFaces) TTF_CloseFont(Faces[--FaceCount].font);
  std::copy_backward(Faces, Faces + FaceCount, Faces + FaceCount + 1);
  Faces[0] = {sizePt, f};
  ++FaceCount;
  return f;
}

Coverage Rasterize(TTF_Font* font, const std::string& line) {
  Coverage c;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
  ++Rasterized;
  if (!s) return c;
  c.w = s->w;
  c.h = s->h;
  c.alpha.resize(static_cast<size_t>(c.w) * c.h);
  SDL_LockSurface(s);
  // Locals: a byte store may alias anything, so fields read in the loop would be re-read for
  // every pixel and the loop could not be vectorized.
  const uint32_t mask = s->format->Amask;
  const int shift = s->format->Ashift, w = c.w;
  for (int y = 0; y < c.h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    uint8_t* out = c.alpha.data() + static_cast<size_t>(y) * w;
    if (mask == 0xFF000000u) {  // SDL_ttf's ARGB8888: a fixed shift
      for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(row[x] >> 24);
      continue;
    }
    for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((row[x] & mask) >> shift);
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return c;
}

const Coverage& Cached(TTF_Font* font, int sizePt, const std::string& line) {
  std::string key = std::to_string(sizePt) + '\n' + line;
  auto it = Index.find(key);
  if (it != Index.end()) {
    Lru.splice(Lru.begin(), Lru, it->second);
    return it->second->cov;
  }
  Lru.push_front({key, Rasterize(font, line)});
  Index[key] = Lru.begin();
  Bytes += Lru.front().cov.alpha.size();
  while (Lru.size() > 1 && (Lru.size() > CacheEntries || Bytes > CacheBytes)) {
    Bytes -= Lru.back().cov.alpha.size();
    Index.erase(Lru.back().key);
    Lru.pop_back();
  }
  return Lru.front().cov;
}

// (over * a + under * (255 - a) + 127) / 255 in each channel, red and blue side by side in
// 16-bit lanes; (t + (t >> 8) + 1) >> 8 is that division by 255, exact for every t here.
uint32_t Mix(uint32_t over, uint32_t under, unsigned a) {
  uint32_t rb = (over & 0xFF00FF) * a + (under & 0xFF00FF) * (255 - a) + 0x7F007F;
  uint32_t g = ((over >> 8) & 255) * a + ((under >> 8) & 255) * (255 - a) + 127;
  rb = ((rb + ((rb >> 8) & 0xFF00FF) + 0x10001) >> 8) & 0xFF00FF;
  g = (g + (g >> 8) + 1) >> 8;
  return rb | (g << 8);
}

void Blend(Surface& dst, const Coverage& c, int x, int y, uint32_t colour) {
  int x0 = std::max(0, -x), y0 = std::max(0, -y);
  int x1 = std::min(c.w, dst.width - x), y1 = std::min(c.h, dst.height - y);
  for (int cy = y0; cy < y1; ++cy) {
    // Indexed from the row's start: x may be negative, and a pointer before the buffer is not allowed.
    uint32_t* row = dst.px.data() + static_cast<size_t>(y + cy) * dst.width;
    const uint8_t* a = &c.alpha[static_cast<size_t>(cy) * c.w];
    // Most of a line's box is bare: it goes eight pixels at a time, bare ones passed over.
    for (int cx = x0; cx < x1;) {
      uint64_t eight = 1;
      if (cx + 8 <= x1) std::memcpy(&eight, a + cx, 8);
      if (eight == 0) {
        cx += 8;
        continue;
      }
      for (int end = std::min(cx + 8, x1); cx < end; ++cx) {
        unsigned cover = a[cx];
        if (cover == 0) continue;
        uint32_t& p = row[x + cx];
        if (cover == 255) { p = colour & 0xFFFFFF; continue; }
        p = Mix(colour, p, cover);
      }
    }
  }
}

std::vector<std::string> Lines(const std::string& utf8) {
  std::vector<std::string> lines(1);
  for (char ch : utf8) {
    if (ch == '\n') lines.emplace_back();
    else if (ch != '\r') lines.back() += ch;
  }
  return lines;
}
}  // namespace

bool TextInit(const std::string& family, std::string& error) {
  TextShutdown();
  if (TTF_Init() != 0) {
    error = std::string("cannot start the font renderer: ") + TTF_GetError();
    return false;
  }
  if (!Choose(family, Chosen)) {
    error = "no font for Japanese text with the sign \xC3\x97 (tried " + family +
            ", IPAPGothic and any Japanese font known to fontconfig)";
    TTF_Quit();
    return false;
  }
  Ready = true;
  if (!Font(12)) {
    error = "cannot open the font " + Chosen.path + ": " + TTF_GetError();
    TextShutdown();
    return false;
  }
  return true;
}

void TextShutdown() {
  if (!Ready) return;
  for (size_t i = 0; i < FaceCount; ++i) TTF_CloseFont(Faces[i].font);
  FaceCount = 0;
  Lru.clear();
  Index.clear();
  Bytes = 0;
  TTF_Quit();
  Ready = false;
}

int DrawText(Surface& dst, const std::string& utf8, int x, int y, int sizePt, uint32_t colour) {
  sizePt = std::clamp(sizePt, MinPt, MaxPt);
  TTF_Font* font = Ready ? Font(sizePt) : nullptr;
  if (!font) return 0;
  int skip = TTF_FontLineSkip(font);
  bool drawn = false;
  for (const std::string& line : Lines(utf8)) {
    if (!line.empty()) {
      Blend(dst, Cached(font, sizePt, line), x, y, colour);
      drawn = true;
    }
    y += skip;
  }
  if (drawn) ++dst.version;
  return skip;
}

void MeasureText(const std::string& utf8, int sizePt, int& w, int& h) {
  w = h = 0;
  sizePt = std::clamp(sizePt, MinPt, MaxPt);
  TTF_Font* font = Ready ? Font(sizePt) : nullptr;
  if (!font) return;
  std::vector<std::string> lines = Lines(utf8);
  for (const std::string& line : lines) {
    int lw = 0, lh = 0;
    if (!line.empty()) TTF_SizeUTF8(font, line.c_str(), &lw, &lh);
    w = std::max(w, lw);
  }
  h = static_cast<int>(lines.size() - 1) * TTF_FontLineSkip(font) + TTF_FontHeight(font);
}

int TextLineSkip(int sizePt) {
  TTF_Font* font = Ready ? Font(std::clamp(sizePt, MinPt, MaxPt)) : nullptr;
  return font ? TTF_FontLineSkip(font) : 0;
}

const std::string& TextFontFile() { return Chosen.path; }
uint64_t TextRasterizations() { return Rasterized; }
