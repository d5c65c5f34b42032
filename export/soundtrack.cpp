// The run's sound: a media backend that answers as the headless run's does (a piece opens when
// its file exists and ends only when the record says so) and meanwhile plays what it is told
// into a buffer, as the mixer backend would into the device.
#include "export/soundtrack.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include "platform/audio/audio.h"
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "sound/engine/music.h"
#include "sound/media.h"
#include "sound/mediabackend.h"

namespace {
constexpr size_t MaxMidiBytes = 4 << 20;  // as the mixer backend reads a piece
constexpr size_t Block = 2048;

const MusicSource* Music = nullptr;
int64_t StartMs = 0;
int64_t Made = 0;  // sound frames made since the start

bool MusicLoaded = false, MusicStarted = false, MusicRunning = false;
std::vector<int16_t> Effect;  // the explosion, converted as its chunk is
bool EffectLoaded = false, EffectSounding = false, EffectPaused = false;
size_t EffectAt = 0;  // the next sample of it

void Saturate(int16_t* into, const int16_t* add, size_t samples) {
  for (size_t i = 0; i < samples; ++i)
    into[i] = static_cast<int16_t>(std::clamp(into[i] + add[i], -32768, 32767));
}

// One block: the music first, as the mixer's hook fills the buffer, then the effect's channel
// summed into it.
void MakeBlock(int16_t* out, size_t frames) {
  size_t got = MusicLoaded && MusicRunning ? Music->pull(out, frames) : 0;
  std::fill(out + got * 2, out + frames * 2, int16_t{0});
  if (!EffectSounding || EffectPaused) return;
  size_t n = std::min(frames * 2, Effect.size() - EffectAt);
  Saturate(out, Effect.data() + EffectAt, n);
  EffectAt += n;
  if (EffectAt >= Effect.size()) EffectSounding = false;
}

std::vector<int16_t> Held;  // made at a command, taken with the next SoundtrackTo

void MakeTo(int64_t ms, std::vector<int16_t>& out) {
  const int64_t target = (ms - StartMs) * SoundRate / 1000;
  int16_t buf[Block * 2];
  while (Made < target) {
    size_t n = static_cast<size_t>(std::min<int64_t>(target - Made, Block));
    MakeBlock(buf, n);
    out.insert(out.end(), buf, buf + n * 2);
    Made += static_cast<int64_t>(n);
  }
}

// A command changes the sound from the clock of the step that gives it.
void CatchUp() { MakeTo(NowMs(), Held); }

std::string ReadPiece(const std::string& path) {
  std::string bytes, why;
  return ReadRegularFile(path, MaxMidiBytes, bytes, why) == FileRead::Read ? bytes : "";
}

// The entries rendered ahead lie beside the real pieces, not the replay's links to them.
std::string AheadFolder(const std::string& file) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(file, ec);
  return (ec ? std::filesystem::path(file) : real).parent_path().string();
}

bool Init() { return true; }
void Nothing() {}

bool Load(MediaPlayer& p) {
  CatchUp();
  if (!p.sequencer) {
    EffectSounding = false;
    EffectLoaded = AudioDecodeWave(p.FileName, SoundRate, Effect);
  } else {
    MusicStarted = MusicRunning = false;
    std::string midi = ReadPiece(p.FileName);
    MusicLoaded = MidiSeconds(midi) >= 0;
    if (MusicLoaded) Music->load(midi, AheadFolder(p.FileName));
  }
  return FileExists(p.FileName);
}

void Stop(MediaPlayer& p) {
  CatchUp();
  if (!p.sequencer) {
    EffectSounding = false;
  } else if (MusicLoaded) {
    Music->run(false);
    MusicRunning = false;
  }
}

void Free(MediaPlayer& p) {
  Stop(p);
  if (!p.sequencer) {
    EffectLoaded = false;
    Effect.clear();
  } else if (MusicLoaded) {
    Music->unload();
    MusicLoaded = false;
  }
}

void Start(MediaPlayer& p) {
  CatchUp();
  if (!p.sequencer) {
    EffectSounding = EffectLoaded && !Effect.empty();
    EffectPaused = false;
    EffectAt = 0;
    return;
  }
  if (!MusicLoaded) return;
  if (MusicStarted) Music->rewind();
  Music->run(true);
  MusicStarted = MusicRunning = true;
}

void Hold(MediaPlayer& p) {
  CatchUp();
  if (!p.sequencer) {
    EffectPaused = true;
  } else if (MusicLoaded) {
    Music->run(false);
    MusicRunning = false;
  }
}

void Resume(MediaPlayer& p) {
  CatchUp();
  if (!p.sequencer) {
    EffectPaused = false;
  } else if (MusicLoaded) {
    Music->run(true);
    MusicRunning = true;
  }
}

bool Never(MediaPlayer&) { return false; }

const MediaBackend ExportBackend = {Init, Nothing, Load, Free, Start, Hold, Resume, Stop, Never};

// --- the engine's stream, read as fast as it fills ---

void EngineStart() {
  MusicInit(SoundRate, FindSoundFont(), MusicCacheFolder(), ExecutableFolder());
}

// The stream is filled by the engine's thread: what it has not filled yet is waited for, as the
// device's thread would have found it there in time. Past its end the piece is silent.
size_t EnginePull(int16_t* out, size_t frames) {
  using Clock = std::chrono::steady_clock;
  size_t done = 0;
  auto lastGain = Clock::now();
  while (done < frames) {
    uint64_t before = MusicFramesPlayed();
    MusicMix(nullptr, reinterpret_cast<uint8_t*>(out + done * 2),
             static_cast<int>((frames - done) * 4));
    size_t got = static_cast<size_t>(MusicFramesPlayed() - before);
    done += got;
    if (done == frames || MusicDrained()) break;
    if (got > 0) lastGain = Clock::now();
    // A piece that gives nothing for this long will not: the rest of it is silence.
    if (Clock::now() - lastGain > std::chrono::seconds(60)) {
      std::fprintf(stderr, "type5806: the music stream stopped giving sound; silence follows\n");
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done;
}
}  // namespace

const MusicSource EngineMusic = {EngineStart, MusicShutdown, MusicLoad, MusicUnload,
                                 MusicRewind, MusicRun,      EnginePull};

void SoundtrackStart(const MusicSource& music, int64_t startMs) {
  Music = &music;
  StartMs = startMs;
  Made = 0;
  Held.clear();
  MusicLoaded = MusicStarted = MusicRunning = false;
  EffectLoaded = EffectSounding = EffectPaused = false;
  Music->start();
  MediaBackendOverride = &ExportBackend;
}

void SoundtrackTo(int64_t ms, std::vector<int16_t>& out) {
  out.insert(out.end(), Held.begin(), Held.end());
  Held.clear();
  MakeTo(ms, out);
}

void SoundtrackStop() {
  MediaBackendOverride = nullptr;
  if (Music) Music->stop();
  Music = nullptr;
}
