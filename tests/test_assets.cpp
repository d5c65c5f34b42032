// The generated assets: sheets whose cells the masked sprite can cut from, music a sequencer
// plays from start to end and can restart at once, an explosion that starts and stops without
// a click, and a generator that refuses broken sources.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "tests/support/fixture.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Joins name to the build directory, so both the asset files and the assetgen program resolve
// under one root. The name may hold subfolders, as the icon paths do.
std::string Built(const std::string& name) { return std::string(T5_BINARY_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector, not an error of its own. The size check at
// the head of each loader then turns a missing asset into a parse error that names the file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as BMP, the WAV sizes and deflate store numbers: the loop runs from the last byte
// down, so 36 00 00 00 reads as 0x36 = 54. Nothing here checks the range, so callers compare at +
// n with the size first, and n is at most 4.
std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Big-endian, as MIDI and PNG store numbers. It also reads four-letter chunk names, so that the
// constant compared spells the letters in order: "MThd" is 0x4D546864.
std::uint32_t Be(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// BMP: 24-bit BI_RGB with a BITMAPINFOHEADER, bottom-up, as SDL_LoadBMP reads it.

struct Bitmap {
  // Empty means the file parsed. Tests assert this before they touch the size or the pixels,
  // because a failed load leaves px empty.
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // 0xRRGGBB, top row first
  // Row-major with no range check: an x at or past width would land in a later row, so cells must
  // lie inside the sheet.
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};

Bitmap LoadBmp(const std::string& name) {
  Bitmap bmp;
  const Bytes b = ReadFile(Built(name));
  // Captures bmp by reference and returns a copy with the error set. It is called only before
  // width and height are assigned, so a failed load reports 0 by 0.
  const auto fail = [&](const std::string& why) {
    bmp.error = name + ": " + why;
    return bmp;
  };
  // 54 bytes are the 14-byte file header plus the 40-byte info header. With that many present,
  // every fixed offset read below lies inside the buffer.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP");
  if (Le(b, 14, 4) != 40) return fail("not a BITMAPINFOHEADER");
  if (Le(b, 26, 2) != 1 || Le(b, 28, 2) != 24 || Le(b, 30, 4) != 0)
    return fail("not 24-bit uncompressed");
  // Both are read as signed because a BMP marks top-down rows with a negative height. Left
  // unsigned, such a height would look like a huge positive one.
  const auto width = static_cast<std::int32_t>(Le(b, 18, 4));
  const auto height = static_cast<std::int32_t>(Le(b, 22, 4));
  if (width <= 0 || height <= 0) return fail("not a bottom-up bitmap");
  const std::size_t offset = Le(b, 10, 4);
  // Rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and takes (15 + 3) &
  // ~3 = 16; a width of 128 needs 384 and takes no padding.
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  // Both sizes must match exactly, so a truncated file and one with trailing bytes are refused
  // alike. The pixel loop relies on this and indexes without further checks.
  if (Le(b, 2, 4) != b.size() || offset + row * static_cast<std::size_t>(height) != b.size())
    return fail("header sizes do not match the file");
  bmp.width = width;
  bmp.height = height;
  for (int y = 0; y < height; ++y) {
    // The file's first row is the bottom one. For a height of 32, y = 0 reads file row 31, which
    // puts the top row first in px.
    const std::size_t start = offset + row * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::size_t p = start + static_cast<std::size_t>(x) * 3;
      // The bytes of a pixel lie in the order blue, green, red, hence red comes from p + 2.
      bmp.px.push_back((std::uint32_t{b[p + 2]} << 16) | (std::uint32_t{b[p + 1]} << 8) | b[p]);
    }
  }
  return bmp;
}

// A picture cell at (x, y) and its mask cell at (maskX, maskY), both w by h and both in the same
// sheet.
struct Sprite {
  const char* sheet;
  const char* name;
  int x, y, maskX, maskY, w, h;
};

// Every cell the drawing code cuts. The gauge icon is absent: its mask is option-1's picture.
constexpr Sprite Sprites[] = {
    {"my.bmp", "ship level", 0, 0, 0, 16, 16, 16},
    {"my.bmp", "ship moving left", 16, 0, 16, 16, 16, 16},
    {"my.bmp", "ship moving right", 32, 0, 32, 16, 16, 16},
    {"my.bmp", "muzzle flash", 64, 0, 64, 16, 8, 16},
    {"my.bmp", "shot", 72, 0, 72, 8, 8, 8},
    {"my.bmp", "option frame 0", 72, 16, 72, 24, 16, 8},
    {"my.bmp", "option frame 1", 88, 16, 88, 24, 16, 8},
    {"my.bmp", "option frame 2", 104, 16, 104, 24, 16, 8},
    {"zako.bmp", "enemy kind 0", 0, 0, 0, 16, 16, 16},
    {"zako.bmp", "enemy kind 1", 16, 0, 16, 16, 16, 16},
    {"zako.bmp", "enemy kind 2", 32, 0, 32, 16, 16, 16},
    {"zako.bmp", "enemy kind 3", 48, 0, 48, 16, 16, 16},
    {"zako.bmp", "enemy kind 4", 64, 0, 64, 16, 16, 16},
    {"zako.bmp", "boss bullet", 80, 0, 80, 16, 8, 8},
    {"boss.bmp", "first boss", 0, 0, 0, 64, 64, 64},
    {"boss.bmp", "first boss, laser running", 64, 0, 64, 64, 64, 64},
    {"boss.bmp", "extra-stage boss", 128, 0, 128, 64, 64, 64},
};

// As a mask, white is all ones and keeps the target under AND, while black clears it to make room
// for the picture. Any other colour would keep some bits of the background and drop others.
constexpr std::uint32_t Black = 0x000000, White = 0xFFFFFF;

// The masked sprite: target AND mask, then OR picture.
std::uint32_t Compose(std::uint32_t target, std::uint32_t mask, std::uint32_t picture) {
  // With a white mask and a black picture, a target of 0x00FFFF comes out unchanged. With a black
  // mask, the picture's own colour comes out whatever the target was.
  return (target & mask) | picture;
}

TEST(SpriteSheets, AreUncompressed24BitBitmapsOfTheLayoutSizes) {
  const struct {
    const char* name;
    int width, height;
  } sheets[] = {{"my.bmp", 128, 32}, {"zako.bmp", 144, 32}, {"boss.bmp", 192, 128}};
  for (const auto& s : sheets) {
    const Bitmap bmp = LoadBmp(s.name);
    // An assertion ends the test at the first sheet that fails to load, whereas the size checks
    // below it go on to the next sheet.
    ASSERT_EQ(bmp.error, "");
    EXPECT_EQ(bmp.width, s.width) << s.name;
    EXPECT_EQ(bmp.height, s.height) << s.name;
  }
}

TEST(SpriteSheets, MasksArePureBlackAndWhiteAndHoldASprite) {
  for (const Sprite& s : Sprites) {
    const Bitmap bmp = LoadBmp(s.sheet);
    ASSERT_EQ(bmp.error, "");
    int opaque = 0, clear = 0, other = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // Each comparison adds 0 or 1, and the three counts split the cell between them: for a 16
        // by 16 cell they add up to 256.
        const std::uint32_t m = bmp.At(s.maskX + x, s.maskY + y);
        opaque += m == Black;
        clear += m == White;
        other += m != Black && m != White;
      }
    EXPECT_EQ(other, 0) << s.name << ": mask pixels neither black nor white";
    EXPECT_GT(opaque, 0) << s.name << ": the sprite would be invisible";
    EXPECT_GT(clear, 0) << s.name << ": the sprite would be a solid block";
  }
}

// Where the mask is white the target survives and the picture is ORed into it, so a picture pixel
// of 0x200000 there would redden whatever lies behind. Only black leaves the background as it was.
TEST(SpriteSheets, PicturesAreBlackWhereverTheMaskIsClear) {
  for (const Sprite& s : Sprites) {
    const Bitmap bmp = LoadBmp(s.sheet);
    ASSERT_EQ(bmp.error, "");
    int bleeding = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        bleeding += bmp.At(s.maskX + x, s.maskY + y) == White && bmp.At(s.x + x, s.y + y) != Black;
    EXPECT_EQ(bleeding, 0) << s.name << ": picture pixels would tint the background";
  }
}

// The gauge icon's mask cell is option frame 1's picture, not a black-and-white mask. The icon
// repeats or brightens every orb pixel, so it shows exactly as drawn over any background.
TEST(SpriteSheets, GaugeIconShowsAsDrawnThroughTheOptionPictureItUsesAsMask) {
  const Bitmap bmp = LoadBmp("my.bmp");
  ASSERT_EQ(bmp.error, "");
  const std::uint32_t backgrounds[] = {Black, 0x00FFFF /* gauge cyan */, White, 0xFF0000};
  // These counts keep the test from passing on nothing: an all-black icon over an all-black mask
  // would satisfy each comparison in the loop.
  int lit = 0, orb = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The icon and the orb picture share their columns and lie 16 rows apart, so (88, 0) pairs
      // with (88, 16).
      const std::uint32_t icon = bmp.At(88 + x, y), mask = bmp.At(88 + x, 16 + y);
      lit += icon != Black;
      orb += mask != Black;
      // (bg & mask) | icon equals icon only if each background bit the mask lets through is
      // already set in the icon. White has all bits set and so is the strictest case: a mask bit
      // missing from the icon shows up there.
      for (std::uint32_t bg : backgrounds)
        EXPECT_EQ(Compose(bg, mask, icon), icon)
            << "pixel (" << x << ", " << y << ") over " << std::hex << bg;
    }
  EXPECT_GT(lit, 20) << "the icon is nearly blank";
  EXPECT_GT(orb, 20) << "option frame 1 is nearly blank";
}

TEST(SpriteSheets, AnimationFramesDiffer) {
  // Each entry names two picture cells of one sheet and their common size. Masks are not compared,
  // and a single differing pixel is enough to pass.
  const struct {
    const char* sheet;
    int ax, ay, bx, by, w, h;
    const char* why;
  } pairs[] = {
      {"my.bmp", 0, 0, 16, 0, 16, 16, "level and moving-left ship"},
      {"my.bmp", 0, 0, 32, 0, 16, 16, "level and moving-right ship"},
      {"my.bmp", 16, 0, 32, 0, 16, 16, "moving-left and moving-right ship"},
      {"my.bmp", 72, 16, 88, 16, 16, 8, "option frames 0 and 1"},
      {"my.bmp", 88, 16, 104, 16, 16, 8, "option frames 1 and 2"},
      {"my.bmp", 72, 16, 104, 16, 16, 8, "option frames 0 and 2"},
      {"boss.bmp", 0, 0, 64, 0, 64, 64, "first boss idle and with its laser running"},
  };
  for (const auto& p : pairs) {
    const Bitmap bmp = LoadBmp(p.sheet);
    ASSERT_EQ(bmp.error, "");
    int differing = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        differing += bmp.At(p.ax + x, p.ay + y) != bmp.At(p.bx + x, p.by + y);
    EXPECT_GT(differing, 0) << p.why << " are identical";
  }
}

// MIDI: Standard MIDI File chunks, running status, meta and sysex events.

struct Note {
  // The channel counts from 0, as the low four bits of a status byte do. The times on and off are
  // absolute ticks from the start of the track, not deltas.
  int channel, key;
  long on, off;
};

struct MidiTrack {
  std::string name;
  std::vector<Note> notes;
  std::map<int, long> programAt;  // channel -> tick of its first program change
  int hanging = 0;                // notes never released
  // The tick of the end-of-track event, which may come later than the last note's release.
  long end = 0;
};

struct Midi {
  std::string error;
  int format = -1, division = 0;
  std::vector<MidiTrack> tracks;
  // Filled by ReadTrack from whichever track holds a tempo event, so the entries follow file order
  // and need not be in tick order.
  std::vector<std::pair<long, std::uint32_t>> tempos;  // tick, microseconds per quarter note

  // The piece lasts as long as its longest track. Without tracks the result is 0.
  long End() const {
    long end = 0;
    for (const MidiTrack& t : tracks) end = std::max(end, t.end);
    return end;
  }
  // Adds up the stretches between tempo changes, each at the tempo in force. With division 480,
  // tick 960 is 1.0 s at the default tempo; a change to 1000000 at tick 480 makes it 0.5 + 1.0 =
  // 1.5 s.
  double Seconds(long tick) const {
    auto map = tempos;
    // The sort works on a copy, and being stable it keeps changes on the same tick in file order.
    // The last of them wins, since the stretch between them has zero length.
    std::stable_sort(map.begin(), map.end(), [](auto& a, auto& b) { return a.first < b.first; });
    double seconds = 0;
    long at = 0;
    // 500000 microseconds a quarter note, or 120 beats a minute, is what a Standard MIDI File
    // means until its first tempo event.
    std::uint32_t tempo = 500000;
    for (const auto& [t, us] : map) {
      if (t >= tick) break;
      seconds += static_cast<double>(t - at) * tempo / division / 1e6;
      at = t;
      tempo = us;
    }
    return seconds + static_cast<double>(tick - at) * tempo / division / 1e6;
  }
};

// Reads a variable-length number: seven bits a byte, highest first, with the top bit set on all
// but the last. 81 48 gives (1 << 7) | 0x48 = 200. It moves p past what it read, and fails if the
// bytes run out or a fourth byte still asks for more.
bool VarLen(const Bytes& b, std::size_t& p, std::size_t end, std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    const std::uint8_t c = b[p++];
    v = (v << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

// Reads one MTrk body; returns an empty string or what is wrong with it.
std::string ReadTrack(const Bytes& b, std::size_t p, std::size_t end, Midi& midi, MidiTrack& t) {
  // Events store only the distance from the one before, so this running sum is what gives absolute
  // times.
  long tick = 0;
  std::uint8_t status = 0;
  // Start ticks of the notes now sounding, by channel and key, oldest first. A list is kept
  // because the same key may be struck again before its first release.
  std::map<std::pair<int, int>, std::vector<long>> open;
  bool ended = false;
  while (p < end) {
    // Tested at the top of the loop, so a track that stops right after its end marker passes,
    // while one with bytes left over is refused.
    if (ended) return "events after end-of-track";
    std::uint32_t delta = 0;
    // The second condition catches a delta time that is the last thing in the track, with no event
    // after it.
    if (!VarLen(b, p, end, delta) || p >= end) return "bad delta time";
    tick += delta;
    const std::uint8_t c = b[p];
    if (c == 0xFF || c == 0xF0 || c == 0xF7) {
      // Only a meta event (FF) has a type byte after its status. Sysex gets type 0, which matches
      // none of the types tested below, so its contents are skipped by length.
      const std::uint8_t type = c == 0xFF ? b[p + 1] : 0;
      p += c == 0xFF ? 2 : 1;
      std::uint32_t len = 0;
      if (!VarLen(b, p, end, len) || p + len > end) return "bad meta or sysex length";
      if (type == 0x2F) ended = true;
      if (type == 0x03)
        t.name.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + len));
      // A tempo event holds three bytes: 07 A1 20 is 500000 microseconds. The tick stored with it
      // is the one reached in this track.
      if (type == 0x51 && len == 3) midi.tempos.push_back({tick, Be(b, p, 3)});
      p += len;
      // Meta and sysex events cancel running status, so the next channel event must bring a status
      // byte of its own.
      status = 0;
      continue;
    }
    // A byte without the top bit is already data, and the previous status applies again. In that
    // case p stays put, so 90 3C 64 followed by delta 00 and 3E 64 reads as a second note-on, for
    // key 62.
    if (c & 0x80) {
      status = c;
      ++p;
    } else if (!status) {
      return "running status with no status";
    }
    const int kind = status & 0xF0, channel = status & 0x0F;
    // Program change (C0) and channel pressure (D0) carry one data byte, the other channel
    // messages two. A wrong count here would throw off the reading of all that follows.
    const std::size_t n = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (p + n > end) return "truncated event";
    const int key = b[p], value = n == 2 ? b[p + 1] : 0;
    if ((key | value) & 0x80) return "data byte with the top bit set";
    p += n;
    // A note-on with velocity 0 counts as a release, so it falls through to the next branch
    // together with the real note-offs.
    if (kind == 0x90 && value > 0) {
      open[{channel, key}].push_back(tick);
    } else if (kind == 0x80 || kind == 0x90) {
      auto& starts = open[{channel, key}];
      if (starts.empty()) return "note-off with no note sounding";
      // A release ends the oldest sounding note of that key. Notes are therefore stored in the
      // order they end, not the order they start.
      t.notes.push_back({channel, key, starts.front(), tick});
      starts.erase(starts.begin());
    } else if (kind == 0xC0) {
      // emplace does nothing if the channel is already present, which is what keeps the first
      // program change and ignores later ones.
      t.programAt.emplace(channel, tick);
    }
  }
  if (!ended) return "no end-of-track";
  // Keys whose notes were all released remain in the map with an empty list and add nothing.
  for (const auto& [k, starts] : open) t.hanging += static_cast<int>(starts.size());
  t.end = tick;
  return "";
}

Midi ParseMidi(const Bytes& b, const std::string& name) {
  Midi midi;
  // The 14 bytes are the chunk's name, its length, which must be 6, and three two-byte fields:
  // format, track count and division.
  if (b.size() < 14 || Be(b, 0, 4) != 0x4D546864 || Be(b, 4, 4) != 6) {
    midi.error = name + ": no MThd header";
    return midi;
  }
  midi.format = static_cast<int>(Be(b, 8, 2));
  const std::uint32_t count = Be(b, 10, 2);
  midi.division = static_cast<int>(Be(b, 12, 2));
  // The top bit marks a division in time-code frames, which Seconds does not handle, and zero
  // would make it divide by zero. The error set here also stops the track loop before its first
  // pass.
  if (midi.division == 0 || midi.division & 0x8000)
    midi.error = name + ": not ticks per quarter note";
  std::size_t p = 14;
  for (std::uint32_t i = 0; i < count && midi.error.empty(); ++i) {
    if (p + 8 > b.size() || Be(b, p, 4) != 0x4D54726B) {
      midi.error = name + ": track " + std::to_string(i) + " missing";
      break;
    }
    // A chunk is an eight-byte head plus the length given in it. The end is checked against the
    // file before ReadTrack runs, so that function only has to respect end.
    const std::size_t end = p + 8 + Be(b, p + 4, 4);
    if (end > b.size()) {
      midi.error = name + ": track " + std::to_string(i) + " runs past the file";
      break;
    }
    midi.tracks.emplace_back();
    // The reference to the last track stays valid during the call, because ReadTrack appends to
    // the tempos but never to the tracks.
    const std::string why = ReadTrack(b, p + 8, end, midi, midi.tracks.back());
    if (!why.empty()) midi.error = name + ": track " + std::to_string(i) + ": " + why;
    p = end;
  }
  if (midi.error.empty() && p != b.size()) midi.error = name + ": bytes after the last track";
  return midi;
}

Midi LoadMidi(const std::string& name) { return ParseMidi(ReadFile(Built(name)), name); }

constexpr const char* Pieces[] = {"op.mid", "bgm.mid", "boss.mid"};
// Channels count from 0 here, so 9 is the channel MIDI calls 10, where the key picks a percussion
// sound instead of a pitch.
constexpr int DrumChannel = 9;

TEST(Music, PiecesAreFormatOneFilesWithAConductorAndParts) {
  for (const char* piece : Pieces) {
    const Midi midi = LoadMidi(piece);
    ASSERT_EQ(midi.error, "");
    EXPECT_EQ(midi.format, 1) << piece;
    EXPECT_GE(midi.tracks.size(), 4u) << piece << ": conductor, melody, bass and drums at least";
    EXPECT_EQ(midi.tempos.size(), 1u) << piece;
    EXPECT_TRUE(midi.tracks[0].notes.empty()) << piece << ": the first track conducts";
    for (std::size_t i = 1; i < midi.tracks.size(); ++i) {
      const MidiTrack& t = midi.tracks[i];
      EXPECT_FALSE(t.name.empty()) << piece << " track " << i;
      EXPECT_FALSE(t.notes.empty()) << piece << " track " << t.name << " plays nothing";
    }
  }
}

TEST(Music, EachPieceHasMelodyBassAndDrumsOnProgrammedChannels) {
  for (const char* piece : Pieces) {
    const Midi midi = LoadMidi(piece);
    ASSERT_EQ(midi.error, "");
    // A channel gets an entry only when a note is played on it, so no list is empty and taking a
    // median below always works.
    std::map<int, std::vector<int>> keysByChannel;
    for (const MidiTrack& t : midi.tracks)
      for (const Note& n : t.notes) {
        keysByChannel[n.channel].push_back(n.key);
        if (n.channel == DrumChannel) continue;
        // The lookup is in the note's own track: a program change for the same channel in another
        // track does not count. One on the same tick as the note does.
        const auto program = t.programAt.find(n.channel);
        EXPECT_TRUE(program != t.programAt.end() && program->second <= n.on)
            << piece << " " << t.name << ": a note before its instrument is chosen";
      }
    EXPECT_TRUE(keysByChannel.count(DrumChannel)) << piece << ": no drums on channel 10";
    bool bass = false, melody = false;
    for (auto& [channel, keys] : keysByChannel) {
      if (channel == DrumChannel) continue;
      // Puts just the middle key in its place, without a full sort. For keys 40, 43, 45 and 60 the
      // index is 2 and the median 45, which counts as bass. The median lets a part stray out of
      // its register now and then.
      std::nth_element(keys.begin(), keys.begin() + static_cast<long>(keys.size() / 2), keys.end());
      const int median = keys[keys.size() / 2];
      bass = bass || median < 52;       // below E3
      melody = melody || median >= 72;  // C5 and up
    }
    EXPECT_TRUE(bass) << piece << ": no part sits in the bass register";
    EXPECT_TRUE(melody) << piece << ": no part sits in the melody register";
  }
}

TEST(Music, LengthsSuitWhereTheyPlay) {
  const struct {
    const char* piece;
    double min, max;
    const char* why;
  } cases[] = {
      {"op.mid", 40, 120, "title music loops on the menus"},
      {"bgm.mid", 40, 120, "stage music restarts whenever it ends"},
      // The boss escapes when its music runs out, so it must outlast a slow fight.
      {"boss.mid", 100, 120, "the boss fight lasts as long as this piece"},
  };
  for (const auto& c : cases) {
    const Midi midi = LoadMidi(c.piece);
    ASSERT_EQ(midi.error, "");
    // Measured to the end of the longest track, so the silence after the last note counts too.
    const double seconds = midi.Seconds(midi.End());
    EXPECT_GE(seconds, c.min) << c.piece << ": " << c.why;
    EXPECT_LE(seconds, c.max) << c.piece << ": " << c.why;
  }
}

// Restarting from the beginning the moment a piece ends must not leave a note stuck on, a
// long silence at the end, or a late first note.
TEST(Music, PiecesStartAtOnceAndEndWithEveryNoteReleasedAndAShortTail) {
  for (const char* piece : Pieces) {
    const Midi midi = LoadMidi(piece);
    ASSERT_EQ(midi.error, "");
    // Starting from the opposite extremes lets the first note seen replace both values.
    long firstOn = midi.End(), lastOff = 0;
    for (const MidiTrack& t : midi.tracks) {
      EXPECT_EQ(t.hanging, 0) << piece << " " << t.name << ": notes still sounding at the end";
      EXPECT_EQ(t.end, midi.End()) << piece << " " << t.name << ": tracks end together";
      for (const Note& n : t.notes) {
        firstOn = std::min(firstOn, n.on);
        lastOff = std::max(lastOff, n.off);
      }
    }
    EXPECT_LE(midi.Seconds(firstOn), 0.25) << piece;
    // Both ends are converted to seconds before the subtraction, so the limits hold whatever the
    // tempo and division.
    const double tail = midi.Seconds(midi.End()) - midi.Seconds(lastOff);
    EXPECT_GT(tail, 0.0) << piece << ": the last release should come before the end";
    EXPECT_LT(tail, 1.0) << piece << ": a long silence before the restart";
  }
}

// WAV: RIFF with a PCM fmt chunk and a data chunk.

struct Wave {
  std::string error;
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

Wave LoadWav(const std::string& name) {
  Wave w;
  const Bytes b = ReadFile(Built(name));
  // The names are read big-endian so that the constants spell "RIFF" and "WAVE". The sizes in the
  // same file are little-endian, hence the two readers side by side.
  if (b.size() < 12 || Be(b, 0, 4) != 0x52494646 || Be(b, 8, 4) != 0x57415645) {
    w.error = name + ": not RIFF WAVE";
    return w;
  }
  // The RIFF size leaves out its own eight bytes of name and length. A mismatch does not return
  // here; the loop condition sees the error and skips the chunks.
  if (Le(b, 4, 4) + 8 != b.size()) w.error = name + ": RIFF size does not match the file";
  bool data = false;
  for (std::size_t p = 12; p + 8 <= b.size() && w.error.empty();) {
    const std::uint32_t id = Be(b, p, 4), size = Le(b, p + 4, 4);
    if (p + 8 + size > b.size()) {
      w.error = name + ": chunk runs past the file";
      break;
    }
    if (id == 0x666D7420 && size >= 16) {  // "fmt "
      w.format = static_cast<int>(Le(b, p + 8, 2));
      w.channels = static_cast<int>(Le(b, p + 10, 2));
      w.rate = static_cast<int>(Le(b, p + 12, 4));
      w.bits = static_cast<int>(Le(b, p + 22, 2));
      // Bytes a second must follow from the other fields: 22050 samples of one 16-bit channel give
      // 44100. A player that trusts either figure then gets the same speed.
      if (Le(b, p + 16, 4) != static_cast<std::uint32_t>(w.rate * w.channels * w.bits / 8))
        w.error = name + ": byte rate disagrees with the format";
    } else if (id == 0x64617461) {  // "data"
      data = true;
      // Each pair of bytes becomes one signed sample, so FF FF is -1. The bound i + 1 < size drops
      // an odd last byte instead of reading past the chunk.
      for (std::size_t i = 0; i + 1 < size; i += 2)
        w.samples.push_back(static_cast<std::int16_t>(Le(b, p + 8 + i, 2)));
    }
    // Chunks start on even offsets, and the padding byte is not part of the size: a chunk of 5
    // bytes moves p by 8 + 5 + 1 = 14. Chunks with other names are passed over the same way.
    p += 8 + size + (size & 1);
  }
  if (w.error.empty() && !data) w.error = name + ": no data chunk";
  return w;
}

// The root mean square over [from, to), which must not be empty because the sum is divided by its
// length. Samples 3 and -4 give the root of 25 / 2, about 3.5.
double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(Explosion, IsAShortMono16BitPcmBurst) {
  const Wave w = LoadWav("Bak1.wav");
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << w.rate;
  // The length in seconds divides by the rate, so a zero must end the test first.
  ASSERT_GT(w.rate, 0);
  const double seconds = static_cast<double>(w.samples.size()) / w.rate;
  EXPECT_GE(seconds, 0.3);
  EXPECT_LE(seconds, 0.8);
}

TEST(Explosion, PeaksBetweenMinusSixAndMinusOneDecibel) {
  const Wave w = LoadWav("Bak1.wav");
  ASSERT_EQ(w.error, "");
  ASSERT_FALSE(w.samples.empty());
  int peak = 0;
  // Widened to int before the sign is dropped: -32768 has no positive counterpart in 16 bits.
  for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(int{s}));
  // Decibels relative to the largest sample, 32767. The two limits admit peaks from about 16423 to
  // 29203. Pure silence gives minus infinity and fails the lower one.
  const double dbfs = 20 * std::log10(peak / 32767.0);
  EXPECT_LE(dbfs, -1.0);
  EXPECT_GE(dbfs, -6.0) << "too quiet to carry over the music";
}

TEST(Explosion, FadesInAndOutWithoutAClickAndDecays) {
  const Wave w = LoadWav("Bak1.wav");
  ASSERT_EQ(w.error, "");
  // Guarantees that front and back exist and that a tenth holds at least 100 samples, so neither
  // Rms range is empty.
  ASSERT_GE(w.samples.size(), 1000u);
  // About -54 dBFS: a step this small at either end is inaudible.
  EXPECT_LE(std::abs(int{w.samples.front()}), 64);
  EXPECT_LE(std::abs(int{w.samples.back()}), 64);
  const std::size_t tenth = w.samples.size() / 10;
  // Compares the loudness of the first and last tenths. A factor of 10 in amplitude is 20 dB.
  EXPECT_GT(Rms(w.samples, 0, tenth),
            10 * Rms(w.samples, w.samples.size() - tenth, w.samples.size()))
      << "an explosion dies away; this one does not";
}

// The generator itself.

struct Generated {
  // The exit status, or -1 when the command did not exit normally, so that a crash cannot be taken
  // for success.
  int status;
  std::string log;
  Bytes output;
  // Kept apart from output because an empty file and no file at all both leave output empty.
  bool written;
};

// Runs the generator on a source text; the scratch files are named after the running test and
// process, so tests run in parallel, and other builds' runs of the same test, do not share them.
Generated Generate(const std::string& kind, const std::string& source) {
  const std::string base = testing::TempDir() + "t5_assetgen_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(getpid());
  const std::string src = base + ".src", out = base + ".out", log = base + ".log";
  // Clears what an earlier run may have left under this name, for instance from the previous case
  // of the same test. Otherwise written could be true for a run that wrote nothing.
  std::remove(out.c_str());
  // The unnamed stream closes at the end of the statement, so the source is complete on disk
  // before the generator starts.
  std::ofstream(src) << source;
  // The quotes keep a path with spaces in one piece for the shell. Standard error goes to the log,
  // where the tests look for the complaint.
  const std::string command =
      "'" + Built("assetgen") + "' " + kind + " '" + src + "' '" + out + "' 2>'" + log + "'";
  const int rc = std::system(command.c_str());
  std::ifstream logIn(log);
  Generated g{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1,
              std::string(std::istreambuf_iterator<char>(logIn), std::istreambuf_iterator<char>()),
              {},
              false};
  g.written = std::ifstream(out).good();
  g.output = ReadFile(out);
  return g;
}

// Icons: PNG, 8-bit RGBA, its image data in stored deflate blocks as the generator writes them.
struct Rgba {
  // Empty when the load succeeded. Both icon loaders fill this type with the same pixel layout, so
  // that their results can be compared directly.
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // 0xAARRGGBB, top row first
};

// The CRC that PNG uses, worked out bit by bit without a table: start from all ones, shift towards
// the low end, and invert the result. The caller must make sure that at + n lies within b.
std::uint32_t Crc32(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = at; i < at + n; ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

Rgba LoadPng(const std::string& name) {
  Rgba png;
  const Bytes b = ReadFile(Built(name));
  const auto fail = [&](const std::string& why) {
    png.error = name + ": " + why;
    return png;
  };
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 8 || !std::equal(signature.begin(), signature.end(), b.begin()))
    return fail("not a PNG");
  Bytes zlib;
  bool ended = false;
  // 12 is the cost of an empty chunk: length, name and CRC, four bytes each. The loop stops at
  // IEND or when no whole chunk can follow.
  for (std::size_t at = 8; at + 12 <= b.size() && !ended;) {
    const std::size_t n = Be(b, at, 4);
    if (at + 12 + n > b.size()) return fail("a chunk runs past the end");
    const std::string type(b.begin() + static_cast<long>(at + 4),
                           b.begin() + static_cast<long>(at + 8));
    // The sum covers the name and the data but not the length, hence n + 4 bytes from at + 4. The
    // stored value follows the data.
    if (Crc32(b, at + 4, n + 4) != Be(b, at + 8 + n, 4)) return fail(type + " fails its CRC");
    if (type == "IHDR") {
      png.width = static_cast<int>(Be(b, at + 8, 4));
      png.height = static_cast<int>(Be(b, at + 12, 4));
      // Bytes 8, 9 and 12 of the header chunk: bit depth 8, colour type 6 for RGBA, and no
      // interlacing. The row arithmetic below holds for this layout only.
      if (b[at + 16] != 8 || b[at + 17] != 6 || b[at + 20] != 0)
        return fail("not 8-bit RGBA, not interlaced");
    }
    // The image data may be spread over several chunks, whose contents form one zlib stream when
    // joined. A deflate block may cross from one chunk to the next.
    if (type == "IDAT")
      zlib.insert(zlib.end(), b.begin() + static_cast<long>(at + 8),
                  b.begin() + static_cast<long>(at + 8 + n));
    ended = type == "IEND";
    at += 12 + n;
  }
  if (!ended || zlib.size() < 6) return fail("no image data or no end");
  Bytes raw;
  // Skips the two-byte zlib header.
  std::size_t at = 2;
  for (bool last = false; !last;) {
    // Bit 0 of the first byte marks the last block and bits 1 and 2 give its type, where 0 is
    // stored. Stored blocks end on a byte boundary, so each header starts on a whole byte.
    if (at + 5 > zlib.size() || (zlib[at] & 6) != 0) return fail("not stored deflate blocks");
    last = zlib[at] & 1;
    const std::size_t n = Le(zlib, at + 1, 2);
    // The length is followed by its complement as a check: 5 comes with 0xFFFA. A 16-bit length
    // holds at most 65535 bytes, so the 256-pixel icon, with 256 rows of 1025 bytes, takes at
    // least five blocks.
    if (Le(zlib, at + 3, 2) != (~n & 0xFFFF) || at + 5 + n > zlib.size())
      return fail("a broken stored block");
    raw.insert(raw.end(), zlib.begin() + static_cast<long>(at + 5),
               zlib.begin() + static_cast<long>(at + 5 + n));
    at += 5 + n;
  }
  // Adler-32 over the unpacked bytes: a is 1 plus their sum and c the sum of the successive values
  // of a, both modulo 65521. A single byte 5 gives a = c = 6, so 0x00060006.
  std::uint32_t a = 1, c = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    c = (c + a) % 65521;
  }
  // Exactly the four bytes of the sum may remain after the last block.
  if (at + 4 != zlib.size() || Be(zlib, at, 4) != (c << 16 | a))
    return fail("the Adler-32 sum is wrong");
  // Each row starts with one byte naming its filter, so a row of 64 pixels takes 1 + 256 = 257
  // bytes.
  const std::size_t row = 1 + 4 * static_cast<std::size_t>(png.width);
  if (raw.size() != row * static_cast<std::size_t>(png.height))
    return fail("the image data has the wrong size");
  for (int y = 0; y < png.height; ++y) {
    const std::size_t r = row * static_cast<std::size_t>(y);
    // Filter 0 means the bytes are the pixels themselves. Any other filter stores differences,
    // which this reader does not undo.
    if (raw[r] != 0) return fail("a filtered row");
    for (int x = 0; x < png.width; ++x) {
      const std::size_t p = r + 1 + 4 * static_cast<std::size_t>(x);
      // The file's order is red, green, blue, alpha; alpha moves to the top byte.
      png.px.push_back(std::uint32_t{raw[p + 3]} << 24 | std::uint32_t{raw[p]} << 16 |
                       std::uint32_t{raw[p + 1]} << 8 | raw[p + 2]);
    }
  }
  return png;
}

// The window's icon: a 32-bit BMP with a BITMAPV4HEADER and an alpha mask, bottom-up.
Rgba LoadBmp32(const std::string& name) {
  Rgba bmp;
  const Bytes b = ReadFile(Built(name));
  // 122 bytes are the 14-byte file header plus the 108-byte V4 header. Compression 3 means that
  // colour masks are given, and the one at offset 66 must put alpha in the top byte.
  if (b.size() < 122 || b[0] != 'B' || b[1] != 'M' || Le(b, 14, 4) != 108 || Le(b, 28, 2) != 32 ||
      Le(b, 30, 4) != 3 || Le(b, 66, 4) != 0xFF000000u) {
    bmp.error = name + ": not a 32-bit BMP with alpha";
    return bmp;
  }
  bmp.width = static_cast<int>(Le(b, 18, 4));
  bmp.height = static_cast<int>(Le(b, 22, 4));
  const std::size_t offset = Le(b, 10, 4);
  // Pixels of four bytes fill whole rows without padding, so width times height gives the exact
  // size.
  if (offset + 4 * static_cast<std::size_t>(bmp.width * bmp.height) != b.size()) {
    bmp.error = name + ": sizes do not match the file";
    return bmp;
  }
  // Starts at the last row of the file, which is the top of the picture, so that px has the same
  // order as LoadPng gives.
  for (int y = bmp.height - 1; y >= 0; --y)
    for (int x = 0; x < bmp.width; ++x)
      bmp.px.push_back(Le(b, offset + 4 * static_cast<std::size_t>(y * bmp.width + x), 4));
  return bmp;
}

TEST(Icons, EverySizeShowsTheShipSpriteWithItsOwnColoursOnATransparentSquare) {
  const Bitmap sheet = LoadBmp("my.bmp");
  ASSERT_TRUE(sheet.error.empty()) << sheet.error;
  std::set<std::uint32_t> ship;  // the level ship's painted colours, where its mask is black
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (sheet.At(x, 16 + y) == Black) ship.insert(sheet.At(x, y));
  // At 0 the growth check passes for the first size, which has nothing smaller to be compared
  // with.
  size_t previous = 0;
  // The order must stay ascending, since each size is measured against the one before it.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name =
        "icons/" + std::to_string(size) + "x" + std::to_string(size) + "/type5806.png";
    const Rgba icon = LoadPng(name);
    ASSERT_TRUE(icon.error.empty()) << icon.error;
    EXPECT_EQ(icon.width, size) << name;
    EXPECT_EQ(icon.height, size) << name;
    std::set<std::uint32_t> colours;
    size_t opaque = 0;
    for (std::uint32_t p : icon.px) {
      EXPECT_TRUE(p >> 24 == 0 || p >> 24 == 255) << name << ": a pixel neither clear nor opaque";
      if (p >> 24 == 0) continue;
      ++opaque;
      colours.insert(p & 0xFFFFFF);
    }
    // The sets must be equal, so a blended colour from smooth scaling fails as much as a colour of
    // the ship that got lost.
    EXPECT_EQ(colours, ship) << name << ": not the ship's colours";
    EXPECT_GT(opaque, static_cast<size_t>(size * size) / 4)
        << name << ": the ship is lost in its square";
    EXPECT_LT(opaque, static_cast<size_t>(size * size) * 3 / 4)
        << name << ": no transparent ground";
    // The smallest step, 48 to 64, multiplies the area by about 1.78, so a factor of 1.5 leaves
    // room for rounding. With 900 opaque pixels at 48, the next size needs at least 1350.
    EXPECT_GE(opaque, previous * 3 / 2) << name << ": not scaled up from the smaller size";
    previous = opaque;
  }
}

TEST(Icons, TheWindowIconIsTheDesktopsSixtyFourPixelIcon) {
  const Rgba window = LoadBmp32("icon.bmp"), desktop = LoadPng("icons/64x64/type5806.png");
  ASSERT_TRUE(window.error.empty()) << window.error;
  ASSERT_TRUE(desktop.error.empty()) << desktop.error;
  EXPECT_EQ(window.width, 64);
  EXPECT_EQ(window.height, 64);
  // Compares alpha and position as well as colour, which works because both loaders deliver
  // 0xAARRGGBB with the top row first.
  EXPECT_TRUE(window.px == desktop.px) << "the window's icon differs from the desktop's";
}

TEST(AssetGenerator, RebuildsEveryAssetByteForByte) {
  const struct {
    const char* kind;
    const char* source;
    const char* built;
  } assets[] = {
      {"sheet", "my.txt", "my.bmp"},     {"sheet", "zako.txt", "zako.bmp"},
      {"sheet", "boss.txt", "boss.bmp"}, {"song", "op.mml", "op.mid"},
      {"song", "bgm.mml", "bgm.mid"},    {"song", "boss.mml", "boss.mid"},
      {"sound", "bak1.txt", "Bak1.wav"},
  };
  // Runs the generator afresh on each source and compares with the file in the build folder. This
  // fails if the output varies between runs as well as if the built file no longer matches its
  // source.
  for (const auto& a : assets) {
    const Generated g =
        Generate(a.kind, Slurp(std::string(T5_SOURCE_DIR) + "/tools/assets/" + a.source));
    ASSERT_EQ(g.status, 0) << a.source << ": " << g.log;
    EXPECT_TRUE(g.output == ReadFile(Built(a.built))) << a.built << " differs from a fresh build";
  }
}

// The least a song needs before its notes. It ends in a newline, so a case can append notes,
// another track or a faulty line directly. The one track uses channel 1, which appears as 0 in the
// parsed notes.
const std::string SongHead =
    "tempo 120\nmeter 4 4\ntail 4\ndrum K 36\ntrack T channel 1 program 1\nq8\n";

TEST(AssetGenerator, ReadsLengthsTiesChordsRepeatsAndTransposition) {
  const struct {
    const char* mml;
    // The times can be worked out by hand: e8. is 240 + 120 = 360 ticks, c1 tied to c4 is 1920 +
    // 480 = 2400, and q4 sounds a quarter note for half its 480 ticks while q8 sounds it in full.
    // In the last case k2 and _1 add up: 60 + 2 + 1 = 63.
    std::vector<Note> expected;  // channel, key, on, off (480 ticks a beat)
  } cases[] = {
      {"o4 c4 d8 e8.", {{0, 60, 0, 480}, {0, 62, 480, 720}, {0, 64, 720, 1080}}},
      {"o4 c1 & | c4", {{0, 60, 0, 2400}}},
      {"o4 {ce>g}2", {{0, 60, 0, 960}, {0, 64, 0, 960}, {0, 79, 0, 960}}},
      {"o4 l8 [c]3 > c < c",
       {{0, 60, 0, 240},
        {0, 60, 240, 480},
        {0, 60, 480, 720},
        {0, 72, 720, 960},
        {0, 60, 960, 1200}}},
      {"o5 c+4 d-4 e+4 q4 c4",
       {{0, 73, 0, 480}, {0, 73, 480, 960}, {0, 77, 960, 1440}, {0, 72, 1440, 1680}}},
      {"o4 k2 c4 _1 c4 k0 c4 _0 c4",
       {{0, 62, 0, 480}, {0, 63, 480, 960}, {0, 61, 960, 1440}, {0, 60, 1440, 1920}}},
  };
  for (const auto& c : cases) {
    const Generated g = Generate("song", SongHead + c.mml + "\n");
    ASSERT_EQ(g.status, 0) << c.mml << ": " << g.log;
    const Midi midi = ParseMidi(g.output, c.mml);
    ASSERT_EQ(midi.error, "");
    // The conductor's track and the one track T, whose notes are therefore at index 1.
    ASSERT_EQ(midi.tracks.size(), 2u);
    auto notes = midi.tracks[1].notes;
    // The parser lists notes by release, so they are put in order of start. The notes of a chord
    // start together and go from low to high, as the expected lists have them.
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      return a.on != b.on ? a.on < b.on : a.key < b.key;
    });
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(notes.size(), c.expected.size()) << c.mml;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].key, c.expected[i].key) << c.mml << " note " << i;
      EXPECT_EQ(notes[i].on, c.expected[i].on) << c.mml << " note " << i;
      EXPECT_EQ(notes[i].off, c.expected[i].off) << c.mml << " note " << i;
    }
  }
}

TEST(AssetGenerator, RefusesBrokenSourcesAndWritesNothing) {
  // A valid beginning of 16 by 8 pixels with X as its only colour, so that the fault comes from
  // what a case adds. For example, a sprite 4 wide at 14 would reach column 18.
  const std::string sheet = "sheet 16 8\ncolour X ff0000\n";
  const struct {
    const char* kind;
    std::string source;
    // A part of the message expected on standard error. It ties the refusal to the intended fault,
    // so that a case cannot pass because of some other error.
    const char* complaint;
  } cases[] = {
      {"sheet",
       sheet +
           "sprite a 4 2 at 0 0 mask 0 4\nXXXX\nXXXX\nsprite b 4 2 at 2 0 mask 8 0\nXXXX\nXXXX\n",
       "overlaps"},
      {"sheet", sheet + "sprite a 4 2 at 0 0 mask 0 4\nXXXXX\nXXXX\n", "wide"},
      {"sheet", sheet + "sprite a 4 2 at 0 0 mask 0 4\nXXYX\nXXXX\n", "not in the palette"},
      {"sheet", sheet + "sprite a 4 2 at 14 0 mask 0 4\nXXXX\nXXXX\n", "outside"},
      {"sheet", sheet + "sprite a 4 2 at 0 0 mask shared 8 0\nXXXX\nXXXX\n", "shared mask"},
      {"song", SongHead + "o4 c2 | c2\n", "bar line"},
      {"song", SongHead + "c1\ntrack U channel 2 program 1\nc2\n", "lasts"},
      {"song", SongHead + "$nothing\n", "no phrase"},
      {"song", SongHead + "c4 & d4\n", "tie"},
      {"song", SongHead + "K4\n", "channel 10"},
      {"sound", "length 0.1\nfade_in 0.06\nfade_out 0.06\nlayer tone level 1\n", "fades"},
  };
  for (const auto& c : cases) {
    const Generated g = Generate(c.kind, c.source);
    EXPECT_NE(g.status, 0) << c.source;
    EXPECT_NE(g.log.find(c.complaint), std::string::npos)
        << "expected '" << c.complaint << "' in: " << g.log;
    // Generate removes the old output first, so a file found here would come from this very run.
    EXPECT_FALSE(g.written) << c.source;
  }
}
}  // namespace
