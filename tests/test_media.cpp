// The media players' command words and mode: the state machine as the headless run keeps
// it, the same words over the real mixer, and music that really sounds.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>
#include "platform/audio/audio.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/stream.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "tests/support/fixture.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("t5media-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A one-track MIDI file of a single note, `ticks` long at 96 ticks a beat, 120 beats a minute.
std::string TinyMidi(const std::string& name, int ticks) {
  // clang-format off
  std::vector<uint8_t> track = {
    0x00, 0xC0, 0x00,                                  // piano
    0x00, 0x90, 60, 100,                               // note on
    static_cast<uint8_t>(0x80 | (ticks >> 7)), static_cast<uint8_t>(ticks & 0x7F), 0x80, 60, 0,
    0x00, 0xFF, 0x2F, 0x00,                            // end of track
  };
  // clang-format on
  std::vector<uint8_t> file = {
      'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  std::string path = (TempDir() / name).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), file.size());
  return path;
}

void Open(MediaPlayer& p, const std::string& device, const std::string& file) {
  p.Command("Close");
  p.DeviceType = device;
  p.FileName = file;
  p.Command("Open");
}

// Polls the mode until it reads `mode` or the time is up; true when it did.
bool WaitForMode(MediaPlayer& p, int mode, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (p.Mode() == mode) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return p.Mode() == mode;
}

class RealMixer : public ::testing::Test {
 protected:
  void SetUp() override { SetHeadless(false); }
  void TearDown() override {
    MMCbgm.Command("Close");
    MMCBak.Command("Close");
    MediaShutdown();
    SetHeadless(true);
    // The disk driver's files run to hundreds of MB; each test is a process of its own.
    std::error_code ignored;
    fs::remove_all(TempDir(), ignored);
  }
};
}  // namespace

TEST(MediaState, CommandWordsMoveTheModeAsTheGameReliesOn) {
  SetHeadless(true);
  std::string file = TinyMidi("state.mid", 96);
  // "end" stands for the piece playing out by itself.
  const struct {
    const char* word;
    int mode;
    const char* why;
  } steps[] = {
      {"Play", 524, "nothing open: no command opens anything"},
      {"Stop", 524, ""},
      {"Close", 524, "closing with nothing open is harmless"},
      {"Open", 525, "opened stopped at its start"},
      {"Play", 526, ""},
      {"Pause", 529, ""},
      {"end", 529, "a paused piece does not end"},
      {"Play", 526, "resumes where it was paused"},
      {"Stop", 525, ""},
      {"Play", 526, "goes on from where it stopped"},
      {"end", 525, "played to its end: stopped again"},
      {"Play", 525, "playing from the end is over at once"},
      {"Next", 525, ""},
      {"Prev", 525, "Next then Prev: at the start"},
      {"Play", 526, "so it plays again"},
      {"Next", 525, "moving stops it"},
      {"Play", 525, "at the end"},
      {"Prev", 525, ""},
      {"Play", 526, ""},
      {"Close", 524, "closed while playing"},
      {"Pause", 524, ""},
  };
  MediaPlayer& p = MMCbgm;
  p.DeviceType = "Sequencer";
  p.FileName = file;
  int line = 0;
  for (const auto& s : steps) {
    ++line;
    if (std::string(s.word) == "end") MediaMusicEnded();
    else p.Command(s.word);
    EXPECT_EQ(p.Mode(), s.mode) << "step " << line << " " << s.word << ": " << s.why;
  }
}

TEST(MediaState, OnlyAnOpenPieceEverReadsStopped) {
  SetHeadless(true);
  std::string file = TinyMidi("open.mid", 96);
  const struct {
    const char* device;
    std::string file;
    int mode;
  } cases[] = {
      {"Sequencer", file, 525},
      {"Sequencer", file + ".missing", 524},
      {"WaveAudio", file + ".missing", 524},
      {"Nonsense", file, 524},
      {"", file, 524},
  };
  for (const auto& c : cases) {
    Open(MMCbgm, c.device, c.file);
    EXPECT_EQ(MMCbgm.Mode(), c.mode) << c.device << " " << c.file;
    for (const char* w : {"Play", "Stop", "Prev", "Next", "Pause"}) {
      MMCbgm.Command(w);
      if (c.mode == 524) { EXPECT_EQ(MMCbgm.Mode(), 524) << w; }
    }
  }
  MMCbgm.Command("Close");
  MMCbgm.Command("Close");
  EXPECT_EQ(MMCbgm.Mode(), 524);
}

TEST_F(RealMixer, MidiGoesThroughFluidSynthWithTheGeneralMidiSoundfont) {
  ASSERT_TRUE(MediaInit());
  std::string font = MediaSoundFont();
  ASSERT_FALSE(font.empty()) << "MIDI would not go through FluidSynth";
  EXPECT_TRUE(fs::exists(font)) << font;
  if (!std::getenv("SDL_SOUNDFONTS")) { EXPECT_EQ(fs::path(font).filename(), "TimGM6mb.sf2"); }
}

TEST_F(RealMixer, APieceStopsAtItsEndAndStopAndPauseKeepItsPlace) {
  ASSERT_TRUE(MediaInit());
  std::string file = TinyMidi("short.mid", 48);  // a quarter of a second
  MediaPlayer& p = MMCbgm;
  Open(p, "Sequencer", file);
  ASSERT_EQ(p.Mode(), 525) << "the file did not load";

  auto start = Clock::now();
  p.Command("Play");
  EXPECT_EQ(p.Mode(), 526) << "Play returns at once, playing";
  // Stopped once its last event has played, not when the synthesizer falls silent two or
  // three seconds later: told by the frames played, which a busy machine does not stretch.
  const uint64_t length = 44100 / 4;
  bool ended = false;
  for (auto until = Clock::now() + std::chrono::seconds(30); !ended && Clock::now() < until;) {
    uint64_t before = MusicFramesPlayed();
    ended = p.Mode() == 525;
    if (!ended) {
      ASSERT_LT(before, length) << "played to its end and still playing";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(ended) << "the piece never ended";
  EXPECT_GE(MusicFramesPlayed(), length) << "ended before it was played";
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(took, 200) << "the mixer runs one audio buffer ahead of what is heard";

  // Held by Stop or Pause while the device plays twice the piece's length, it is still not
  // over. The device's frames are counted after the mix; the deadlines only keep a fault from
  // hanging the test.
  static std::atomic<uint64_t> Mixed;
  Mix_SetPostMix([](void*, Uint8*, int len) { Mixed += static_cast<uint64_t>(len) / 4; }, nullptr);
  auto until = [](const std::function<bool()>& ok) {
    for (auto end = Clock::now() + std::chrono::seconds(30); !ok() && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ok();
  };
  for (const char* hold : {"Stop", "Pause"}) {
    p.Command("Prev");
    p.Command("Play");
    ASSERT_TRUE(until([] { return MusicFramesPlayed() > 0; })) << hold << ": nothing played";
    p.Command(hold);
    int held = p.Mode();
    ASSERT_LT(MusicFramesPlayed(), length) << hold << " came after the end";
    uint64_t from = Mixed;
    ASSERT_TRUE(until([&] { return Mixed >= from + 2 * length; })) << "the device stopped";
    EXPECT_EQ(p.Mode(), held) << hold;
    p.Command("Play");
    EXPECT_EQ(p.Mode(), 526) << "Play after " << hold << " goes on, not from the end";
    EXPECT_TRUE(WaitForMode(p, 525, std::chrono::seconds(5))) << hold;
  }

  Mix_SetPostMix(nullptr, nullptr);

  p.Command("Next");
  p.Command("Prev");
  p.Command("Play");
  EXPECT_EQ(p.Mode(), 526) << "Next then Prev is the start";
  EXPECT_TRUE(WaitForMode(p, 525, std::chrono::seconds(5)));
}

TEST_F(RealMixer, AFileThatWillNotLoadLeavesThePlayerClosed) {
  ASSERT_TRUE(MediaInit());
  std::string junk = (TempDir() / "junk.mid").string(), pipe = (TempDir() / "pipe").string();
  std::ofstream(junk) << "not a MIDI file at all";
  fs::remove(pipe);
  mkfifo(pipe.c_str(), 0644);
  const struct {
    const char* device;
    std::string file;
  } cases[] = {
      {"Sequencer", junk}, {"Sequencer", junk + ".missing"},
      {"WaveAudio", junk}, {"Sequencer", pipe},
      {"WaveAudio", pipe},
  };
  for (const auto& c : cases) {
    MediaPlayer& p = std::string(c.device) == "Sequencer" ? MMCbgm : MMCBak;
    EXPECT_TRUE(ReturnsWithNoWriter(pipe, [&] { Open(p, c.device, c.file); }))
        << c.file << " was waited on";
    EXPECT_EQ(p.Mode(), 524) << c.file;
    p.Command("Play");
    EXPECT_EQ(p.Mode(), 524) << c.file;
  }
}

TEST_F(RealMixer, NoAudioDeviceMeansSilenceNotACrash) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  bool opened = MediaInit();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(opened);
  Open(MMCbgm, "Sequencer", TinyMidi("silent.mid", 48));
  MMCbgm.Command("Play");
  EXPECT_EQ(MMCbgm.Mode(), 524) << "a piece that cannot sound never reads stopped";
}

// A lost display ends the process through exit() with the sound still playing, as Xlib's own
// handler does: nothing the audio thread or the feeder uses may be destroyed under them.
TEST_F(RealMixer, TheDeviceTurnsOverTheBufferItWasGiven) {
  static std::atomic<int> Bytes;
  const std::string out = (TempDir() / "buffer.raw").string();
  for (int frames : {256, 8192, MediaDefaultFrames}) {
    SCOPED_TRACE(frames);
    Bytes = 0;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    MediaSetBufferFrames(frames);
    bool opened = MediaInit();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(opened);
    // What the mixer is handed each turn is the device's buffer, 16-bit stereo.
    Mix_SetPostMix([](void*, Uint8*, int len) { Bytes = len; }, nullptr);
    auto until = Clock::now() + std::chrono::seconds(60);
    while (Bytes == 0 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Mix_SetPostMix(nullptr, nullptr);
    EXPECT_EQ(Bytes / 4, frames);
    MediaHalt();
  }
  fs::remove(out);
}

TEST_F(RealMixer, ExitingWithMusicPlayingEndsWithTheStatusAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string piece = TinyMidi("exit.mid", 960);
  EXPECT_EXIT(
      {
        if (!MediaInit()) std::_Exit(9);
        Open(MMCbgm, "Sequencer", piece);
        MMCbgm.Command("Play");
        auto until = Clock::now() + std::chrono::seconds(60);
        while (MusicFramesPlayed() == 0 && Clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(MusicFramesPlayed() > 0 ? 3 : 8);
      },
      ::testing::ExitedWithCode(3), "");
}

// The disk driver writes what the mixer mixes to a file, faster than real time.
class DiskAudio : public RealMixer {
 protected:
  void SetUp() override {
    RealMixer::SetUp();
    StartDisk();
  }
  void StartDisk() {
    out = (TempDir() / "disk.raw").string();
    fs::remove(out);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    bool opened = MediaInit();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(opened);
  }
  // Seconds of sound written so far (44.1 kHz, 16-bit stereo).
  double Written() const { return fs::exists(out) ? fs::file_size(out) / 4.0 / 44100.0 : 0; }
  std::vector<int16_t> Samples() const {
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
  static int Peak(const std::vector<int16_t>& s, double from, double seconds) {
    size_t a = std::min(s.size(), static_cast<size_t>(from * 44100) * 2);
    size_t b = std::min(s.size(), a + static_cast<size_t>(seconds * 44100) * 2);
    int peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
  }
  // The disk driver plays some twenty times faster than real time, faster than a busy machine
  // renders; the mixer then fills with silence until the feeder catches up. Frames of silence
  // are left out, so that what is compared is the sound, wherever those gaps fell.
  static std::vector<int16_t> Heard(const std::vector<int16_t>& s) {
    std::vector<int16_t> heard;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
      if (s[i] != 0 || s[i + 1] != 0) heard.insert(heard.end(), {s[i], s[i + 1]});
    return heard;
  }
  // Waits until the music has played `seconds` of the piece; false when it stopped first.
  static bool PlayedFor(double seconds) {
    auto until = Clock::now() + std::chrono::seconds(60);
    while (MusicFramesPlayed() < seconds * 44100 && MMCbgm.Mode() == 526 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return MusicFramesPlayed() >= seconds * 44100 && MMCbgm.Mode() == 526;
  }
  std::string out;
};

// A piece that grows louder note by note: `notes` half-second notes, so where it is can be
// heard in how loud it is.
static std::string Crescendo(const std::string& name, int notes) {
  std::string path = TinyMidi(name, 48);
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00};
  for (int i = 0; i < notes; ++i) {
    uint8_t velocity = static_cast<uint8_t>(std::min(8 + 3 * i, 127));
    for (uint8_t b : {uint8_t(0x00), uint8_t(0x90), uint8_t(60), velocity, uint8_t(0x60),
                      uint8_t(0x80), uint8_t(60), uint8_t(0)})
      track.push_back(b);
  }
  for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);
  std::vector<uint8_t> file = {'M',
                               'T',
                               'h',
                               'd',
                               0,
                               0,
                               0,
                               6,
                               0,
                               0,
                               0,
                               1,
                               0,
                               96,
                               'M',
                               'T',
                               'r',
                               'k',
                               0,
                               0,
                               static_cast<uint8_t>(track.size() >> 8),
                               static_cast<uint8_t>(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), file.size());
  return path;
}

TEST_F(DiskAudio, APieceStoppedHalfwayStartsAgainFromItsBeginning) {
  std::string piece = Crescendo("crescendo.mid", 40);  // 20 seconds
  ASSERT_NEAR(MidiFileSeconds(piece), 20.0, 0.01);
  Open(MMCbgm, "Sequencer", piece);
  MMCbgm.Command("Play");
  ASSERT_TRUE(PlayedFor(10)) << "ended before 10 seconds";
  // What the game does to stop the music and, later, to loop it.
  MMCbgm.Command("Stop");
  double stopped = MusicFramesPlayed() / 44100.0;
  MMCbgm.Command("Prev");
  MMCbgm.Command("Next");
  MMCbgm.Command("Prev");
  MMCbgm.Command("Play");
  ASSERT_TRUE(WaitForMode(MMCbgm, 525, std::chrono::seconds(60)));
  MediaShutdown();
  // Where the pieces fall in the file depends on how busy the machine was; in the sound with
  // its gaps left out, the restart comes right after the first run's frames.
  std::vector<int16_t> sound = Heard(Samples());
  EXPECT_GE(sound.size() / 2 / 44100.0 - stopped, 19.9)
      << "the whole piece, not what was left of it";
  int first = Peak(sound, 0.5, 3), middle = Peak(sound, stopped - 1, 1),
      again = Peak(sound, stopped + 0.5, 3);
  ASSERT_GT(first, 0);
  EXPECT_GT(middle, 2 * first) << "the piece does not grow louder";
  EXPECT_LT(again, 1.5 * first) << "the restart went on from the middle";
}

// A sound server that goes away takes the device with it (SDL says so with an event on its audio
// thread): the game goes on silent, the music moving on by the clock, and the device is opened
// again by itself; an effect read meanwhile sounds once it is back.
TEST_F(DiskAudio, ADeviceThatWentAwayComesBackWithTheMusicWhereTheClockSaysItIs) {
  // The disk driver at about the pace of a real device, so that the feeder keeps the ring full.
  MediaShutdown();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", std::to_string(MediaDefaultFrames * 1000 / 44100).c_str(), 1);
  bool opened = MediaInit();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(opened);
  auto push = [](bool capture) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = 2;
    e.adevice.iscapture = capture ? 1 : 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  auto live = [] { return Mix_QuerySpec(nullptr, nullptr, nullptr) != 0; };
  Open(MMCbgm, "Sequencer", Crescendo("lost.mid", 40));
  MMCbgm.Command("Play");
  ASSERT_TRUE(PlayedFor(1));
  ::testing::internal::CaptureStderr();
  push(true);  // a microphone's, not ours
  AudioWatch();
  EXPECT_TRUE(live()) << "a capture device's removal closed the output";
  // What the device still takes once it is gone counts as played by the clock too.
  uint64_t before = MusicFramesPlayed();
  auto lost = Clock::now();
  push(false);
  AudioWatch();
  EXPECT_FALSE(live());
  EXPECT_TRUE(AudioIsOpen()) << "the players must still see the sound open";
  SetMediaFolder(T5_BINARY_DIR);
  OpenEffect("Bak1");
  // Short of the first retry, the music is read as a device would read it, by the clock.
  while (Clock::now() - lost < std::chrono::milliseconds(300)) {
    AudioWatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - lost).count();
  if (!live()) {  // a busy machine may have slept past the retry
    // A feeder starved on a busy machine leaves the ring short; stopped, it would not move.
    double moved = double(MusicFramesPlayed() - before);
    EXPECT_GE(moved, 0.5 * seconds * 44100) << "over " << seconds << " s";
    EXPECT_LE(moved, seconds * 44100 + 2.0 * MediaDefaultFrames) << "over " << seconds << " s";
  }
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!live() && Clock::now() < until) {
    AudioWatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string said, line;
  std::istringstream err(::testing::internal::GetCapturedStderr());
  while (std::getline(err, line))  // the disk driver says its own lines as it opens
    if (line.rfind("type5806:", 0) == 0) said += line + "\n";
  ASSERT_TRUE(live()) << "the device was never opened again: " << said;
  EXPECT_EQ(said,
            "type5806: the sound device went away (disk); playing on silent until it is back\n"
            "type5806: the sound is back (disk)\n");
  uint64_t back = MusicFramesPlayed();
  ASSERT_TRUE(PlayedFor(back / 44100.0 + 0.5))
      << "the music does not go on after the device came back";
  ASSERT_EQ(MMCBak.Mode(), 525) << "the effect read while the device was gone did not open";
  PlayEffect();
  EXPECT_EQ(MMCBak.Mode(), 526);
  EXPECT_TRUE(AudioChannelPlaying(MMCBak.channel));
}

TEST_F(DiskAudio, TheTitleMusicSoundsToItsEnd) {
  std::string op = std::string(T5_BINARY_DIR) + "/op.mid";
  if (!fs::exists(op)) GTEST_SKIP() << "no op.mid in the build";
  Open(MMCbgm, "Sequencer", op);
  ASSERT_EQ(MMCbgm.Mode(), 525);
  MMCbgm.Command("Play");
  bool ended = WaitForMode(MMCbgm, 525, std::chrono::seconds(60));
  double written = Written();
  MediaShutdown();
  ASSERT_TRUE(ended) << "op.mid did not come to its end";
  EXPECT_GE(written, MidiFileSeconds(op) - 0.1) << "played to its end";

  std::vector<int16_t> samples = Samples();
  double sum = 0;
  int peak = 0;
  for (int16_t s : samples) {
    sum += double(s) * s;
    peak = std::max(peak, std::abs(int(s)));
  }
  double rms = samples.empty() ? 0 : std::sqrt(sum / samples.size());
  EXPECT_GT(peak, 2000) << "silent output";
  EXPECT_GT(rms, 100.0) << "hardly any sound";
}

// The music's audio cache, in a folder of each test's own; every run a fresh mixer.
class MusicCache : public DiskAudio {
 protected:
  void SetUp() override {
    RealMixer::SetUp();
    if (const char* was = std::getenv("XDG_CACHE_HOME")) saved = was;
    home = TempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(home);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    DiskAudio::TearDown();
    unsetenv("SDL_SOUNDFONTS");
    if (saved.empty()) unsetenv("XDG_CACHE_HOME");
    else setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  }
  // Plays a piece to where it reads stopped, and until its rendering is done; what was heard.
  std::vector<int16_t> PlayThrough(const std::string& piece) {
    StartDisk();
    Open(MMCbgm, "Sequencer", piece);
    MMCbgm.Command("Play");
    EXPECT_TRUE(WaitForMode(MMCbgm, 525, std::chrono::seconds(30))) << piece;
    played = Written();
    auto until = Clock::now() + std::chrono::seconds(60);
    while (Rendering() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Rendering()) << piece << " was never rendered whole";
    MMCbgm.Command("Close");
    MediaShutdown();
    return Heard(Samples());
  }
  bool Rendering() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "type5806", ec))
      if (e.path().extension() == ".tmp" && e.path() != notARender) return true;
    return false;
  }
  fs::path RenderFile() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "type5806", ec))
      if (e.path().extension() == ".tmp") return e.path();
    return {};
  }
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "type5806", ec))
      if (e.path().extension() == ".opus") found.push_back(e.path());
    return found;
  }
  size_t Renders() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "type5806", ec))
      n += e.path().extension() == ".tmp" && e.path() != notARender;
    return n;
  }
  // Frames of audio in a render's file so far, 0 when there is none: the place of its last Ogg
  // page (at 48 kHz), its pages behind the entry's header.
  static uint64_t RenderedFrames(const fs::path& render) {
    std::string f = render.empty() ? std::string() : Slurp(render.string());
    uint64_t granule = 0;
    for (size_t at = sizeof(music::CacheHeader);
         at + 27 <= f.size() && f.compare(at, 4, "OggS") == 0;) {
      size_t segments = static_cast<unsigned char>(f[at + 26]), size = 27 + segments;
      if (at + size > f.size()) break;
      for (size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(f[at + 27 + i]);
      if (at + size > f.size()) break;
      uint64_t g = 0;
      std::memcpy(&g, f.data() + at + 6, sizeof g);
      if (g != ~uint64_t{0}) granule = g;
      at += size;
    }
    return granule * 44100 / 48000;
  }
  // The length of the piece an entry holds, as its header gives it.
  static double EntrySeconds(const fs::path& entry) {
    music::CacheHeader h{};
    std::ifstream(entry, std::ios::binary).read(reinterpret_cast<char*>(&h), sizeof h);
    return static_cast<double>(h.frames) / 44100;
  }
  // Whether two plays sound alike over their first `seconds`: a compressed entry is not the
  // render's bytes, but follows it closely. Window by window of 50 ms, all but those 40 dB
  // below the first's loudest: as loud within 1.5 dB, and the same wave (correlation, loose:
  // the test pieces play at -60 dB, a few steps of the samples), allowing the few frames of
  // shift that Heard's leaving out of silent frames makes as it goes.
  static bool SoundsAlike(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                          double seconds) {
    const size_t n = static_cast<size_t>(seconds * 44100) * 2, window = 2 * 2205, slack = 2 * 64;
    if (a.size() < n || b.size() < n + slack) return false;
    auto dot = [](const int16_t* x, const int16_t* y, size_t m) {
      double sum = 0;
      for (size_t i = 0; i < m; ++i) sum += double(x[i]) * y[i];
      return sum;
    };
    double loudest = 0;
    for (size_t at = slack; at + window <= n; at += window)
      loudest = std::max(loudest, dot(&a[at], &a[at], window));
    size_t compared = 0, windows = 0;
    for (size_t at = slack; at + window <= n; at += window, ++windows) {
      double aa = dot(&a[at], &a[at], window), bb = dot(&b[at], &b[at], window);
      if (aa < loudest / 1e4) continue;
      ++compared;
      double best = -1;
      for (size_t lag = 0; lag <= 2 * slack; lag += 2) {
        const int16_t* y = &b[at + lag - slack];
        best = std::max(best, dot(&a[at], y, window) / std::sqrt(aa * dot(y, y, window) + 1e-9));
      }
      if (std::abs(10 * std::log10((bb + 1) / aa)) > 1.5 || best < 0.8) return false;
    }
    return loudest > 0 && compared * 2 >= windows;
  }
  // An entry of the piece whose audio is `audio` (stereo), made as the cache makes one.
  static void PlantEntry(const fs::path& path, const std::string& piece,
                         const std::vector<int16_t>& audio) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    music::Encoder* e = music::NewEncoder(fd, 44100, 1);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(music::Encode(e, audio.data(), static_cast<int>(audio.size() / 2)));
    ASSERT_TRUE(music::FinishEncoder(e));
    music::CacheHeader h{};
    std::memcpy(h.magic, music::Magic, sizeof h.magic);
    h.key = music::PieceKey(Slurp(piece));
    h.rate = 44100;
    h.channels = 2;
    h.frames = audio.size() / 2;
    h.bytes = e->bytes;
    h.hash = e->hash;
    music::FreeEncoder(e);
    ASSERT_EQ(pwrite(fd, &h, sizeof h, 0), static_cast<ssize_t>(sizeof h));
    close(fd);
  }
  // Waits, as long as a loaded machine may need, until `done` holds; false when it never did.
  static bool Eventually(const std::function<bool()>& done) {
    auto until = Clock::now() + std::chrono::seconds(300);
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Plays a piece until its render has a second and a half of audio; the render's file.
  fs::path StartRendering(const std::string& piece) {
    Open(MMCbgm, "Sequencer", piece);
    MMCbgm.Command("Play");
    fs::path render;
    Eventually([&] {
      render = RenderFile();
      return RenderedFrames(render) > 66150;
    });
    return RenderedFrames(render) > 66150 ? render : fs::path();
  }
  // The open piece played again whenever it has ended, as the game loops its music.
  static void KeepPlaying() {
    if (MMCbgm.Mode() != 525) return;
    for (const char* word : {"Next", "Prev", "Play"}) MMCbgm.Command(word);
  }
  static bool SameStart(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                        double seconds) {
    size_t n = static_cast<size_t>(seconds * 44100) * 2;
    return a.size() >= n && b.size() >= n && std::equal(a.begin(), a.begin() + n, b.begin());
  }
  fs::path home, notARender;
  std::string saved;
  double played = 0;
};

TEST_F(MusicCache, APieceIsRenderedOnceAndThenPlayedFromItsCacheEntry) {
  std::string piece = Crescendo("cached.mid", 4);  // two seconds
  std::vector<int16_t> first = PlayThrough(piece);
  ASSERT_GT(first.size(), 2u * 44100) << "the piece did not sound";
  std::vector<fs::path> entries = Entries();
  ASSERT_EQ(entries.size(), 1u) << "one entry for one piece";
  const std::string whole = Slurp(entries[0].string());
  EXPECT_TRUE(SoundsAlike(first, PlayThrough(piece), 1.9))
      << "played back from the cache, it sounds the same";

  // The entry is what plays: an entry of a steady tone in its place is heard as such.
  std::vector<int16_t> tone(2 * 44100 * 4);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(8000 * std::sin(i / 2 * 2 * 3.14159265 * 440 / 44100));
  PlantEntry(entries[0], piece, tone);
  std::vector<int16_t> heard = PlayThrough(piece);
  EXPECT_TRUE(SoundsAlike(tone, heard, 1.9)) << "the tone is not what plays";
  EXPECT_FALSE(SoundsAlike(first, heard, 1.9)) << "the comparison cannot tell the two apart";

  // A damaged entry is not played but rendered again, and the entry is whole again.
  auto poke = [&](std::streamoff at, char c) {
    std::fstream f(entries[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at < 0 ? static_cast<std::streamoff>(fs::file_size(entries[0])) + at : at);
    f.put(c);
  };
  // clang-format off
  const struct { const char* damage; std::function<void()> apply; } damages[] = {
    {"cut short", [&] { fs::resize_file(entries[0], fs::file_size(entries[0]) - 100); }},
    {"grown", [&] { std::ofstream(entries[0], std::ios::app | std::ios::binary) << "xx"; }},
    {"another piece's key", [&] { poke(8, '!'); }},
    {"a byte of its audio changed", [&] { poke(-2000, '!'); }},
    {"no header", [&] { std::ofstream(entries[0], std::ios::binary) << "hello"; }},
    {"empty", [&] { fs::resize_file(entries[0], 0); }},
  };
  // clang-format on
  for (const auto& d : damages) {
    PlantEntry(entries[0], piece, tone);
    d.apply();
    EXPECT_TRUE(SameStart(first, PlayThrough(piece), 1.9)) << d.damage;
    ASSERT_EQ(Entries().size(), 1u) << d.damage;
    EXPECT_TRUE(Slurp(entries[0].string()) == whole) << d.damage;
  }
}

// The render of a piece left halfway is finished where it was, while the next piece plays from
// its cache entry: its file only ever grows and becomes the entry, never started anew.
TEST_F(MusicCache, APieceLeftBeforeItWasRenderedIsFinishedWhereItWasWhileTheNextPlaysFromItsEntry) {
  std::string left = Crescendo("left.mid", 240),
              next = Crescendo("next.mid", 4);  // 120 and 2 seconds
  ASSERT_FALSE(PlayThrough(next).empty());
  ASSERT_EQ(Entries().size(), 1u);
  StartDisk();
  fs::path render = StartRendering(left);
  ASSERT_FALSE(render.empty()) << "no render under way";
  struct stat first {};
  ASSERT_EQ(::stat(render.c_str(), &first), 0);
  fs::path entry = render.parent_path() / render.stem().stem();  // music-KEY.opus.PID.tmp

  Open(MMCbgm, "Sequencer", next);
  MMCbgm.Command("Play");
  uintmax_t grown = 0;
  bool shrank = false;
  bool finished = Eventually([&] {
    std::error_code ec;
    uintmax_t size = fs::file_size(render, ec);
    if (ec && !fs::exists(entry)) shrank = true;
    if (!ec && size < grown) shrank = true;
    if (!ec) grown = size;
    KeepPlaying();
    return fs::exists(entry);
  });
  MediaShutdown();
  EXPECT_FALSE(shrank) << "the render was started again";
  ASSERT_TRUE(finished) << "the left piece was never rendered whole";
  struct stat last {};
  ASSERT_EQ(::stat(entry.c_str(), &last), 0);
  EXPECT_EQ(last.st_ino, first.st_ino) << "the entry is not the file first rendered into";
  EXPECT_EQ(Entries().size(), 2u);
  for (const auto& e : fs::directory_iterator(home / "type5806"))
    EXPECT_EQ(e.path().extension(), ".opus") << "left behind: " << e.path();
}

// A piece played again from its start whenever its events are over, as the title loops its
// music, while it still rings: a note held to the end of its two seconds, whose voice sounds
// on for the longest tail kept, far past the place where the piece starts again.
TEST_F(MusicCache, APieceLoopedAtItsLengthIsKeptOnceRenderedWhole) {
  std::string piece = TinyMidi("ringing.mid", 384);
  std::string bytes = Slurp(piece);
  bytes.erase(bytes.size() - 7, 4);  // the note-off: the note is still held when the track ends
  bytes[21] = static_cast<char>(bytes[21] - 4);
  bytes[24] = 19;  // a church organ, which sounds for as long as it is held
  Spit(piece, bytes);
  ASSERT_NEAR(MidiFileSeconds(piece), 2.0, 0.01);
  StartDisk();
  Open(MMCbgm, "Sequencer", piece);
  MMCbgm.Command("Play");
  int loops = 0;
  bool kept = Eventually([&] {
    if (MMCbgm.Mode() == 525) ++loops;
    KeepPlaying();
    return !Entries().empty() || loops > 20;
  });
  MediaShutdown();
  ASSERT_TRUE(kept);
  ASSERT_EQ(Entries().size(), 1u) << "rendered whole but never kept, after " << loops << " loops";
  EXPECT_GT(EntrySeconds(Entries()[0]), 8.0) << "the piece and its tail";
  EXPECT_FALSE(Rendering());
}

// One synthesizer at a time, and nothing rendered twice: a piece that must be rendered waits
// for the render of the one left halfway to be finished, and both become entries. The
// synthesizer's counters hold exactly what the two entries hold, none of it given up.
TEST_F(MusicCache, APieceThatMustBeRenderedWaitsForTheOneLeftToBeFinished) {
  std::string left = Crescendo("finished.mid", 240), next = Crescendo("waiting.mid", 4);
  double madeBefore = 0, givenUpBefore = 0;
  MusicSynthesised(madeBefore, givenUpBefore);
  StartDisk();
  fs::path render = StartRendering(left);
  ASSERT_FALSE(render.empty()) << "no render under way";
  fs::path leftEntry = render.parent_path() / render.stem().stem();
  Open(MMCbgm, "Sequencer", next);
  MMCbgm.Command("Play");
  size_t mostRenders = 0;
  bool nextEnded = false;
  EXPECT_TRUE(Eventually([&] {
    mostRenders = std::max(mostRenders, Renders());
    nextEnded = nextEnded || MMCbgm.Mode() == 525;
    return fs::exists(leftEntry) && Entries().size() == 2 && !Rendering() && nextEnded;
  })) << "the left piece or the next one was never rendered whole, or the next never ended";
  MediaShutdown();
  EXPECT_EQ(mostRenders, 1u) << "two renders at once";
  ASSERT_EQ(Entries().size(), 2u);
  double inEntries = 0;
  for (const fs::path& e : Entries()) inEntries += EntrySeconds(e);
  EXPECT_GT(inEntries, 122) << "the left piece whole (120 s and its tail) and the next";
  double made = 0, givenUp = 0;
  MusicSynthesised(made, givenUp);
  // Synthesised by blocks of 4,096 frames, the last of each piece cut to where it rang out.
  EXPECT_NEAR(made - madeBefore, inEntries, 2 * 4096 / 44100.0) << "rendered twice";
  EXPECT_EQ(givenUp - givenUpBefore, 0) << "a render thrown away";
}

// The cache keeps the entries played last, within 16 entries and 20 MB, and keeps a render's
// file only while its process lives; entries of the raw format before go. A hit counts as a use.
// Entries are planted with their times; the pruning runs when the stream starts and after each new
// entry.
TEST_F(MusicCache, TheCacheKeepsWhatWasPlayedLastWithinItsBoundsAndNoDeadRenders) {
  fs::path folder = home / "type5806";
  std::string hit = Crescendo("hit.mid", 2),
              fresh = Crescendo("fresh.mid", 3);  // of other lengths: other pieces
  ASSERT_FALSE(PlayThrough(hit).empty());
  ASSERT_EQ(Entries().size(), 1u);
  fs::path hitEntry = Entries()[0];
  auto plant = [&](const std::string& name, int age, uintmax_t size) {
    fs::path f = folder / name;
    std::ofstream(f) << "planted";
    fs::resize_file(f, size);  // sparse: sizes are what count, not the disk
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::hours(24 * age));
    return f;
  };
  auto name = [](int i) {
    return "music-00000000000000" + std::string(1, char('a' + i / 16)) +
           "0123456789abcdef"[i % 16] + ".opus";
  };
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);

  fs::last_write_time(hitEntry, fs::file_time_type::clock::now() - std::chrono::hours(24 * 100));
  std::vector<fs::path> planted;
  for (int i = 0; i < 15; ++i) planted.push_back(plant(name(i), 90 - i, 1000));  // 16 with the hit
  fs::path deadRender = plant(name(40) + "." + std::to_string(dead) + ".tmp", 0, 1000);
  notARender = plant(name(41) + "." + std::to_string(getppid()) + ".tmp", 0, 1000);
  fs::path raw = plant("music-0123456789abcdef.pcm", 0, 1000);
  ASSERT_FALSE(PlayThrough(hit).empty());  // a hit: the oldest of all becomes the newest
  EXPECT_FALSE(fs::exists(deadRender)) << "a dead process's render is kept";
  EXPECT_FALSE(fs::exists(raw)) << "an entry of raw audio is kept";
  EXPECT_TRUE(fs::exists(notARender)) << "a live process's render is removed";
  ASSERT_EQ(Entries().size(), 16u) << "within the bounds, nothing goes";

  ASSERT_FALSE(PlayThrough(fresh).empty());  // a 17th entry
  EXPECT_EQ(Entries().size(), 16u);
  EXPECT_TRUE(fs::exists(hitEntry)) << "the entry just played was pruned";
  EXPECT_FALSE(fs::exists(planted[0])) << "the least recently used is kept";
  EXPECT_TRUE(fs::exists(planted[1]));

  // Two large entries and a few small ones: 24 MB in all, so the older large one goes.
  for (const fs::path& f : planted) fs::remove(f);
  fs::path older = plant(name(50), 200, 12u << 20), newer = plant(name(51), 1, 12u << 20);
  ASSERT_FALSE(PlayThrough(Crescendo("another.mid", 5)).empty());
  EXPECT_FALSE(fs::exists(older)) << "past 20 MB the least recently used is kept";
  EXPECT_TRUE(fs::exists(newer));
  EXPECT_TRUE(fs::exists(hitEntry));
  EXPECT_EQ(Entries().size(), 4u);
}

// Entries rendered with the program play as the cache's would, and a piece found there is not
// rendered again on a first run: beside the MIDI file (an install) or beside the program (the
// build tree, whose pieces the tests and the window suite play from copies).
TEST_F(MusicCache, AnEntryRenderedAheadIsPlayedAndNotRenderedAgain) {
  // Pieces of lengths no other test plays: every test process finds the entries beside the program.
  const struct {
    const char* where;
    int notes;
    bool besidePiece;
  } places[] = {{"beside the piece", 6, true}, {"beside the program", 7, false}};
  for (const auto& place : places) {
    std::string piece =
        Crescendo(std::string("ahead-") + std::to_string(place.notes) + ".mid", place.notes);
    std::string folder =
        place.besidePiece ? fs::path(piece).parent_path().string() : ExecutableFolder();
    std::string entry = MusicRenderAhead(Slurp(piece), 44100, FindSoundFont(), folder);
    ASSERT_FALSE(entry.empty()) << "not rendered ahead " << place.where;
    EXPECT_EQ(fs::status(fs::path(folder) / entry).permissions() & fs::perms::others_read,
              fs::perms::others_read)
        << "another user cannot read the entry made " << place.where;
    auto cached = [&] { return fs::exists(home / "type5806" / entry); };
    std::vector<int16_t> ahead = PlayThrough(piece);
    EXPECT_FALSE(cached()) << "rendered again at run time, with an entry " << place.where;
    fs::remove(fs::path(folder) / entry);
    std::vector<int16_t> atRunTime = PlayThrough(piece);
    EXPECT_TRUE(cached()) << "the game makes another entry than the one made " << place.where;
    EXPECT_TRUE(SoundsAlike(ahead, atRunTime, 1.9)) << "and the same sound " << place.where;
  }
}

// A pipe by an entry's name is passed over, not waited on, and the piece is rendered anew.
// A link planted by the render's name in the cache folder is never followed: the file it names
// is left as it was, and the piece is rendered into a file of its own that becomes its entry.
TEST_F(MusicCache, ALinkPlantedByARendersNameIsNotWrittenThrough) {
  std::string piece = Crescendo("planted.mid", 4);
  StartDisk();
  const fs::path victim = home / "victim", folder = home / "type5806";
  fs::create_directories(folder);
  Spit(victim.string(), "the player's own file\n");
  const std::string render =
      music::EntryName(music::PieceKey(Slurp(piece))) + "." + std::to_string(getpid()) + ".tmp";
  fs::create_symlink(victim, folder / render);
  Open(MMCbgm, "Sequencer", piece);
  MMCbgm.Command("Play");
  EXPECT_TRUE(WaitForMode(MMCbgm, 525, std::chrono::seconds(30)));
  EXPECT_TRUE(Eventually([&] { return !Rendering(); })) << "the render never became an entry";
  MMCbgm.Command("Close");
  MediaShutdown();
  EXPECT_EQ(Slurp(victim.string()), "the player's own file\n") << "written through the link";
  std::vector<fs::path> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entries[0]))) << "the link became the entry";
}

TEST_F(MusicCache, APipeByAnEntrysNameIsNotWaitedFor) {
  const struct {
    const char* where;
    fs::path folder;
  } places[] = {{"in the cache", home / "type5806"}, {"beside the piece", TempDir() / "piped"}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    fs::create_directories(TempDir() / "piped");
    std::string piece = Crescendo("piped/piped.mid", 4);
    std::string entry = MusicRenderAhead(Slurp(piece), 44100, FindSoundFont(), TempDir().string());
    ASSERT_FALSE(entry.empty());
    fs::remove(TempDir() / entry);
    fs::remove_all(home);
    fs::create_directories(place.folder);
    std::string pipe = (place.folder / entry).string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::vector<int16_t> sound;
    EXPECT_TRUE(ReturnsWithNoWriter(pipe, [&] { sound = PlayThrough(piece); }));
    EXPECT_GT(Peak(sound, 1.5, 0.5), 0) << "no sound";
    EXPECT_TRUE(fs::is_regular_file(home / "type5806" / entry)) << "rendered into the cache";
    fs::remove_all(TempDir() / "piped");
  }
}

TEST_F(MusicCache, WithNowhereToCacheAPieceStillPlays) {
  std::ofstream(TempDir() / "a-file") << "x";
  setenv("XDG_CACHE_HOME", (TempDir() / "a-file" / "below").c_str(), 1);
  std::vector<int16_t> sound = PlayThrough(Crescendo("uncached.mid", 4));
  EXPECT_GT(sound.size(), 2u * 44100);
  EXPECT_GT(Peak(sound, 1.5, 0.5), 0) << "no sound";
}

TEST_F(MusicCache, WithoutAUsableSoundFontAPieceIsSilenceOfItsLength) {
  std::ofstream(TempDir() / "junk.sf2") << "not a sound font";
  setenv("SDL_SOUNDFONTS", (TempDir() / "junk.sf2").c_str(), 1);
  std::vector<int16_t> sound = PlayThrough(Crescendo("unheard.mid", 4));
  EXPECT_TRUE(sound.empty()) << "silence";
  EXPECT_GE(played, 2.0) << "but it lasts as long as the piece, which the game times itself by";
  EXPECT_TRUE(Entries().empty()) << "nothing rendered, nothing cached";
}

// A piece too long to cache: a note, then a rest of 400 seconds.
TEST_F(MusicCache, ALongPieceIsSynthesisedAsItPlaysAndStartsAgainOnARewind) {
  std::string piece = TinyMidi("long.mid", 48);
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 60,   100,  0x60, 0x80,
                                60,   0,    0x84, 0xD8, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> file = {
      'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream(piece, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), file.size());
  ASSERT_GT(MidiFileSeconds(piece), 400);

  // Until `seconds` of the piece have been played, and written out a buffer or two later.
  auto playFor = [&](double seconds) {
    auto until = Clock::now() + std::chrono::seconds(60);
    while (MusicFramesPlayed() < seconds * 44100 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double then = Written();
    while (Written() < then + 0.1 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  StartDisk();
  Open(MMCbgm, "Sequencer", piece);
  MMCbgm.Command("Play");
  playFor(4);
  MMCbgm.Command("Stop");
  MMCbgm.Command("Prev");
  double restart = Written();
  MMCbgm.Command("Play");
  playFor(1);
  EXPECT_EQ(MMCbgm.Mode(), 526);
  MediaShutdown();
  std::vector<int16_t> sound = Samples();
  EXPECT_LT(Peak(sound, restart - 1, 1), 50) << "the note has long ended before the rewind";
  size_t at = std::min(sound.size(), static_cast<size_t>(restart * 44100) * 2);
  EXPECT_GT(Peak(Heard({sound.begin() + static_cast<std::ptrdiff_t>(at), sound.end()}), 0, 1), 1000)
      << "after the rewind the note sounds again";
  EXPECT_TRUE(Entries().empty()) << "not cached";
}

// A piece as the synthesizer renders it, before any compression: what a first play hears.
static std::vector<int16_t> RawRender(const std::string& midi) {
  music::Piece p;
  p.midi = midi;
  p.seconds = MidiSeconds(midi);
  std::vector<int16_t> raw, block(static_cast<size_t>(music::BlockFrames) * music::Channels);
  if (!music::StartPlayer(p)) return raw;
  while (int frames = music::Synthesise(p, block.data())) {
    raw.insert(raw.end(), block.begin(), block.begin() + frames * music::Channels);
    p.rendered += static_cast<uint64_t>(frames);
  }
  music::FreeSynth(p);
  return raw;
}

// Loudness of each channel, in dB of full scale, over windows of 50 ms.
static std::vector<double> Envelope(const std::vector<int16_t>& s) {
  const size_t window = 2205;
  std::vector<double> db;
  for (size_t at = 0; at + window * 2 <= s.size(); at += window * 2)
    for (size_t ch = 0; ch < 2; ++ch) {
      double sum = 0;
      for (size_t i = at + ch; i < at + window * 2; i += 2) sum += double(s[i]) * s[i];
      db.push_back(10 * std::log10(sum / window / (32768.0 * 32768.0) + 1e-12));
    }
  return db;
}

static double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb + 1e-9);
}

// The game's own pieces, and a quiet one of single notes, rendered ahead into their compressed
// entries: played back, each has exactly the length it was rendered at, sounds as loud at every
// moment as its raw render (the loud parts within a decibel), follows it sample by sample
// (correlation) with no shift, and reads the same again after a rewind.
TEST(CompressedEntry, PlaysBackAsItsRawRenderForExactlyItsLength) {
  std::vector<std::string> pieces = {Crescendo("compressed.mid", 9)};
  for (const char* name : {"op.mid", "bgm.mid", "boss.mid"})
    if (fs::exists(std::string(T5_BINARY_DIR) + "/" + name))
      pieces.push_back(std::string(T5_BINARY_DIR) + "/" + name);
  const fs::path folder = TempDir() / "compressed";
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    std::string midi = Slurp(piece);
    fs::create_directories(folder);
    std::string entry = MusicRenderAhead(midi, 44100, FindSoundFont(), folder.string());
    ASSERT_FALSE(entry.empty());
    std::vector<int16_t> raw = RawRender(midi);
    ASSERT_GT(raw.size(), 44100u);

    music::Piece p;
    p.key = music::PieceKey(midi);
    p.seconds = MidiSeconds(midi);
    uint64_t frames = 0, bytes = 0;
    int fd = music::OpenEntry((folder / entry).string(), p, frames, bytes);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(frames, raw.size() / 2) << "the piece's length in frames";
    EXPECT_LT(fs::file_size(folder / entry), raw.size() * 2 / 8) << "hardly compressed";
    music::Decoder* d = music::NewDecoder(fd, bytes, 44100);
    ASSERT_NE(d, nullptr);
    std::vector<int16_t> heard(raw.size()), again(raw.size());
    for (uint64_t at = 0; at < frames; at += 4096) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(4096, frames - at));
      music::Decode(d, at, &heard[at * 2], n);
    }
    music::Decode(d, 0, again.data(), static_cast<size_t>(frames));
    music::FreeDecoder(d);
    close(fd);
    EXPECT_TRUE(again == heard) << "another read after a rewind";

    double corr = Correlation(raw, heard);
    EXPECT_GT(corr, 0.99);
    std::vector<int16_t> shifted(heard.begin() + 2, heard.end());
    EXPECT_LT(Correlation(raw, shifted), corr) << "the compressed piece runs late";
    std::vector<double> a = Envelope(raw), b = Envelope(heard);
    double worst = 0, peakRaw = 0, peakHeard = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] > -40) worst = std::max(worst, std::abs(a[i] - b[i]));
    for (size_t i = 0; i < raw.size(); ++i) {
      peakRaw = std::max(peakRaw, std::abs(double(raw[i])));
      peakHeard = std::max(peakHeard, std::abs(double(heard[i])));
    }
    EXPECT_LT(worst, 1.5) << "dB off the raw render's loudness";
    EXPECT_NEAR(peakHeard / peakRaw, 1.0, 0.1) << "the peak";
    std::printf("%s: %zu frames, correlation %.5f, loudness within %.3f dB, peak %.3f\n",
                fs::path(piece).filename().c_str(), raw.size() / 2, corr, worst,
                peakHeard / peakRaw);
  }
  fs::remove_all(folder);
}

TEST(MidiLength, TheLastTrackEndAtTheTemposOnTheWay) {
  auto smf = [](std::vector<std::vector<uint8_t>> tracks, int division = 96) {
    std::string f = "MThd";
    f += std::string("\0\0\0\6\0\1", 6);
    f += static_cast<char>(0);
    f += static_cast<char>(tracks.size());
    f += static_cast<char>(division >> 8);
    f += static_cast<char>(division & 0xFF);
    for (auto& t : tracks) {
      f += "MTrk";
      uint32_t n = static_cast<uint32_t>(t.size());
      for (int shift : {24, 16, 8, 0}) f += static_cast<char>(n >> shift);
      f.append(t.begin(), t.end());
    }
    return f;
  };
  const std::vector<uint8_t> eot = {0x00, 0xFF, 0x2F, 0x00};
  auto with = [&](std::vector<uint8_t> t) {
    t.insert(t.end(), eot.begin(), eot.end());
    return t;
  };
  // clang-format off
  const struct { std::string bytes; double seconds; const char* why; } cases[] = {
    {smf({with({0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0})}), 1.0, "192 ticks at 120 a minute"},
    {smf({with({0x00, 0x90, 60, 100, 0x60, 60, 0, 0x60, 62, 100, 0x60, 62, 0})}), 1.5, "running status"},
    {smf({with({0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x83, 0x00, 0xC0, 1})}), 4.0, "tempo 60: 384 ticks"},
    {smf({with({0x60, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90}), with({0x83, 0x00, 0x90, 60, 1})}), 1.25,
     "half a second at 120, then 288 ticks at 240 set in another track"},
    {smf({with({0x00, 0xF0, 3, 1, 2, 0xF7, 0x60, 0xC0, 5})}), 0.5, "a system exclusive message skipped"},
    {smf({with({0x81, 0x40, 0xFF, 0x01, 2, 'h', 'i'})}, 0xE728), 0.192, "192 ticks, 25 frames of 40 a second"},
    {"MThd\0\0\0\6", -1, "cut short"},
    {"RIFF....WAVEfmt ", -1, "not MIDI"},
    {smf({{0x00, 0x40, 1}}), -1, "data with no status"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_NEAR(MidiSeconds(c.bytes), c.seconds, 1e-6) << c.why;
}

namespace {
std::set<std::string> PresentFonts;
bool FontPresent(const std::string& path) { return PresentFonts.count(path) > 0; }
std::string FluidDefault() { return "/opt/synth/default.sf2"; }
std::string NoFluidDefault() { return ""; }
}  // namespace

TEST(SoundFontChoice, TheListNamedThenDebiansFontsThenFluidSynthsOwnDefault) {
  const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2",
                    gm = "/usr/share/sounds/sf2/default-GM.sf2";
  const struct {
    const char* env;
    std::set<std::string> present;
    std::string (*fluid)();
    std::string expected;
    const char* why;
  } cases[] = {
      {"/a.sf2:/b.sf2",
       {"/b.sf2", tim},
       FluidDefault,
       "/b.sf2",
       "the first of SDL_SOUNDFONTS that exists"},
      {"/a.sf2;/c.sf2", {"/c.sf2"}, FluidDefault, "/c.sf2", "a ';' separates as well"},
      {"/a.sf2", {tim, gm}, FluidDefault, tim, "none named exists: TimGM6mb first"},
      {nullptr,
       {gm, "/opt/synth/default.sf2"},
       FluidDefault,
       gm,
       "another General MIDI font before FluidSynth's"},
      {"",
       {"/opt/synth/default.sf2"},
       FluidDefault,
       "/opt/synth/default.sf2",
       "FluidSynth's own setting, last"},
      {nullptr, {}, FluidDefault, "", "its default missing too: no font, silence"},
      {nullptr, {}, NoFluidDefault, "", "FluidSynth without a default"},
  };
  for (const auto& c : cases) {
    PresentFonts = c.present;
    EXPECT_EQ(ChooseSoundFont(c.env, c.fluid, FontPresent), c.expected) << c.why;
  }
}
