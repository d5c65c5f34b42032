// A record exported as a video: the frames are the headless run's pictures at their moments,
// the sound is the players' commands mixed at their moments, the containers hold what their
// names promise, and a failed export leaves nothing under the video's name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "export/encoder.h"
#include "export/picture.h"
#include "export/soundtrack.h"
#include "game/state.h"
#include "platform/audio/audio.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/lines.h"
#include "replay/timeline.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "storage/folders.h"
#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string Bin = T5_BINARY_DIR "/type5806";
const std::string Replays = T5_SOURCE_DIR "/tests/replays/";

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The cases that read a video back need FFmpeg's tools, and a build that writes videos.
#define NEED_VIDEO()                                                                         \
  do {                                                                                       \
    if (!VideoBuilt()) GTEST_SKIP() << "this build has no video (T5_VIDEO found no FFmpeg)"; \
    if (!Have("ffprobe") || !Have("ffmpeg"))                                                 \
      GTEST_SKIP() << "ffmpeg is not installed: scripts/setup.sh test installs it";          \
  } while (0)

// A command's standard output, whole.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

struct Ended {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

// Runs the program with args; limitBytes, when given, is the most a file it writes may hold (as
// on a disk that fills up), and stopWhen, when given, is polled until true, then SIGINT is sent.
Ended Program(const std::vector<std::string>& args, long limitBytes = 0,
              bool (*stopWhen)() = nullptr) {
  std::string errFile = testing::TempDir() + "/export-stderr-" + std::to_string(getpid());
  pid_t child = fork();
  if (child == 0) {
    std::freopen(errFile.c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    // As from a terminal, whatever the test runner's shell left ignored.
    signal(SIGINT, SIG_DFL);
    if (limitBytes > 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    std::vector<char*> argv{const_cast<char*>(Bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Bin.c_str(), argv.data());
    _exit(127);
  }
  Ended r;
  int status = 0;
  if (stopWhen) {
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (stopWhen()) {
        kill(child, SIGINT);
        break;
      }
      usleep(2000);
    }
  }
  waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = Slurp(errFile);
  std::remove(errFile.c_str());
  return r;
}

// A folder of its own for a case's videos.
std::string Folder(const std::string& name) {
  fs::path p = fs::path(testing::TempDir()) / ("export-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// ffprobe's answer for one entry of a stream or of the format.
std::string Probe(const std::string& file, const std::string& what) {
  std::string out =
      Output("ffprobe -v error -of default=nw=1:nk=1 -show_entries " + what + " '" + file + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct Stream {
  std::string codec, width, height, rate, sampleRate, channels;
};

Stream ProbeStream(const std::string& file, const std::string& which) {
  std::string s = "-select_streams " + which + " '" + file + "'";
  auto field = [&](const char* f) {
    std::string out = Output(
        "ffprobe -v error -of default=nw=1:nk=1 -show_entries stream=" + std::string(f) + " " + s);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  return {field("codec_name"),   field("width"),       field("height"),
          field("r_frame_rate"), field("sample_rate"), field("channels")};
}

double Duration(const std::string& file) {
  return std::atof(Probe(file, "format=duration").c_str());
}
}  // namespace

// --- the picture ---

TEST(ExportPicture, EachPixelBecomesAWholeSquareOfItself) {
  const uint32_t src[] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};  // 3 x 2
  for (int scale : {1, 2, 3, 5}) {
    const int w = 3 * scale, h = 2 * scale, stride = w + 4;
    std::vector<uint32_t> dst(static_cast<size_t>(stride) * h, 0xDEAD);
    ScaleNearest(src, 3, 2, scale, dst.data(), stride);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(dst[static_cast<size_t>(y) * stride + x], src[(y / scale) * 3 + x / scale])
            << "scale " << scale << " at " << x << "," << y;
      // The padding past a row's end is the frame's own.
      ASSERT_EQ(dst[static_cast<size_t>(y) * stride + w], 0xDEADu) << "scale " << scale;
    }
  }
}

TEST(ExportPicture, ColoursBecomeBt709InTheLimitedRange) {
  // BT.709's values of the primaries, black and white, in 8-bit limited range.
  // clang-format off
  const struct { uint32_t rgb; int y, cb, cr; } cases[] = {
      {0x000000,  16, 128, 128},
      {0xFFFFFF, 235, 128, 128},
      {0xFF0000,  63, 102, 240},
      {0x00FF00, 173,  42,  26},
      {0x0000FF,  32, 240, 118},
  };
  // clang-format on
  for (const auto& c : cases) {
    for (int scale : {1, 2, 3}) {
      const uint32_t src[4] = {c.rgb, c.rgb, c.rgb, c.rgb};  // 2 x 2
      const int w = 2 * scale, cw = (w + 1) / 2;
      std::vector<uint8_t> y(static_cast<size_t>(w * w)), cb(static_cast<size_t>(cw * cw)),
          cr(cb.size());
      ToYuv420(src, 2, 2, scale, {y.data(), cb.data(), cr.data(), w, cw});
      for (uint8_t v : y) EXPECT_NEAR(v, c.y, 1) << std::hex << c.rgb;
      for (uint8_t v : cb) EXPECT_NEAR(v, c.cb, 1) << std::hex << c.rgb;
      for (uint8_t v : cr) EXPECT_NEAR(v, c.cr, 1) << std::hex << c.rgb;
    }
  }
}

TEST(ExportPicture, AChromaSampleAcrossTwoPixelsIsTheirMean) {
  // Red beside blue at scale 3: six columns, three chroma samples, the middle one half each.
  const uint32_t src[] = {0xFF0000, 0x0000FF};
  std::vector<uint8_t> y(6 * 3), cb(3 * 2), cr(3 * 2);
  ToYuv420(src, 2, 1, 3, {y.data(), cb.data(), cr.data(), 6, 3});
  const int expectCb[] = {102, 171, 240}, expectCr[] = {240, 179, 118};
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x) {
      EXPECT_NEAR(cb[static_cast<size_t>(row * 3 + x)], expectCb[x], 1) << "column " << x;
      EXPECT_NEAR(cr[static_cast<size_t>(row * 3 + x)], expectCr[x], 1) << "column " << x;
    }
  for (int x = 0; x < 6; ++x) EXPECT_NEAR(y[static_cast<size_t>(x)], x < 3 ? 63 : 32, 1);
}

// --- the sound ---

namespace {
// A piece whose every frame says where in the piece it lies, so that a rewind, a hold and
// the moment it starts can be read off the sound.
uint64_t PieceAt = 0;
bool PieceRuns = false;
int16_t PieceSample(uint64_t frame) { return static_cast<int16_t>(1000 + frame % 20000); }
void Nothing() {}
void Load(const std::string&, const std::string&) { PieceAt = 0; }
void Rewind() { PieceAt = 0; }
void RunIt(bool run) { PieceRuns = run; }
size_t Pull(int16_t* out, size_t frames) {
  for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = PieceSample(PieceAt++);
  return frames;
}
const MusicSource CountingPiece = {Nothing, Nothing, Load, Nothing, Rewind, RunIt, Pull};

int64_t FrameOf(int64_t ms) { return ms * SoundRate / 1000; }
}  // namespace

TEST(ExportSound, CommandsChangeTheSoundAtTheSampleOfTheirMomentAndTheEffectIsSummedClipped) {
  Alone([] {
    SetHeadless(true);
    SetMediaFolder(T5_BINARY_DIR);
    std::vector<int16_t> effect;
    ASSERT_TRUE(AudioDecodeWave(T5_BINARY_DIR "/Bak1.wav", SoundRate, effect));
    ASSERT_GT(effect.size(), 2000u);
    SetVirtualClock(1000);
    SoundtrackStart(CountingPiece, 1000);
    OpenMusic("bgm");
    SetVirtualClock(1100);
    RestartMusic();  // the piece from its start
    SetVirtualClock(1200);
    PauseMusic();  // holds its place
    SetVirtualClock(1250);
    ResumeMusic();
    SetVirtualClock(1300);
    OpenEffect("Bak1");
    PlayEffect();
    SetVirtualClock(1400);
    RestartMusic();  // from its start again, the effect still sounding
    std::vector<int16_t> out;
    SoundtrackTo(1500, out);
    SoundtrackStop();
    ASSERT_EQ(out.size(), static_cast<size_t>(FrameOf(500)) * 2);

    // What each frame should hold: where the piece stands then, and the effect's sample.
    auto piece = [](int64_t f) -> int {
      const int64_t start = FrameOf(100), hold = FrameOf(200), resume = FrameOf(250),
                    again = FrameOf(400);
      if (f < start) return 0;
      if (f < hold) return PieceSample(static_cast<uint64_t>(f - start));
      if (f < resume) return 0;
      if (f < again) return PieceSample(static_cast<uint64_t>(hold - start + f - resume));
      return PieceSample(static_cast<uint64_t>(f - again));
    };
    int mismatches = 0;
    for (int64_t f = 0; f < FrameOf(500); ++f) {
      const int64_t e = f - FrameOf(300);
      for (int ch = 0; ch < 2; ++ch) {
        int expect = piece(f);
        if (e >= 0 && static_cast<size_t>(2 * e + ch) < effect.size())
          expect = std::clamp(expect + effect[static_cast<size_t>(2 * e + ch)], -32768, 32767);
        if (out[static_cast<size_t>(2 * f + ch)] != expect && ++mismatches <= 5)
          ADD_FAILURE() << "frame " << f << " channel " << ch << ": "
                        << out[static_cast<size_t>(2 * f + ch)] << ", expected " << expect;
      }
    }
    EXPECT_EQ(mismatches, 0);
  });
}

// --- the golden replays, exported and read back ---

namespace {
struct Moment {
  int64_t ms;  // of the run, since its start
  uint64_t tick;
  std::vector<uint32_t> picture;
  bool musicPlays;
};

// The headless run's picture and the music player's state at each moment, from a playback of
// the record of its own.
std::vector<Moment> HeadlessMoments(const std::string& name, const std::vector<int64_t>& at,
                                    int64_t& length) {
  SetHeadless(true);
  FolderOption = T5_BINARY_DIR;
  const std::string text = Slurp(Replays + name + ".rec");
  // The run ends at its record's end line, under the last at line.
  const size_t last = text.rfind("\nat ");
  length = std::atoll(text.c_str() + last + 4);
  InputLines in = InputFromText(text, name + ".rec");
  std::vector<Moment> found;
  if (TimelineOpen(in, false) != -1) return found;
  for (int64_t ms : at) {
    TimelineRunTo(ms);
    Surface client;
    ComposeClient(Main_p, client);
    found.push_back({ms, Timer1.fired, std::vector<uint32_t>(client.px.begin(), client.px.end()),
                     MMCbgm.playing && !MMCbgm.paused});
  }
  return found;
}

double Rms(const std::vector<int16_t>& mono, int64_t from, int64_t to) {
  double sum = 0;
  int64_t n = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i < to && i < static_cast<int64_t>(mono.size());
       ++i, ++n)
    sum += double(mono[static_cast<size_t>(i)]) * mono[static_cast<size_t>(i)];
  return n ? std::sqrt(sum / n) : 0;
}
}  // namespace

TEST(ExportGolden, EachGoldenReplayAsMkvHoldsTheHeadlessPicturesAndTheMusic) {
  NEED_VIDEO();
  if (FindSoundFont().empty()) GTEST_SKIP() << "no sound font: the music would be silent";
  const std::string dir = Folder("golden");
  for (const char* name : {"stage1", "ring", "menus", "lost"}) {
    SCOPED_TRACE(name);
    const std::string video = dir + "/" + name + ".mkv";
    Ended r = Program({"--replay", Replays + name + ".rec", "--export", video, "--scale", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Stream v = ProbeStream(video, "v"), a = ProbeStream(video, "a");
    EXPECT_EQ(v.codec, "ffv1");
    EXPECT_EQ(v.width + "x" + v.height, "384x250");
    EXPECT_EQ(v.rate, "50/1");  // two ticks of 10 ms a frame
    EXPECT_EQ(a.codec, "flac");
    EXPECT_EQ(a.sampleRate, "44100");
    EXPECT_EQ(a.channels, "2");

    Alone([&] {
      // Every 240 ms (twelve frames) for the sound; the pictures at a few of them, menus and
      // play alike.
      int64_t length = 0;
      std::vector<int64_t> at;
      for (int64_t ms = 0; ms <= 40000; ms += 240) at.push_back(ms);
      std::vector<Moment> moments = HeadlessMoments(name, at, length);
      ASSERT_FALSE(moments.empty());
      EXPECT_NEAR(Duration(video), length / 1000.0, 0.020 + 1e-6) << "the run lasts " << length;

      // The frames, read back whole, one after the other; frame k shows the moment 20 k ms.
      const size_t frameBytes = static_cast<size_t>(ClientWidth) * ClientHeight * 4;
      FILE* p = popen(
          ("ffmpeg -v error -i '" + video + "' -f rawvideo -pix_fmt bgr0 - 2>/dev/null").c_str(),
          "r");
      ASSERT_NE(p, nullptr);
      std::vector<uint32_t> frame(frameBytes / 4);
      int64_t k = 0;
      int compared = 0;
      for (const Moment& m : moments) {
        if (m.ms >= length || (m.ms / 240) % 7 != 3) continue;  // a spread of moments
        for (; k <= m.ms / 20; ++k)
          ASSERT_EQ(std::fread(frame.data(), 1, frameBytes, p), frameBytes) << "frame " << k;
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < frame.size(); ++i)
          if ((frame[i] & 0xFFFFFF) != m.picture[i] && !differ++) first = i;
        EXPECT_EQ(differ, 0u) << "at " << m.ms << " ms (tick " << m.tick << "): " << differ
                              << " pixels differ, the first at " << first % ClientWidth << ","
                              << first / ClientWidth;
        ++compared;
      }
      pclose(p);
      EXPECT_GE(compared, 3);

      // Sound where the player plays the music, a quarter second at a time.
      std::string pcm =
          Output("ffmpeg -v error -i '" + video + "' -map 0:a -f s16le -ac 1 -ar 44100 -");
      std::vector<int16_t> mono(pcm.size() / 2);
      std::memcpy(mono.data(), pcm.data(), mono.size() * 2);
      EXPECT_NEAR(static_cast<double>(mono.size()) / SoundRate, length / 1000.0, 0.021);
      int playing = 0, heard = 0;
      for (size_t i = 0; i + 1 < moments.size() && moments[i + 1].ms <= length; ++i) {
        if (!moments[i].musicPlays || !moments[i + 1].musicPlays) continue;
        ++playing;
        if (Rms(mono, FrameOf(moments[i].ms), FrameOf(moments[i + 1].ms)) > 100) ++heard;
      }
      EXPECT_GE(playing, 8);
      // A piece has its rests: most of the quarters it plays, not all, are heard.
      EXPECT_GE(heard * 10, playing * 8) << heard << " of " << playing << " quarters heard";
    });
  }
  fs::remove_all(dir);
}

TEST(ExportContainers, Mp4AndWebmHoldTheirCodecsAtTheSizeAndRateAsked) {
  NEED_VIDEO();
  const std::string dir = Folder("containers");
  // clang-format off
  const struct { const char* file; std::vector<std::string> options; const char* size, *rate,
                 *video, *audio, *sampleRate; } cases[] = {
      {"stage1.mp4",  {},                           "1152x750", "50/1", "h264", "aac",  "44100"},
      {"stage1.webm", {"--scale", "1", "--fps", "25"}, "384x250", "25/1", "vp9",  "opus", "48000"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string video = dir + "/" + c.file;
    std::vector<std::string> args = {"--replay", Replays + "stage1.rec", "--export", video};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Ended r = Program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Stream v = ProbeStream(video, "v"), a = ProbeStream(video, "a");
    EXPECT_EQ(v.codec, c.video);
    EXPECT_EQ(v.width + "x" + v.height, c.size);
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_EQ(a.codec, c.audio);
    EXPECT_EQ(a.sampleRate, c.sampleRate);
    EXPECT_EQ(a.channels, "2");
    const double frame = std::string(c.rate) == "25/1" ? 0.040 : 0.020;
    EXPECT_NEAR(Duration(video), 17.910, frame + 0.001);  // the record's end line is at 17910
  }
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"stage1.mp4", "stage1.webm"}));
  fs::remove_all(dir);
}

// --- failing exports ---

namespace {
std::string StopFolder;
// The export is under way once its file beside the video has taken some frames.
bool WritingFrames() {
  for (const auto& e : fs::directory_iterator(StopFolder))
    if (e.path().extension() == ".part" && e.file_size() > 100000) return true;
  return false;
}
}  // namespace

TEST(ExportFailures, EachEndsWithItsStatusAndOneLineAndLeavesNoFile) {
  NEED_VIDEO();
  const std::string dir = Folder("failures");
  const std::string stage1 = Replays + "stage1.rec";
  // A record whose last check value was edited: the replay stops there, the video with it.
  std::string edited = Slurp(stage1);
  size_t check = edited.rfind("\ncheck ");
  char& digit = edited[edited.find(' ', check + 7) + 1];
  digit = digit == '0' ? '1' : '0';
  const std::string differs = dir + "/differs.rec";
  Spit(differs, edited);
  fs::create_directories(dir + "/out");
  Spit(dir + "/afile", "");
  fs::create_directories(dir + "/v.mkv");
  // clang-format off
  const struct { const char* why; std::string out; std::string record; std::vector<std::string> more;
                 long limit; int status; const char* says; bool namesFile; } cases[] = {
      {"another extension",    dir + "/out/v.avi",   stage1,  {},              0, 2, "must end in .mp4, .webm or .mkv", true},
      {"a missing folder",     dir + "/none/v.mkv",  stage1,  {},              0, 2, "No such file or directory",       true},
      {"a file as the folder", dir + "/afile/v.mkv", stage1,  {},              0, 2, "Not a directory",                 true},
      {"OUT is a folder",      dir + "/v.mkv",       stage1,  {},              0, 2, "is a folder",                     true},
      {"a rate off the ticks", dir + "/out/v.mkv",   stage1,  {"--fps", "30"}, 0, 2, "--fps 30: the record ticks every 10 ms", false},
      {"the disk fills up",    dir + "/out/v.mkv",   stage1,  {},         400000, 2, "File too large",                  true},
      {"the record differs",   dir + "/out/v.mkv",   differs, {},              0, 3, "differs",                         false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"--replay", c.record, "--export", c.out, "--scale", "1"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Ended r = Program(args, c.limit);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.namesFile) { EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err; }
    EXPECT_TRUE(Files(dir + "/out").empty()) << Files(dir + "/out").front();
  }
  fs::remove_all(dir);
}

TEST(ExportFailures, ABuildWithoutVideoRefusesTheExport) {
  if (VideoBuilt()) GTEST_SKIP() << "this build has video: the refusal is a build's without it";
  const std::string dir = Folder("novideo");
  Ended r = Program({"--replay", Replays + "stage1.rec", "--export", dir + "/v.mkv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "type5806: --export: this build has no video (it was built without FFmpeg's "
            "libraries)\n");
  EXPECT_TRUE(Files(dir).empty());
  fs::remove_all(dir);
}

TEST(ExportFailures, CtrlCStopsTheExportAndLeavesNoFile) {
  NEED_VIDEO();
  StopFolder = Folder("stopped");
  const std::string video = StopFolder + "/ring.mp4";
  Ended r = Program({"--replay", Replays + "ring.rec", "--export", video}, 0, WritingFrames);
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_NE(r.err.find("stopped"), std::string::npos) << r.err;
  EXPECT_TRUE(Files(StopFolder).empty()) << Files(StopFolder).front();
  fs::remove_all(StopFolder);
}

TEST(ExportProgress, ATerminalSeesTheBarAndAnythingElseNothing) {
  NEED_VIDEO();
  if (!Have("script")) GTEST_SKIP() << "util-linux's script is not installed";
  const std::string dir = Folder("progress");
  const std::string cmd =
      Bin + " --replay " + Replays + "menus.rec --export " + dir + "/a.mkv --scale 1";
  // Standard error on a terminal (script's), then on a file.
  std::string shown = Output("script -qec '" + cmd + "' /dev/null </dev/null 2>&1");
  EXPECT_NE(shown.find("100% ["), std::string::npos) << shown;
  EXPECT_NE(shown.find(" elapsed"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  Ended r =
      Program({"--replay", Replays + "menus.rec", "--export", dir + "/b.mkv", "--scale", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
  fs::remove_all(dir);
}
