// The programs a piece selects, and the sound font cut to them: FluidSynth renders the same
// samples from the cut font as from the whole file.
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "platform/media.h"
#include "platform/midi.h"
#include "platform/musicfont.h"

namespace {
namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A format-0 MIDI file of one track holding `events` (with their delta times) and its end.
std::string MidiWith(const std::vector<uint8_t>& events) {
  std::vector<uint8_t> track = events;
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string file = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18);
  for (int shift : {24, 16, 8, 0}) file += static_cast<char>(track.size() >> shift);
  return file + std::string(track.begin(), track.end());
}

std::bitset<128> Programs(std::initializer_list<int> programs) {
  std::bitset<128> set;
  for (int p : programs) set.set(static_cast<size_t>(p));
  return set;
}

TEST(MidiPrograms, TheProgramsSelectedOnAnyChannel) {
  const struct {
    const char* what;
    std::string midi;
    std::bitset<128> programs;
  } cases[] = {
    {"none selected", MidiWith({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}), {}},
    {"on two channels", MidiWith({0x00, 0xC0, 5, 0x00, 0xC9, 16}), Programs({5, 16})},
    {"in running status", MidiWith({0x00, 0xC3, 7, 0x10, 8, 0x10, 0x90, 60, 100}), Programs({7, 8})},
    {"among other events", MidiWith({0x00, 0xB0, 0, 1, 0x00, 0xD0, 9, 0x00, 0xC0, 40, 0x00, 0xFF, 0x51, 3, 7, 0xA1, 0x20}), Programs({40})},
    {"not a MIDI file", "RIFF not at all", {}},
    {"cut short in a track", MidiWith({0x00, 0xC0, 5}).substr(0, 20), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MidiPrograms(c.midi), c.programs) << c.what;
}

class CutFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = FindSoundFont();
    if (font.empty()) GTEST_SKIP() << "no sound font";
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 44100);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  }
  void TearDown() override {
    if (settings) delete_fluid_settings(settings);
  }
  // The first `seconds` of a piece as FluidSynth renders it from the cut font, or from the
  // whole file when `cut` is null.
  std::vector<int16_t> Render(const std::string& midi, CutFont* cut, double seconds, int* presets = nullptr) {
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool loaded = cut ? LoadCutFont(synth, settings, cut) : fluid_synth_sfload(synth, font.c_str(), 1) != FLUID_FAILED;
    EXPECT_TRUE(loaded);
    if (presets) *presets = CountPresets(synth);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, midi.data(), midi.size());
    fluid_player_play(player);
    std::vector<int16_t> out(static_cast<size_t>(seconds * 44100) * 2);
    for (size_t at = 0; at < out.size(); at += 2 * 4096) {
      int frames = static_cast<int>(std::min<size_t>(4096, (out.size() - at) / 2));
      fluid_synth_write_s16(synth, frames, out.data() + at, 0, 2, out.data() + at, 1, 2);
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    return out;
  }
  static int CountPresets(fluid_synth_t* synth) {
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
    CutFont* cut = CutSoundFont(font, MidiPrograms(midi));
    ASSERT_NE(cut, nullptr) << font << " not cut for " << name;
    int whole = 0, kept = 0;
    std::vector<int16_t> fromWhole = Render(midi, nullptr, 8, &whole), fromCut = Render(midi, cut, 8, &kept);
    FreeCutFont(cut);
    EXPECT_TRUE(fromWhole == fromCut) << name << ": the cut font sounds different";
    EXPECT_GT(*std::max_element(fromCut.begin(), fromCut.end()), 1000) << name << " is silent";
    EXPECT_LT(kept, whole / 4) << name << ": " << kept << " presets kept of " << whole;
  }
}

TEST_F(CutFontTest, OnlyASoundFontWhosePresetsComeLastIsCut) {
  std::string whole = Slurp(font);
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
    std::ofstream(file, std::ios::binary) << c.bytes;
    CutFont* cut = CutSoundFont(file.string(), Programs({0, 1}));
    EXPECT_EQ(cut, nullptr) << c.what;
    FreeCutFont(cut);
  }
  EXPECT_EQ(CutSoundFont((dir / "missing.sf2").string(), Programs({0})), nullptr);
  fs::remove_all(dir);
}
}  // namespace
