// Text on the display: the font that is chosen, how glyphs land on a surface, and the cache
// that keeps an unchanging status line from being rasterized every tick.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
#include "platform/draw/draw.h"
#include "platform/draw/rasterpath.h"
#include "platform/text/text.h"
#include "platform/text/textprobe.h"
#include "tests/support/fixture.h"

namespace {
constexpr uint32_t Back = 0x204060;
constexpr uint32_t Ink = 0xFFC020;

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error)) << error;
  }
  void TearDown() override { TextShutdown(); }

  static Surface Canvas(int w = 160, int h = 60) {
    Surface s;
    s.backColour = Back;
    SurfaceResize(s, w, h);
    ClearSurface(s);
    return s;
  }
  static Surface Drawn(const std::string& text, int size = 12, uint32_t colour = Ink, int x = 4,
                       int y = 4) {
    Surface s = Canvas();
    DrawText(s, text, x, y, size, colour);
    return s;
  }
};

// The font packages install alternative names as links; the file behind them is what counts.
std::string FileName(const std::string& path) {
  return std::filesystem::canonical(path).filename().string();
}

int Changed(const Surface& s) {
  int n = 0;
  for (uint32_t p : s.px) n += p != Back;
  return n;
}
}  // namespace

TEST(TextFont, OnlyARealFamilyWithJapaneseAndTheTimesSignIsTaken) {
  const struct {
    const char* family;
    const char* file;
    const char* why;
  } cases[] = {
      {"IPAGothic", "ipag.ttf", "installed and complete: used as asked"},
      {"No Such Family", "ipagp.ttf", "fontconfig's stand-in for an unknown name is refused"},
      {"DejaVu Sans", "ipagp.ttf", "installed, but has no Japanese"},
      {"ＭＳ　Ｐゴシック", "ipagp.ttf", "not on this system"},
  };
  // The same whether a search ran ahead for that family, for another one, or not at all.
  for (const auto& c : cases)
    for (const char* ahead : {"", c.family, "IPAGothic"}) {
      SCOPED_TRACE(std::string("searched ahead for '") + ahead + "'");
      if (*ahead) TextFindAhead(ahead);
      std::string error;
      ASSERT_TRUE(TextInit(c.family, error)) << c.family << ": " << error;
      EXPECT_EQ(FileName(TextFontFile()), c.file) << c.family << ": " << c.why;
      TextShutdown();
    }
}

TEST(TextFont, NoUsableFontEndsStartUpWithOneLineNotACrash) {
  std::string dir = MakeProgramFolder();
  std::string conf = dir + "/nofonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                      << "/fccache</cachedir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  std::string err;
  int status = RunScript(dir, "dump\n", nullptr, &err);
  unsetenv("FONTCONFIG_FILE");
  EXPECT_NE(status, 0);
  EXPECT_LT(status, 128) << "ended by a signal: " << err;
  EXPECT_NE(err.find("font"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Text, GlyphsAreBlendedOverTheSurfaceWithinTheMeasuredBox) {
  const std::string text = "SCORE ×12340";
  Surface s = Canvas();
  uint64_t before = s.version;
  DrawText(s, text, 10, 7, 12, Ink);
  EXPECT_GT(s.version, before);
  int w = 0, h = 0;
  MeasureText(text, 12, w, h);
  ASSERT_GT(w, 40);
  int full = 0, partial = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t p = GetPixel(s, x, y);
      if (p == Back) continue;
      EXPECT_TRUE(x >= 10 && x < 10 + w && y >= 7 && y < 7 + h)
          << "ink outside the box at " << x << "," << y;
      if (p == Ink) ++full;
      else ++partial;
      // A blend of the two colours stays between them channel by channel.
      for (int shift : {16, 8, 0}) {
        int c = (p >> shift) & 255, lo = std::min((Back >> shift) & 255, (Ink >> shift) & 255),
            hi = std::max((Back >> shift) & 255, (Ink >> shift) & 255);
        EXPECT_TRUE(c >= lo && c <= hi) << x << "," << y;
      }
    }
  EXPECT_GT(full, 20) << "solid strokes show the colour itself";
  EXPECT_GT(partial, 20) << "edges are anti-aliased against what lay below";
}

TEST_F(Text, EveryCharacterTheGameShowsHasItsOwnGlyph) {
  // A missing glyph draws the same box for every character, so distinct pictures prove real glyphs.
  const std::string tofu = "\xEE\x80\x80";  // U+E000, in no font here
  const char* texts[] = {"×", "x", "ハ", "イ", "速", "ＭＳ", "！", "（", "・"};
  std::vector<Surface> pictures;
  for (const char* t : texts) {
    Surface s = Drawn(t);
    EXPECT_GT(Changed(s), 4) << t;
    EXPECT_NE(s.px, Drawn(tofu).px) << t << " is drawn as a missing glyph";
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_NE(s.px, pictures[i].px) << t << " vs " << texts[i];
    pictures.push_back(s);
  }
}

TEST_F(Text, SizesArePointsAtNinetySixDpi) {
  int w12 = 0, h12 = 0, w24 = 0, h24 = 0;
  MeasureText("ハイスコア", 12, w12, h12);
  MeasureText("ハイスコア", 24, w24, h24);
  // 12 points at 96 DPI is a 16-pixel em; at 72 DPI it would be 12.
  EXPECT_GE(h12, 16);
  EXPECT_LE(h12, 20);
  EXPECT_NEAR(h24, 2 * h12, 2);
  EXPECT_NEAR(w24, 2 * w12, 4);
  EXPECT_GT(w12, 5 * 10) << "five full-width kana";
}

TEST_F(Text, LinesAndEdges) {
  Surface scratch = Canvas();
  int skip = DrawText(scratch, "", 0, 0, 12, Ink);
  ASSERT_GT(skip, 0);
  Surface both = Drawn("AB\r\nCD");
  Surface first = Drawn("AB");
  DrawText(first, "CD", 4, 4 + skip, 12, Ink);
  EXPECT_EQ(both.px, first.px) << "the second line is one line lower";

  // Clipped at every edge, with the visible part where an unclipped drawing would put it.
  Surface whole = Drawn("×ハイ", 24, Ink, 40, 20);
  for (auto [dx, dy] : {std::pair{-50, 0}, {0, -30}, {110, 0}, {0, 50}, {-300, -300}}) {
    Surface s = Drawn("×ハイ", 24, Ink, 40 + dx, 20 + dy);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        int wx = x - dx, wy = y - dy;
        bool inside = wx >= 0 && wy >= 0 && wx < whole.width && wy < whole.height;
        uint32_t expected = inside ? GetPixel(whole, wx, wy) : Back;
        if (!inside && GetPixel(s, x, y) != Back) ADD_FAILURE() << "stray ink at " << x << "," << y;
        if (inside) {
          ASSERT_EQ(GetPixel(s, x, y), expected) << dx << "," << dy << " at " << x << "," << y;
        }
      }
  }
  Surface untouched = Canvas();
  uint64_t version = untouched.version;
  DrawText(untouched, "", 4, 4, 12, Ink);
  EXPECT_EQ(untouched.version, version) << "nothing drawn, nothing to present";
}

// Japanese text is rasterized whole and kept; lines of ASCII and "×" are laid out from glyphs.
TEST_F(Text, AnUnchangedStringIsRasterizedOnceWhateverItsColour) {
  uint64_t start = TextRasterizations();
  Surface s = Canvas();
  for (int i = 0; i < 500; ++i) DrawText(s, "×3  スコア 12340", 4, 4, 12, i % 2 ? Ink : 0xFFFFFF);
  EXPECT_EQ(TextRasterizations() - start, 1u);
  EXPECT_EQ(Drawn("×3  スコア 12340", 12, 0xFFFFFF).px, Drawn("×3  スコア 12340", 12, 0xFFFFFF).px);
}

TEST_F(Text, TheCacheStaysBoundedAndEvictedStringsDrawTheSameAgain) {
  Surface first = Drawn("スコア 0");
  Surface big = Drawn("ハイスコア", 50);
  uint64_t start = TextRasterizations();
  // Every size in between, as the screens and the dialog mix them.
  for (int i = 1; i <= 2000; ++i) Drawn("スコア " + std::to_string(i), 8 + i % 17);
  EXPECT_EQ(TextRasterizations() - start, 2000u);
  EXPECT_EQ(Drawn("スコア 0").px, first.px);
  EXPECT_EQ(Drawn("ハイスコア", 50).px, big.px);
  EXPECT_EQ(TextRasterizations() - start, 2002u) << "the oldest entries were evicted";
  TextShutdown();
  std::string error;
  ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error));
  EXPECT_EQ(Drawn("ハイスコア", 50).px, big.px) << "the same glyphs whatever was drawn before";
}

// Laid out from glyphs, a line is the picture SDL_ttf makes of it whole, pixel for pixel, at
// every size the game prints in: the numbers of the status line and the combo, the menus'
// words, and pairs that fonts often kern.
TEST_F(Text, LinesLaidOutFromGlyphsAreTheLinesRasterizedWhole) {
  const char* lines[] = {
      "0123450",
      "9876543210",
      "\xC3\x97 2",
      "\xC3\x97 0",
      " 17",
      " 20000",
      "1230p",
      "0000p",
      "BEAM COMBO",
      "STAGE 1",
      "AVATAR WAVE To Ty Vo",
      "Speed 10 fast",
      "a-b_c (d) [e] {f}",
      "  spaced  out  ",
      "!\"#$%&'*+,./:;<=>?@\\^`|~",
  };
  const int sizes[] = {6, 8, 10, 12, 15, 20, 21, 22, 25, 26, 27, 28, 29, 30, 33, 45, 60, 72, 90};
  for (int size : sizes)
    for (const char* line : lines) {
      TextUseGlyphs(GlyphUse::Never);
      Surface whole = Drawn(line, size, Ink, -3, 5);
      TextUseGlyphs(GlyphUse::Always);
      Surface laid = Drawn(line, size, Ink, -3, 5);
      ASSERT_EQ(laid.px, whole.px) << "\"" << line << "\" at " << size << " pt";
    }
  TextUseGlyphs(GlyphUse::ForChangingText);
}

// The menus' few fixed lines are rasterized whole, once each: no glyphs, no pair checks.
TEST_F(Text, AFewFixedLinesCostOneRasterizationEach) {
  const char* lines[] = {"TYPE-5806", "START", "SPEED 10", "QUIT"};
  uint64_t start = TextRasterizations();
  Surface s = Canvas();
  for (int i = 0; i < 100; ++i)
    for (const char* line : lines) DrawText(s, line, 4, 4, 20, Ink);
  EXPECT_EQ(TextRasterizations() - start, 4u);
}

// At the sizes of the status line and the combo display, once every pair of digits has been
// seen, a new number costs no rasterization, nor a face: by then most sizes' faces are closed.
TEST_F(Text, NewNumbersAreNotRasterizedOnceTheirGlyphsAre) {
  Surface s = Canvas();
  const int sizes[] = {10, 15, 20, 21, 22, 25, 26, 27, 28, 29, 30};
  for (int size : sizes) {
    // Every pair twice over: the first few lines at a size are rasterized whole and cached,
    // so their pairs are checked only when they come again in a new line.
    for (int i = 0; i < 300; ++i)
      DrawText(s, std::to_string(i / 100) + std::to_string(i / 10 % 10) + std::to_string(i % 10), 4,
               4, size, Ink);
    DrawText(s, " 0p", 4, 4, size, Ink);
    uint64_t start = TextRasterizations();
    for (int i = 100000; i < 100500; ++i) DrawText(s, std::to_string(i) + "0p", 4, 4, size, Ink);
    EXPECT_EQ(TextRasterizations() - start, 0u) << size << " pt";
  }
  uint64_t rasterized = TextRasterizations(), opened = TextFaceOpenings();
  for (int size : sizes)
    for (int i = 200000; i < 200050; ++i) DrawText(s, std::to_string(i) + "0p", 4, 4, size, Ink);
  EXPECT_EQ(TextRasterizations(), rasterized);
  EXPECT_EQ(TextFaceOpenings(), opened);
}

// A face holds some 300 KB, so only a few stay open; a size whose face was closed draws the
// same pixels with its face opened again, its lines whole or laid out from glyphs.
TEST_F(Text, FewFacesStayOpenAndAReopenedFaceDrawsTheSame) {
  const char* lines[] = {"スコア 12340", "BEAM COMBO", "\xC3\x97 3", "0123456789"};
  const int sizes[] = {8, 10, 12, 15, 18, 20, 24, 27, 30, 36, 48, 60};
  int w = 0, h = 0, w2 = 0, h2 = 0;
  MeasureText("スコア 0", 8, w, h);
  std::vector<Surface> first;
  for (int size : sizes)
    for (const char* line : lines) {
      first.push_back(Drawn(line, size));
      EXPECT_LE(TextOpenFaces(), 2u) << size << " pt";
    }
  // Every face has been closed since its size was drawn; some lines now come from the cache,
  // so the cache is cleared by drawing other strings until the first ones are evicted.
  for (int i = 0; i < 400; ++i) Drawn("x" + std::to_string(i));
  uint64_t opened = TextFaceOpenings();
  TextUseGlyphs(GlyphUse::Always);
  size_t k = 0;
  for (int size : sizes)
    for (const char* line : lines)
      ASSERT_EQ(Drawn(line, size).px, first[k++].px) << line << ", " << size;
  TextUseGlyphs(GlyphUse::Never);
  k = 0;
  for (int size : sizes)
    for (const char* line : lines)
      ASSERT_EQ(Drawn(line, size).px, first[k++].px) << line << ", " << size;
  TextUseGlyphs(GlyphUse::ForChangingText);
  EXPECT_GT(TextFaceOpenings() - opened, std::size(sizes)) << "the faces were opened again";
  MeasureText("スコア 0", 8, w2, h2);
  EXPECT_EQ(std::make_pair(w2, h2), std::make_pair(w, h));
}

// The blend over every background value at every coverage: (ink * a + below * (255 - a) + 127)
// / 255 in each channel, the pixel untouched where the coverage is 0.
TEST_F(Text, TheBlendIsTheRoundedMixOfInkAndWhatLayBelow) {
  const std::string line =
      "0123456789\xC3\x97"
      "BEAM";
  Surface white;
  SurfaceResize(white, 200, 40);
  DrawText(white, line, 2, 2, 30, 0xFFFFFF);  // over black each channel is the coverage
  // With AVX2 where the CPU has it, and without.
  for (uint32_t ink : {0xFFC020u, 0x00FF00u, 0x123456u, 0xFFFFFFu})
    for (bool avx2 : {true, false}) {
      SCOPED_TRACE(RasterUseAvx2(avx2) ? "AVX2" : "SSE2 or plain");
      Surface s;
      SurfaceResize(s, 200, 40);
      for (size_t i = 0; i < s.px.size(); ++i)
        s.px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
      Surface below = s;
      DrawText(s, line, 2, 2, 30, ink);
      for (size_t i = 0; i < s.px.size(); ++i) {
        uint32_t a = white.px[i] & 255, want = below.px[i];
        if (a) {
          want = 0;
          for (int shift : {16, 8, 0}) {
            uint32_t o = (ink >> shift) & 255, u = (below.px[i] >> shift) & 255;
            want |= ((o * a + u * (255 - a) + 127) / 255) << shift;
          }
        }
        ASSERT_EQ(s.px[i], want) << "pixel " << i << " coverage " << a << " ink " << std::hex
                                 << ink;
      }
    }
  RasterUseAvx2(true);
}
