// The audio device on SDL_mixer: the music hook with the music's gain applied after it, and the
// effects' chunks on the mixer's channels.
#include "platform/audio/audio.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#include "platform/sys/sys.h"

namespace {
// The effect is a short sound; a file this large is not one of ours either.
constexpr size_t MaxWaveBytes = 16 << 20;

// The device's buffer. Its thread wakes once per buffer, which on the menus, where only the
// music plays, was three quarters of the program's CPU at 1,024 frames: 2,048 (46 ms) halves
// that, and an effect may wait up to 23 ms longer to be heard. The device is opened once, since
// a reopening leaves a gap in the sound.
int DeviceFrames = MediaDefaultFrames;

bool Open = false;
int Rate = 44100;

MediaVolume Volume;
// The music's gain in 1/256, read by the audio thread.
std::atomic<int> MusicGain{256};
void (*MusicHook)(void*, uint8_t*, int) = nullptr;
// Held: the music stream is not read (it keeps its place) and the device plays silence.
std::atomic<bool> MusicHeld{false};
// The effects' channels that were sounding when the hold began, to go on after it.
std::vector<int> HeldChannels;

void MusicAtVolume(void* user, uint8_t* stream, int bytes) {
  if (MusicHeld.load(std::memory_order_relaxed)) {
    std::fill(stream, stream + bytes, uint8_t{0});
    return;
  }
  MusicHook(user, stream, bytes);
  int gain = MusicGain.load(std::memory_order_relaxed);
  if (gain == 256) return;
  auto* s = reinterpret_cast<int16_t*>(stream);
  for (int i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(s[i] * gain / 256);
}

void ApplyVolume() {
  MusicGain = Volume.muted ? 0 : Volume.music * 256 / 100;
  if (Open) Mix_Volume(-1, Volume.muted ? 0 : Volume.effects * MIX_MAX_VOLUME / 100);
}
}  // namespace

void MediaSetBufferFrames(int frames) { DeviceFrames = frames; }

bool AudioOpen() {
  if (Open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Exactly this format, whatever the device takes: the music stream is written in it.
  Open = Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, DeviceFrames, nullptr, 0) == 0;
  if (!Open) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Uint16 format = AUDIO_S16SYS;
  int channels = 2;
  Mix_QuerySpec(&Rate, &format, &channels);
  return true;
}

void AudioSetMusicHook(void (*hook)(void* user, uint8_t* stream, int bytes)) {
  if (!Open) return;
  MusicHook = hook;
  Mix_HookMusic(hook ? MusicAtVolume : nullptr, nullptr);
  ApplyVolume();
}

void AudioClose() {
  if (!Open) return;
  // The audio thread first, since it reads the music stream; closing the device joins it.
  Mix_HookMusic(nullptr, nullptr);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Open = false;
}

bool AudioIsOpen() { return Open; }

int AudioRate() { return Rate; }

// Read here rather than by SDL's fopen, which would wait for ever on a pipe by its name.
AudioChunk* AudioLoadChunk(const std::string& path) {
  std::string bytes, why;
  if (!Open || ReadRegularFile(path, MaxWaveBytes, bytes, why) != FileRead::Read) return nullptr;
  Mix_Chunk* c =
      Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
  return reinterpret_cast<AudioChunk*>(c);
}

// SDL_mixer converts a wave it loads with SDL's own converter, as here.
bool AudioDecodeWave(const std::string& path, int rate, std::vector<int16_t>& stereo) {
  std::string bytes, why;
  if (ReadRegularFile(path, MaxWaveBytes, bytes, why) != FileRead::Read) return false;
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) return false;
  SDL_AudioCVT cvt;
  bool ok =
      SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, rate) >= 0;
  std::vector<Uint8> work;
  if (ok) {
    cvt.len = static_cast<int>(length);
    work.assign(static_cast<size_t>(length) * static_cast<size_t>(std::max(cvt.len_mult, 1)), 0);
    std::copy(data, data + length, work.begin());
    cvt.buf = work.data();
    ok = cvt.needed ? SDL_ConvertAudio(&cvt) == 0 : true;
  }
  SDL_FreeWAV(data);
  if (!ok) return false;
  size_t got = static_cast<size_t>(cvt.needed ? cvt.len_cvt : static_cast<int>(length));
  stereo.assign(got / sizeof(int16_t), 0);
  std::memcpy(stereo.data(), work.data(), stereo.size() * sizeof(int16_t));
  return true;
}

void AudioFreeChunk(AudioChunk* chunk) { Mix_FreeChunk(reinterpret_cast<Mix_Chunk*>(chunk)); }

int AudioPlayChunk(AudioChunk* chunk) {
  int channel = Mix_PlayChannel(-1, reinterpret_cast<Mix_Chunk*>(chunk), 0);
  if (channel >= 0) Mix_Resume(channel);  // a hold left by an earlier Stop must not mute it
  return channel;
}

void AudioHaltChannel(int channel) { Mix_HaltChannel(channel); }
void AudioPauseChannel(int channel) { Mix_Pause(channel); }
void AudioResumeChannel(int channel) { Mix_Resume(channel); }
bool AudioChannelPlaying(int channel) { return Mix_Playing(channel) != 0; }

void AudioHold(bool held) {
  if (held == MusicHeld.load()) return;
  MusicHeld = held;
  if (!Open) return;
  if (!held) {
    for (int channel : HeldChannels) Mix_Resume(channel);
    HeldChannels.clear();
    return;
  }
  for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
    if (Mix_Playing(channel) && !Mix_Paused(channel)) {
      Mix_Pause(channel);
      HeldChannels.push_back(channel);
    }
}

void MediaSetVolume(const MediaVolume& v) {
  Volume = v;
  Volume.music = std::clamp(Volume.music, 0, 100);
  Volume.effects = std::clamp(Volume.effects, 0, 100);
  ApplyVolume();
}

const MediaVolume& MediaVolumeNow() { return Volume; }
