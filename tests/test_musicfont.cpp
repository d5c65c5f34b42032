// What a piece plays, and the sound font cut to it: FluidSynth renders the same
// samples from the cut font as from the whole file.
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/musicfont.h"
#include "sound/engine/stream.h"
#include "sound/media.h"
#include "tests/support/fixture.h"

namespace {
namespace fs = std::filesystem;

// A MIDI file of these tracks, each holding its events (with their delta times) and its end.
std::string MidiOf(const std::vector<std::vector<uint8_t>>& tracks) {
  // The lengths are given because the literals hold zero bytes, which would otherwise end them
  // early. The track count fills only the low byte of its field, so this serves up to 255 tracks.
  // The last two bytes set 96 ticks to a quarter note.
  std::string file =
      std::string("MThd\0\0\0\6\0\1\0", 11) + char(tracks.size()) + std::string("\0\x60", 2);
  // Taken by value, so the end event is added to a copy and the caller's events stay as they were.
  for (std::vector<uint8_t> track : tracks) {
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    file += "MTrk";
    // The length goes out high byte first and counts the end event: 8 bytes of events give 12,
    // written 00 00 00 0C.
    for (int shift : {24, 16, 8, 0}) file += static_cast<char>(track.size() >> shift);
    file += std::string(track.begin(), track.end());
  }
  return file;
}

// What a piece plays, written as program: keys.
using Played = std::map<int, std::set<int>>;

// Turns the use into a map that compares and prints easily. A program without keys gets no entry,
// and its flag in `programs` must agree with that.
Played PlayedBy(const MidiUse& use) {
  Played played;
  for (int p = 0; p < 128; ++p) {
    EXPECT_EQ(use.programs[static_cast<size_t>(p)], use.keys[p].any()) << "program " << p;
    for (int k = 0; k < 128; ++k)
      if (use.keys[p][static_cast<size_t>(k)]) played[p].insert(k);
  }
  return played;
}

// A key struck at the very tick of a program change counts for both programs: in the running
// status case key 50 lands under 7 and 8, while key 60, 16 ticks later, lands under 8 alone.
// Tracks are followed on one clock: the change at tick 32 falls between key 70 at 16 and key 72 at
// 48. The truncated file keeps its 14-byte header, the 8-byte track header and 4 of the track's 11
// bytes, and must give nothing at all.
TEST(MidiUsed, TheProgramsThatSoundAndTheKeysEachPlays) {
  const struct {
    const char* what;
    std::string midi;
    Played played;
  } cases[] = {
      {"no program selected: program 0",
       MidiOf({{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}}),
       {{0, {60}}}},
      {"a program on each of two channels",
       MidiOf({{0x00, 0xC0, 5, 0x00, 0xC9, 16, 0x10, 0x90, 60, 90, 0x00, 0x99, 36, 90}}),
       {{5, {60}}, {16, {36}}}},
      {"a program that plays nothing does not sound",
       MidiOf({{0x00, 0xC1, 9, 0x00, 0xC0, 5, 0x10, 0x90, 62, 90}}),
       {{5, {62}}}},
      {"a key at velocity 0 is a release",
       MidiOf({{0x00, 0xC0, 5, 0x10, 0x90, 62, 90, 0x10, 0x90, 64, 0}}),
       {{5, {62}}}},
      {"a change in running status, a key at the tick of a change",
       MidiOf({{0x00, 0xC3, 7, 0x10, 8, 0x00, 0x93, 50, 100, 0x10, 0x93, 60, 100}}),
       {{7, {50}}, {8, {50, 60}}}},
      {"a change in one track for the keys of another, in time",
       MidiOf({{0x20, 0xC2, 40}, {0x10, 0x92, 70, 90, 0x20, 0x92, 72, 90}}),
       {{0, {70}}, {40, {72}}}},
      {"among other events",
       MidiOf({{0x00, 0xB0, 0, 1, 0x00, 0xD0, 9,    0x00, 0xC0, 40, 0x00,
                0xFF, 0x51, 3, 7, 0xA1, 0x20, 0x00, 0x90, 30,   1}}),
       {{0, {30}}, {40, {30}}}},
      {"not a MIDI file", "RIFF not at all", {}},
      {"cut short in a track", MidiOf({{0x00, 0xC0, 5, 0x00, 0x90, 60, 100}}).substr(0, 26), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayedBy(MidiUsed(c.midi)), c.played) << c.what;
}

class CutFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = FindSoundFont();
    // The skip leaves SetUp before the settings exist, yet TearDown still runs, hence its null
    // check.
    if (font.empty()) GTEST_SKIP() << "no sound font";
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 44100);
    // Samples are loaded as presets come into use, so the whole font need not be read into memory
    // for each render.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  }
  void TearDown() override {
    if (settings) delete_fluid_settings(settings);
  }
  // The first `frames` of a piece as FluidSynth renders it from the cut font, or from the
  // whole file when `cut` is null.
  std::vector<int16_t> Render(const std::string& midi, CutFont* cut, size_t frames,
                              int* presets = nullptr) {
    // A new synthesizer for each render, so no voices or controller state carry over from the one
    // before.
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool loaded = cut ? LoadCutFont(synth, settings, cut)
                      : fluid_synth_sfload(synth, font.c_str(), 1) != FLUID_FAILED;
    EXPECT_TRUE(loaded);
    if (presets) *presets = CountPresets(synth);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, midi.data(), midi.size());
    fluid_player_play(player);
    std::vector<int16_t> out(frames * 2);
    // `at` counts samples, two to a frame, so a step is 4096 frames. Eight seconds is 352800
    // frames: 86 full blocks, then one of 544.
    for (size_t at = 0; at < out.size(); at += 2 * 4096) {
      int frames = static_cast<int>(std::min<size_t>(4096, (out.size() - at) / 2));
      // Left and right go to the same buffer at offsets 0 and 1 with a stride of 2, which
      // interleaves them. Rendering is also what moves the player on, so no audio device or real
      // time is involved.
      fluid_synth_write_s16(synth, frames, out.data() + at, 0, 2, out.data() + at, 1, 2);
    }
    // The player is attached to the synthesizer and has to go first.
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    return out;
  }
  static int CountPresets(fluid_synth_t* synth) {
    // Index 0 is the top of the font stack, here the one font Render loaded.
    fluid_sfont_t* sfont = fluid_synth_get_sfont(synth, 0);
    if (!sfont) return 0;
    int n = 0;
    fluid_sfont_iteration_start(sfont);
    while (fluid_sfont_iteration_next(sfont)) ++n;
    return n;
  }
  std::string font;
  fluid_settings_t* settings = nullptr;
};

TEST_F(CutFontTest, TheGamesPiecesSoundTheSameFromTheCutFontWithFewerPresets) {
  for (const char* name : {"op.mid", "bgm.mid", "boss.mid"}) {
    fs::path piece = fs::path(T5_BINARY_DIR) / name;
    if (!fs::exists(piece)) GTEST_SKIP() << "no " << name << " in the build";
    std::string midi = Slurp(piece);
    CutFont* cut = CutSoundFont(font, MidiUsed(midi));
    // This has to stop the test: Render takes a null cut to mean the whole file, so the comparison
    // would pass by setting the whole font against itself.
    ASSERT_NE(cut, nullptr) << font << " not cut for " << name;
    int whole = 0, kept = 0;
    std::vector<int16_t> fromWhole = Render(midi, nullptr, 8 * 44100, &whole),
                         fromCut = Render(midi, cut, 8 * 44100, &kept);
    // Freed only now, after Render has deleted the synthesizer that used it.
    FreeCutFont(cut);
    // Compared as a plain truth value so that a failure does not print the samples.
    EXPECT_TRUE(fromWhole == fromCut) << name << ": the cut font sounds different";
    // Two silent renders would also be equal; a peak above 1000 rules that out.
    EXPECT_GT(*std::max_element(fromCut.begin(), fromCut.end()), 1000) << name << " is silent";
    EXPECT_LT(kept, whole / 4) << name << ": " << kept << " presets kept of " << whole;
  }
}

// The stream renders from the cut font with fewer voices than FluidSynth's 256: the game's pieces
// as it renders them ahead are, to their last frame, what the whole font gives with all of them.
// The entry holds them compressed, with their length; the audio compared is what the stream's
// synthesizer gave the compression.
TEST_F(CutFontTest, TheGamesPiecesRenderedAheadAreWhatTheWholeFontGivesWithAllItsVoices) {
  // Render builds its synthesizer from these settings, and gain scales the samples, so the exact
  // comparison below depends on it.
  fluid_settings_setnum(settings, "synth.gain", 1.0);
  fs::path folder = fs::temp_directory_path() / ("t5ahead-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"op.mid", "bgm.mid", "boss.mid"}) {
    fs::path piece = fs::path(T5_BINARY_DIR) / name;
    if (!fs::exists(piece)) GTEST_SKIP() << "no " << name << " in the build";
    std::string midi = Slurp(piece);
    std::string entry = MusicRenderAhead(midi, 44100, font, folder.string());
    ASSERT_FALSE(entry.empty()) << name;
    std::string bytes = Slurp((folder / entry).string());
    music::CacheHeader h{};
    // Checked before the copy, which reads a full header; something must follow the header too.
    ASSERT_GT(bytes.size(), sizeof h) << name;
    std::memcpy(&h, bytes.data(), sizeof h);
    ASSERT_GT(h.frames, 4u * 44100) << name;

    music::Piece p;
    p.midi = midi;
    p.seconds = MidiSeconds(midi);
    std::vector<int16_t> rendered, block(2 * music::BlockFrames);
    ASSERT_TRUE(music::StartPlayer(p)) << name;
    // Synthesise returns the frames it made, and 0 ends the piece. Just those frames are taken, as
    // a block may be part filled, and the running total in `p.rendered` is advanced here by the
    // caller.
    while (int frames = music::Synthesise(p, block.data())) {
      rendered.insert(rendered.end(), block.begin(), block.begin() + 2 * frames);
      p.rendered += static_cast<uint64_t>(frames);
    }
    music::FreeSynth(p);
    EXPECT_EQ(rendered.size() / 2, h.frames) << name << ": the entry's length";
    // Render is asked for exactly the entry's length, so a piece that came out longer or shorter
    // fails here as well.
    EXPECT_TRUE(rendered == Render(midi, nullptr, h.frames))
        << name << " renders otherwise than from the whole font with 256 voices";
  }
  fs::remove_all(folder);
}

TEST_F(CutFontTest, OnlyASoundFontWhosePresetsComeLastIsCut) {
  std::string whole = Slurp(font);
  // Bytes 4 to 7 hold the size of all that follows the first 8. Correcting it makes the appended
  // chunk a proper part of the file, so its place after the presets is what gets it refused.
  auto patchRiffSize = [](std::string f) {
    uint32_t size = static_cast<uint32_t>(f.size() - 8);
    std::memcpy(&f[4], &size, 4);  // little-endian machines only build this
    return f;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a sound font", "RIFF\4\0\0\0WAVE"},
      {"empty", ""},
      {"a chunk after the presets", patchRiffSize(whole + std::string("LIST\4\0\0\0junk", 12))},
      {"cut short in the presets", whole.substr(0, whole.size() - 100)},
  };
  fs::path dir = fs::temp_directory_path() / ("t5font-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& c : cases) {
    fs::path file = dir / "font.sf2";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the font is read. Opening it also empties what the last case wrote.
    std::ofstream(file, std::ios::binary) << c.bytes;
    CutFont* cut = CutSoundFont(file.string(), MidiUsed(MidiOf({{0x00, 0x90, 60, 100}})));
    EXPECT_EQ(cut, nullptr) << c.what;
    // Null whenever the case passes; a cut made against expectation is still released.
    FreeCutFont(cut);
  }
  EXPECT_EQ(CutSoundFont((dir / "missing.sf2").string(), MidiUsed(MidiOf({{0x00, 0x90, 60, 100}}))),
            nullptr);
  fs::remove_all(dir);
}
}  // namespace
