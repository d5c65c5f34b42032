// The export: the replay runs on the virtual clock as --headless runs it, and before each of its
// steps the frames whose moments come before that step are drawn from the picture as it stands,
// and the sound made up to there. The video is written to a file beside OUT and renamed to it
// only when whole.
#include "export/export.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include "app/exit.h"
#include "export/encoder.h"
#include "export/soundtrack.h"
#include "game/state.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "replay/harness.h"
#include "replay/replay.h"

namespace fs = std::filesystem;

namespace {
// clang-format off
constexpr struct {
  const char* extension;
  Container container;
} Extensions[] = {
    {".mp4",  Container::Mp4},
    {".webm", Container::Webm},
    {".mkv",  Container::Mkv},
};
// clang-format on

std::string Out, Temp;
int Scale = 3, AskedFps = 0;
VideoShape Shape;
VideoFile* File = nullptr;
bool Started = false;  // the start step has come
int64_t StartMs = 0, LastMs = 0;
int64_t NextFrame = 0;  // the index of the next frame to draw
std::vector<int16_t> Sound;
int64_t Expected = -1;  // the run's length as its record's last clock says, for the progress

struct Progress {
  bool shown = false;
  std::chrono::steady_clock::time_point began, last;
};
Progress Bar;

std::string Minutes(double seconds) {
  int s = static_cast<int>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

void ShowProgress(int64_t at, bool done) {
  if (!Bar.shown || Expected <= 0) return;
  auto now = std::chrono::steady_clock::now();
  if (!done && now - Bar.last < std::chrono::milliseconds(100)) return;
  Bar.last = now;
  double part = std::clamp(static_cast<double>(at - StartMs) / Expected, 0.0, 1.0);
  if (done) part = 1;
  double elapsed = std::chrono::duration<double>(now - Bar.began).count();
  constexpr int Width = 30;
  int filled = static_cast<int>(part * Width);
  std::string bar = std::string(filled, '#') + std::string(Width - filled, '.');
  std::string rest = part > 0.01 ? Minutes(elapsed / part - elapsed) + " left" : "";
  std::fprintf(stderr, "\rexporting %3d%% [%s] %s elapsed %s\033[K", static_cast<int>(part * 100),
               bar.c_str(), Minutes(elapsed).c_str(), done ? "" : rest.c_str());
  if (done) std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ClearProgress() {
  if (Bar.shown) std::fputs("\r\033[K", stderr);
}

// The largest clock of the record's at lines: its length, when it can be read twice.
int64_t RecordLength(const std::string& path) {
  if (path == "-" || IsSpecialFile(path)) return -1;
  std::ifstream in(path);
  int64_t last = -1;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("at ", 0) == 0) last = std::max<int64_t>(last, std::atoll(line.c_str() + 3));
  return last;
}

[[noreturn]] void Refuse(int status, const std::string& why) {
  ClearProgress();
  std::fprintf(stderr, "type5806: %s\n", why.c_str());
  if (File) VideoDrop(File);
  File = nullptr;
  if (!Temp.empty()) unlink(Temp.c_str());
  Temp.clear();
  SoundtrackStop();
  std::fflush(stderr);
  std::_Exit(status);
}

std::string CannotWrite(const std::string& why) {
  return "cannot write the video " + Out + ": " + why;
}

// The frame's length in ms: a whole number of ticks, at most 60 frames a second by default.
int FrameMs(int tickMs) {
  if (AskedFps == 0) {
    int ticks = 1;
    while (1000 > 60 * ticks * tickMs) ++ticks;
    return ticks * tickMs;
  }
  if (1000 % (AskedFps * tickMs) != 0) {
    std::string rates;
    for (int f = 1000 / tickMs; f >= 1; --f)
      if (1000 % (f * tickMs) == 0) rates += (rates.empty() ? "" : ", ") + std::to_string(f);
    Refuse(ExitMalformed, "--fps " + std::to_string(AskedFps) + ": the record ticks every " +
                              std::to_string(tickMs) + " ms, so a frame of whole ticks comes " +
                              rates + " times a second");
  }
  return 1000 / AskedFps;
}

void OpenFile() {
  Shape.width = ClientWidth;
  Shape.height = ClientHeight;
  Shape.scale = Scale;
  Shape.frameMs = FrameMs(std::max<int>(Speed, 1));
  Shape.sampleRate = SoundRate;
  std::string why;
  File = VideoOpen(Temp, Shape, why);
  if (!File) Refuse(ExitMalformed, CannotWrite(why));
}

// The client area as the headless run holds it.
void DrawFrame() {
  static Surface client;
  ComposeClient(Main_p, client);
  std::string why;
  if (!VideoFrame(File, client.px.data(), why)) Refuse(ExitMalformed, CannotWrite(why));
}

// The frames before clock ms, and the sound up to it.
void CatchUp(int64_t ms) {
  while (StartMs + NextFrame * Shape.frameMs < ms) {
    DrawFrame();
    ++NextFrame;
  }
  Sound.clear();
  SoundtrackTo(ms, Sound);
  std::string why;
  if (!VideoSound(File, Sound.data(), Sound.size() / 2, why))
    Refuse(ExitMalformed, CannotWrite(why));
}

void BeforeStep(int64_t clock) {
  if (!Started) {
    // The players are heard from the start step on, which opens the first piece.
    Started = true;
    StartMs = LastMs = clock;
    SoundtrackStart(EngineMusic, clock);
    return;
  }
  if (!File) OpenFile();
  LastMs = std::max(LastMs, clock);
  CatchUp(clock);
  ShowProgress(clock, false);
}

// The rest of the run's last moment, then the file is closed and named. The video lasts the
// run's length rounded up to whole frames, one frame at least.
int Finish() {
  if (!File) OpenFile();
  const int64_t length = LastMs - StartMs;
  const int64_t frames = std::max<int64_t>(1, (length + Shape.frameMs - 1) / Shape.frameMs);
  while (NextFrame < frames) {
    DrawFrame();
    ++NextFrame;
  }
  Sound.clear();
  SoundtrackTo(StartMs + frames * Shape.frameMs, Sound);
  std::string why;
  if (!VideoSound(File, Sound.data(), Sound.size() / 2, why))
    Refuse(ExitMalformed, CannotWrite(why));
  SoundtrackStop();
  VideoFile* f = File;
  File = nullptr;
  if (!VideoFinish(f, why)) Refuse(ExitMalformed, CannotWrite(why));
  if (int signal = EndSignal())
    Refuse(ExitSignalled + signal, "export stopped by " + std::string(strsignal(signal)));
  if (std::rename(Temp.c_str(), Out.c_str()) != 0)
    Refuse(ExitMalformed, CannotWrite(std::strerror(errno)));
  Temp.clear();
  ShowProgress(LastMs, true);
  return -1;
}

int LastWords(int64_t now, int exitStatus) {
  int said = HarnessLastWords(now, exitStatus);
  int status = said >= 0 ? said : exitStatus;
  if (status != ExitOk) {
    ClearProgress();
    if (File) VideoDrop(File);
    File = nullptr;
    if (!Temp.empty()) unlink(Temp.c_str());
    SoundtrackStop();
    return status;
  }
  Finish();
  return said;
}

// The file the video is written to, beside OUT, made now so that a folder that cannot take it
// is told before the run.
void MakeTemp() {
  std::error_code ec;
  if (fs::is_directory(Out, ec)) Refuse(ExitMalformed, CannotWrite("it is a folder"));
  fs::path out(Out);
  fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  Temp =
      (dir / ("." + out.filename().string() + "." + std::to_string(getpid()) + ".part")).string();
  int fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::string why = std::strerror(errno);
    Temp.clear();
    Refuse(ExitMalformed, CannotWrite(why));
  }
  close(fd);
}
}  // namespace

bool ContainerFor(const std::string& path, Container& c) {
  for (const auto& e : Extensions) {
    const size_t n = std::strlen(e.extension);
    if (path.size() > n && path.compare(path.size() - n, n, e.extension) == 0) {
      c = e.container;
      return true;
    }
  }
  return false;
}

void ExportReplay(InputLines& record, const std::string& out, int scale, int fps) {
  SetHeadless(true);
  Out = out;
  Scale = scale > 0 ? scale : 3;
  AskedFps = fps;
  if (!ContainerFor(out, Shape.container))
    Refuse(ExitMalformed, "--export " + out + ": the name must end in .mp4, .webm or .mkv");
  if (!VideoBuilt())
    Refuse(ExitMalformed,
           "--export: this build has no video (it was built without FFmpeg's libraries)");
  MakeTemp();
  Bar.shown = isatty(STDERR_FILENO);
  Bar.began = Bar.last = std::chrono::steady_clock::now();
  Expected = RecordLength(record.name);
  ReplayStepSeam = BeforeStep;
  SetLastWords(LastWords);
  EndProcess(ReplayHeadless(record));
}
