// How long an effect takes from the game's call to the sound server's sink, at one buffer size:
// the effect is played through the game's own audio device while the sink's monitor is
// captured in the same process on the same clock, and the first loud frame that comes back is
// timed against the call. Prints each delay in ms, one a line.
//
//     sound_delay FRAMES [COUNT]      (SDL_AUDIODRIVER=pulseaudio, PULSE_SERVER=... as needed)
//
// The capture adds its own small turn (64 frames, 1.5 ms) and the monitor's; the figures are an
// upper bound of what reaches the sink, and compare buffer sizes on the same server.
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "platform/audio/audio.h"
#include "platform/time/time.h"

namespace {
constexpr int Rate = 44100;
constexpr int CaptureFrames = 64;
constexpr int Loud = 8000;

// A tenth of a second of a loud square wave, 16-bit stereo.
std::string WriteClick() {
  std::vector<int16_t> s(Rate / 10 * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = ((i / 2) / 50) % 2 ? 20000 : -20000;
  uint32_t data = static_cast<uint32_t>(s.size() * 2);
  std::string path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : std::string("/tmp")) +
                     "/sound_delay_click.wav";
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + data);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(Rate);
  u32(Rate * 4);
  u16(4);
  u16(16);
  f.write("data", 4);
  u32(data);
  f.write(reinterpret_cast<const char*>(s.data()), data);
  return path;
}

// The capture thread's findings: when the first loud frame since the last arm came back.
std::atomic<bool> Armed{false};
std::atomic<int64_t> HeardNs{0};
std::atomic<int64_t> QuietSinceNs{0};

void Captured(void*, Uint8* stream, int len) {
  int64_t now = NowNs();
  auto* s = reinterpret_cast<const int16_t*>(stream);
  int frames = len / 4;
  bool loud = false;
  for (int i = 0; i < frames; ++i) {
    if (std::abs(s[2 * i]) < Loud) continue;
    loud = true;
    if (Armed.exchange(false)) {
      // The newest frame of the buffer was captured just before the call.
      HeardNs = now - int64_t{frames - 1 - i} * 1'000'000'000 / Rate;
    }
    break;
  }
  if (loud) QuietSinceNs = 0;
  else if (QuietSinceNs == 0) QuietSinceNs = now;
}

// The server's default source: SDL lists no monitor among its capture devices, so the sink's
// monitor is made the default (the only source of a server with one null sink is its monitor).
SDL_AudioDeviceID OpenMonitor() {
  SDL_AudioSpec want{}, got{};
  want.freq = Rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = CaptureFrames;
  want.callback = Captured;
  return SDL_OpenAudioDevice(nullptr, 1, &want, &got, 0);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_delay FRAMES [COUNT]\n");
    return 2;
  }
  int frames = std::atoi(argv[1]), count = argc > 2 ? std::atoi(argv[2]) : 60;
  SetHeadless(false);
  MediaSetBufferFrames(frames);
  if (!AudioOpen()) return 1;
  AudioChunk* click = AudioLoadChunk(WriteClick());
  SDL_AudioDeviceID monitor = OpenMonitor();
  if (!click || !monitor) {
    std::fprintf(stderr, "sound_delay: no %s\n", click ? "monitor to capture" : "effect");
    return 1;
  }
  SDL_PauseAudioDevice(monitor, 0);
  std::mt19937 random(5806);
  using std::chrono::milliseconds;
  // The first effect is not counted: a new stream may be held while the server settles it.
  for (int i = -1; i < count; ++i) {
    // Quiet for a while, then the call at a moment unrelated to the device's turns.
    while (QuietSinceNs == 0 || NowNs() - QuietSinceNs < 100'000'000)
      std::this_thread::sleep_for(milliseconds(1));
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, 97)(random)));
    HeardNs = 0;
    Armed = true;
    int64_t called = NowNs();
    AudioPlayChunk(click);
    int64_t limit = called + 2'000'000'000;
    while (HeardNs == 0 && NowNs() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (HeardNs == 0) {
      std::fprintf(stderr, "sound_delay: the effect never came back\n");
      return 1;
    }
    if (i >= 0) std::printf("%.2f\n", (HeardNs - called) / 1e6);
    std::fflush(stdout);
  }
  SDL_CloseAudioDevice(monitor);
  AudioClose();
  return 0;
}
