// The display font's faces drawn through SDL2_ttf at any size, and a cache of rendered strings,
// so a status line that redraws every tick is rasterized once.
#include "platform/text/text.h"
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "platform/text/blend.h"
#include "platform/text/fontsearch.h"
#include "platform/text/textprobe.h"

namespace {
constexpr int Dpi = 96;
constexpr int MinPt = 1, MaxPt = 400;  // a size outside this would only waste memory
// Enough for every text of a screen many times over; a few hundred kilobytes at most.
constexpr size_t CacheEntries = 384;
constexpr size_t CacheBytes = 256 * 1024;
// The coverage (0-255) of one rendered line, independent of its colour.
struct Coverage {
  int w = 0, h = 0;
  std::vector<uint8_t> alpha;
};

struct CacheEntry {
  int sizePt;
  std::string line;
  Coverage cov;
};

// Looked up by size and a view of the line, so that a hit builds no key.
struct CacheKey {
  int sizePt;
  std::string_view line;
  bool operator==(const CacheKey&) const = default;
};
struct KeyHash {
  size_t operator()(const CacheKey& k) const {
    return std::hash<std::string_view>{}(k.line) * 31 + static_cast<size_t>(k.sizePt);
  }
};

// A line of the simple characters (printable ASCII and the "×") is laid out from glyphs
// rasterized one by one, so that a number new every tick costs no rasterization and no
// allocation. Each glyph keeps SDL_ttf's picture of it alone and its metrics; each pair of
// neighbours is checked once against SDL_ttf's own picture of the pair, and a line with a
// pair that lays out otherwise (kerning, a ligature, a fractional advance) is rasterized
// whole as before. Sizes above the limit would only hold big glyphs for no gain.
constexpr int GlyphChars = 96;  // ' ' to '~', then the "×"
constexpr int GlyphMaxPt = 72;
constexpr int GlyphLineMax = 64;
// A size whose lines keep changing (a score, a combo) is laid out from glyphs after this many
// lines rasterized whole; the menus' few fixed lines never pay for glyphs and pair checks.
constexpr int GlyphsAfterMisses = 6;

struct Glyph {
  enum : uint8_t { Unknown, Ready, Unusable } state = Unknown;
  int left = 0, top = 0, right = 0, bottom = 0, advance = 0;  // SDL_ttf's metrics, in pixels
  int originX = 0, originY = 0;  // where its picture alone put the pen's start and the top line
  Coverage cov;
  int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;  // the covered part of cov
};

struct Glyphs {
  int ascent = 0, height = 0;
  Glyph glyph[GlyphChars];
  enum : uint8_t { Untried, Same, Differs };
  uint8_t pair[GlyphChars][GlyphChars] = {};
};

bool Ready = false;
FontFile Chosen;
// The chosen file mapped once: a face read through a file makes some 400 seeks and reads to
// open, and every size is a face of its own.
const void* Mapped = nullptr;
size_t MappedBytes = 0;

void MapChosen() {
  int fd = ::open(Chosen.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT32_MAX) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      Mapped = p;
      MappedBytes = static_cast<size_t>(st.st_size);
    }
  }
  if (fd >= 0) ::close(fd);
}

void Unmap() {
  if (Mapped) ::munmap(const_cast<void*>(Mapped), MappedBytes);
  Mapped = nullptr;
  MappedBytes = 0;
}

TTF_Font* OpenFace(int sizePt) {
  if (!Mapped) return TTF_OpenFontIndexDPI(Chosen.path.c_str(), sizePt, Chosen.index, Dpi, Dpi);
  SDL_RWops* rw = SDL_RWFromConstMem(Mapped, static_cast<int>(MappedBytes));
  return rw ? TTF_OpenFontIndexDPIRW(rw, 1, sizePt, Chosen.index, Dpi, Dpi) : nullptr;
}
// Each size keeps its metrics and its glyphs, the most recently used size first. Each size
// needs a face of its own (one face set to each size in turn loses its glyph cache at every
// switch, and the combo display alone uses ten sizes), but a face holds some 300 KB (the
// font's character map copied, SDL_ttf's glyph cache), and once a size's lines are cached or
// laid out from glyphs its face is not used: only the two most recently used stay open, and a
// size opens its face again, in some 70 us, when it must rasterize or measure (the combo
// display's random sizes do, now and then, until their glyphs and pairs are all known).
constexpr size_t MaxSizes = 16;
constexpr size_t MaxOpenFaces = 2;
struct SizedFace {
  int sizePt;
  TTF_Font* font;  // nullptr while its face is closed
  Glyphs* glyphs;  // made on the first line laid out from glyphs at this size
  int misses;      // lines rasterized whole at this size
  int lineSkip;    // the face's, taken when it first opened
  uint64_t used;   // when its face was last used, in face uses
};
// A plain array, so that nothing of it is freed behind an open face at exit.
SizedFace Faces[MaxSizes];
size_t FaceCount = 0;
uint64_t FaceUses = 0, FaceOpenings = 0;
std::list<CacheEntry> Lru;  // most recent first
std::unordered_map<CacheKey, std::list<CacheEntry>::iterator, KeyHash> Index;
size_t Bytes = 0;  // coverage held by the cache
uint64_t Rasterized = 0;
GlyphUse UseGlyphs = GlyphUse::ForChangingText;
// A line laid out from glyphs whose ink overlaps, and a line with its "\r"s dropped: kept,
// so that their storage is reused.
Coverage Laid;
std::string Stripped;

void CloseFont(SizedFace& f) {
  if (f.font) TTF_CloseFont(f.font);
  f.font = nullptr;
}

void CloseFace(SizedFace& f) {
  CloseFont(f);
  delete f.glyphs;
  f = {0, nullptr, nullptr, 0, 0, 0};
}

TTF_Font* OpenSized(int sizePt) {
  TTF_Font* f = OpenFace(sizePt);
  if (!f) return nullptr;
  ++FaceOpenings;
  // Spelt out so that no default of either backend can change the glyphs.
  TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
  TTF_SetFontKerning(f, 1);
  return f;
}

// Closes the least recently used face beyond the few kept open.
void KeepFewFacesOpen() {
  size_t open = 0;
  SizedFace* oldest = nullptr;
  for (size_t i = 0; i < FaceCount; ++i) {
    if (!Faces[i].font) continue;
    ++open;
    if (!oldest || Faces[i].used < oldest->used) oldest = &Faces[i];
  }
  if (open > MaxOpenFaces) CloseFont(*oldest);
}

// The size's face, opened again if it was closed.
TTF_Font* FaceOf(SizedFace& size) {
  size.used = ++FaceUses;
  if (size.font) return size.font;
  size.font = OpenSized(size.sizePt);
  if (size.font) KeepFewFacesOpen();
  return size.font;
}

// The size's record, made the first; nullptr when its face cannot be opened.
SizedFace* Sized(int sizePt) {
  for (size_t i = 0; i < FaceCount; ++i) {
    if (Faces[i].sizePt != sizePt) continue;
    std::rotate(Faces, Faces + i, Faces + i + 1);
    return &Faces[0];
  }
  TTF_Font* f = OpenSized(sizePt);
  if (!f) return nullptr;
  if (FaceCount == MaxSizes) CloseFace(Faces[--FaceCount]);
  std::copy_backward(Faces, Faces + FaceCount, Faces + FaceCount + 1);
  Faces[0] = {sizePt, f, nullptr, 0, TTF_FontLineSkip(f), ++FaceUses};
  ++FaceCount;
  KeepFewFacesOpen();
  return &Faces[0];
}

Coverage Rasterize(TTF_Font* font, const char* line) {
  Coverage c;
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, line, SDL_Color{255, 255, 255, 255});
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
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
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

const Coverage* Lookup(int sizePt, std::string_view line) {
  auto it = Index.find(CacheKey{sizePt, line});
  if (it == Index.end()) return nullptr;
  Lru.splice(Lru.begin(), Lru, it->second);
  return &it->second->cov;
}

const Coverage& Insert(TTF_Font* font, int sizePt, std::string_view line) {
  std::string text(line);
  Coverage cov = Rasterize(font, text.c_str());
  Lru.push_front({sizePt, std::move(text), std::move(cov)});
  Index[CacheKey{sizePt, Lru.front().line}] = Lru.begin();
  Bytes += Lru.front().cov.alpha.size();
  while (Lru.size() > 1 && (Lru.size() > CacheEntries || Bytes > CacheBytes)) {
    Bytes -= Lru.back().cov.alpha.size();
    Index.erase(CacheKey{Lru.back().sizePt, Lru.back().line});
    Lru.pop_back();
  }
  return Lru.front().cov;
}

// The glyph table's slot of a code point, or -1.
int GlyphSlot(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c - 0x20);
  return c == 0xD7 ? GlyphChars - 1 : -1;
}

// The slots of a line's characters; false when one is not a simple character or the line
// is too long to lay out here.
bool Slots(std::string_view line, int* slots, int& n) {
  n = 0;
  for (size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    char32_t c = b;
    if (b == 0xC3 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x97) {
      c = 0xD7;
      i += 2;
    } else {
      ++i;
    }
    int slot = GlyphSlot(c);
    if (slot < 0 || n == GlyphLineMax) return false;
    slots[n++] = slot;
  }
  return n > 0;
}

void EncodeSlot(int slot, std::string& out) {
  if (slot == GlyphChars - 1) out += "\xC3\x97";
  else out += static_cast<char>(0x20 + slot);
}

// Where SDL_ttf puts each glyph of a line: the line's box, and each glyph's picture alone at
// its pen position, shifted right past a glyph that starts left of the pen and down past one
// that rises above the ascent.
struct Placed {
  int w = 0, h = 0;
  int x[GlyphLineMax], y[GlyphLineMax];  // each glyph's picture's top-left corner in the box
};

void Place(const Glyphs& g, const int* slots, int n, Placed& out) {
  int pen = 0, minX = 0, maxX = 0, rise = 0, maxY = g.height;
  for (int i = 0; i < n; ++i) {
    const Glyph& gl = g.glyph[slots[i]];
    minX = std::min(minX, pen + gl.left);
    maxX = std::max(maxX, pen + gl.right);
    rise = std::max(rise, gl.top - g.ascent);
    maxY = std::max(maxY, g.ascent - gl.bottom);
    pen += gl.advance;
  }
  maxX = std::max(maxX, pen);
  out.w = maxX - minX;
  out.h = maxY + rise;
  pen = 0;
  for (int i = 0; i < n; ++i) {
    const Glyph& gl = g.glyph[slots[i]];
    out.x[i] = pen - minX - gl.originX;
    out.y[i] = rise - gl.originY;
    pen += gl.advance;
  }
}

// The line's picture as SDL_ttf would make it, from its glyphs alone: the coverages combined
// by OR, as SDL_ttf combines them.
void LayOut(const Glyphs& g, const int* slots, int n, Coverage& out) {
  Placed at;
  Place(g, slots, n, at);
  out.w = at.w;
  out.h = at.h;
  out.alpha.assign(static_cast<size_t>(out.w) * out.h, 0);
  for (int i = 0; i < n; ++i) {
    const Glyph& gl = g.glyph[slots[i]];
    const int ox = at.x[i], oy = at.y[i];
    for (int y = 0; y < gl.cov.h; ++y) {
      int ty = oy + y;
      if (ty < 0 || ty >= out.h) continue;
      const uint8_t* from = &gl.cov.alpha[static_cast<size_t>(y) * gl.cov.w];
      uint8_t* to = &out.alpha[static_cast<size_t>(ty) * out.w];
      for (int x = std::max(0, -ox); x < gl.cov.w && ox + x < out.w; ++x) to[ox + x] |= from[x];
    }
  }
}

bool LoadGlyph(TTF_Font* font, Glyphs& g, int slot) {
  Glyph& gl = g.glyph[slot];
  if (gl.state != Glyph::Unknown) return gl.state == Glyph::Ready;
  gl.state = Glyph::Unusable;
  char32_t c = slot == GlyphChars - 1 ? 0xD7 : static_cast<char32_t>(0x20 + slot);
  if (!TTF_GlyphIsProvided32(font, c)) return false;
  if (TTF_GlyphMetrics32(font, c, &gl.left, &gl.right, &gl.bottom, &gl.top, &gl.advance) != 0)
    return false;
  std::string text;
  EncodeSlot(slot, text);
  gl.cov = Rasterize(font, text.c_str());
  // As SDL_ttf places a line: shifted right past a glyph that starts left of the pen, and
  // down past one that rises above the ascent.
  gl.originX = std::max(0, -gl.left);
  gl.originY = std::max(0, gl.top - g.ascent);
  // Its picture alone must be what the metrics say, or nothing laid out from it can be trusted.
  gl.state = Glyph::Ready;
  Coverage alone;
  LayOut(g, &slot, 1, alone);
  if (alone.w != gl.cov.w || alone.h != gl.cov.h || alone.alpha != gl.cov.alpha)
    gl.state = Glyph::Unusable;
  gl.inkLeft = gl.cov.w;
  gl.inkTop = gl.cov.h;
  for (int y = 0; y < gl.cov.h; ++y)
    for (int x = 0; x < gl.cov.w; ++x) {
      if (!gl.cov.alpha[static_cast<size_t>(y) * gl.cov.w + x]) continue;
      gl.inkLeft = std::min(gl.inkLeft, x);
      gl.inkRight = std::max(gl.inkRight, x + 1);
      gl.inkTop = std::min(gl.inkTop, y);
      gl.inkBottom = std::max(gl.inkBottom, y + 1);
    }
  return gl.state == Glyph::Ready;
}

bool SameAsRasterized(TTF_Font* font, const Glyphs& g, const int* slots, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) EncodeSlot(slots[i], text);
  Coverage whole = Rasterize(font, text.c_str()), laid;
  LayOut(g, slots, n, laid);
  return whole.w == laid.w && whole.h == laid.h && whole.alpha == laid.alpha;
}

// Whether deciding if the line can be laid out from glyphs takes the face: a glyph or a pair
// of neighbours not yet checked, in the order GlyphLine checks them.
bool NeedsFace(const Glyphs* g, const int* slots, int n) {
  if (!g) return true;
  for (int i = 0; i < n; ++i) {
    if (g->glyph[slots[i]].state == Glyph::Unknown) return true;
    if (g->glyph[slots[i]].state == Glyph::Unusable) return false;
  }
  for (int i = 0; i + 1 < n; ++i) {
    uint8_t pair = g->pair[slots[i]][slots[i + 1]];
    if (pair != Glyphs::Same) return pair == Glyphs::Untried;
  }
  return false;
}

// The glyph slots of a line that can be laid out from glyphs, every glyph and every pair of
// neighbours checked; false when it must be rasterized whole.
bool GlyphLine(SizedFace& face, std::string_view line, int* slots, int& n) {
  if (face.sizePt > GlyphMaxPt) return false;
  if (!Slots(line, slots, n)) return false;
  TTF_Font* font = nullptr;
  if (NeedsFace(face.glyphs, slots, n) && !(font = FaceOf(face))) return false;
  if (!face.glyphs) {
    face.glyphs = new Glyphs;
    face.glyphs->ascent = TTF_FontAscent(font);
    face.glyphs->height = TTF_FontHeight(font);
  }
  Glyphs& g = *face.glyphs;
  for (int i = 0; i < n; ++i)
    if (!LoadGlyph(font, g, slots[i])) return false;
  for (int i = 0; i + 1 < n; ++i) {
    uint8_t& pair = g.pair[slots[i]][slots[i + 1]];
    if (pair == Glyphs::Untried)
      pair = SameAsRasterized(font, g, slots + i, 2) ? Glyphs::Same : Glyphs::Differs;
    if (pair == Glyphs::Differs) return false;
  }
  return true;
}

void Blend(Surface& dst, const Coverage& c, int x, int y, uint32_t colour) {
  BlendCoverage(dst, c.alpha.data(), c.w, c.w, c.h, x, y, colour);
}

// Where no two glyphs' ink shares a column, the line's coverage is each glyph's own: each is
// blended straight from its picture, only over its ink. Otherwise the coverages are first
// combined as SDL_ttf combines them.
void DrawGlyphLine(Surface& dst, const Glyphs& g, const int* slots, int n, int x, int y,
                   uint32_t colour) {
  Placed at;
  Place(g, slots, n, at);
  int inkEnd = INT32_MIN;
  bool apart = true;
  for (int i = 0; i < n && apart; ++i) {
    const Glyph& gl = g.glyph[slots[i]];
    if (gl.inkRight <= gl.inkLeft) continue;
    apart = at.x[i] + gl.inkLeft >= inkEnd;
    inkEnd = std::max(inkEnd, at.x[i] + gl.inkRight);
  }
  if (!apart) {
    LayOut(g, slots, n, Laid);
    Blend(dst, Laid, x, y, colour);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Glyph& gl = g.glyph[slots[i]];
    if (gl.inkRight <= gl.inkLeft) continue;
    const uint8_t* ink =
        gl.cov.alpha.data() + static_cast<size_t>(gl.inkTop) * gl.cov.w + gl.inkLeft;
    BlendCoverage(dst, ink, gl.cov.w, gl.inkRight - gl.inkLeft, gl.inkBottom - gl.inkTop,
                  x + at.x[i] + gl.inkLeft, y + at.y[i] + gl.inkTop, colour);
  }
}

// Calls each(line) for every line of the text, split on "\n", its "\r"s dropped.
template <typename Each>
void ForEachLine(const std::string& utf8, Each each) {
  std::string_view rest = utf8;
  for (;;) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.find('\r') != std::string_view::npos) {
      Stripped.clear();
      for (char ch : line)
        if (ch != '\r') Stripped += ch;
      each(std::string_view(Stripped));
    } else {
      each(line);
    }
    if (end == std::string_view::npos) return;
    rest.remove_prefix(end + 1);
  }
}
}  // namespace

bool TextInit(const std::string& family, std::string& error) {
  TextShutdown();
  if (TTF_Init() != 0) {
    error = std::string("cannot start the font renderer: ") + TTF_GetError();
    return false;
  }
  if (!FindDisplayFont(family, Chosen)) {
    error = "no font for Japanese text with the sign \xC3\x97 (tried " + family +
            ", IPAPGothic and any Japanese font known to fontconfig)";
    TTF_Quit();
    return false;
  }
  Ready = true;
  MapChosen();
  if (!Sized(12)) {
    error = "cannot open the font " + Chosen.path + ": " + TTF_GetError();
    TextShutdown();
    return false;
  }
  return true;
}

bool TextReady() { return Ready; }

void TextShutdown() {
  if (!Ready) return;
  for (size_t i = 0; i < FaceCount; ++i) CloseFace(Faces[i]);
  FaceCount = 0;
  Lru.clear();
  Index.clear();
  Bytes = 0;
  Unmap();
  TTF_Quit();
  Ready = false;
}

int DrawText(Surface& dst, const std::string& utf8, int x, int y, int sizePt, uint32_t colour) {
  sizePt = std::clamp(sizePt, MinPt, MaxPt);
  SizedFace* size = Ready ? Sized(sizePt) : nullptr;
  if (!size) return 0;
  SizedFace& face = *size;
  int skip = face.lineSkip;
  bool drawn = false;
  ForEachLine(utf8, [&](std::string_view line) {
    drawn = drawn || !line.empty();
    int slots[GlyphLineMax], n = 0;
    const Coverage* cov =
        UseGlyphs == GlyphUse::Always || line.empty() ? nullptr : Lookup(sizePt, line);
    if (cov) {
      Blend(dst, *cov, x, y, colour);
    } else if (UseGlyphs != GlyphUse::Never &&
               (face.misses >= GlyphsAfterMisses || UseGlyphs == GlyphUse::Always) &&
               GlyphLine(face, line, slots, n)) {
      DrawGlyphLine(dst, *face.glyphs, slots, n, x, y, colour);
    } else if (TTF_Font* font = line.empty() ? nullptr : FaceOf(face)) {
      ++face.misses;
      Blend(dst, Insert(font, sizePt, line), x, y, colour);
    }
    y += skip;
  });
  if (drawn) ++dst.version;
  return skip;
}

void MeasureText(const std::string& utf8, int sizePt, int& w, int& h) {
  w = h = 0;
  sizePt = std::clamp(sizePt, MinPt, MaxPt);
  SizedFace* size = Ready ? Sized(sizePt) : nullptr;
  TTF_Font* font = size ? FaceOf(*size) : nullptr;
  if (!font) return;
  int lines = 0;
  ForEachLine(utf8, [&](std::string_view line) {
    int lw = 0, lh = 0;
    if (!line.empty()) TTF_SizeUTF8(font, std::string(line).c_str(), &lw, &lh);
    w = std::max(w, lw);
    ++lines;
  });
  h = (lines - 1) * TTF_FontLineSkip(font) + TTF_FontHeight(font);
}

int TextLineSkip(int sizePt) {
  SizedFace* size = Ready ? Sized(std::clamp(sizePt, MinPt, MaxPt)) : nullptr;
  return size ? size->lineSkip : 0;
}

const std::string& TextFontFile() { return Chosen.path; }
uint64_t TextRasterizations() { return Rasterized; }
uint64_t TextFaceOpenings() { return FaceOpenings; }
size_t TextOpenFaces() {
  return static_cast<size_t>(
      std::count_if(Faces, Faces + FaceCount, [](const SizedFace& f) { return f.font; }));
}
void TextUseGlyphs(GlyphUse use) { UseGlyphs = use; }
