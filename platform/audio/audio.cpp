// The audio device on SDL_mixer: the music hook with the music's gain applied after it, and the
// effects' chunks on the mixer's channels. A device that goes away (its sound server stopped or
// restarted) is closed, and opened again once it can be, in the same format.
#include "platform/audio/audio.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "platform/sys/sys.h"
#include "platform/time/time.h"

// A wave file's bytes, made into the mixer's chunk while the device is there: one read while
// the device was gone is made when it is back.
struct AudioChunk {
  std::string bytes;
  Mix_Chunk* chunk = nullptr;
};

namespace {
// The effect is a short sound; a file this large is not one of ours either.
constexpr size_t MaxWaveBytes = 16 << 20;
// A gone device is tried again this often: an attempt connects to the sound server once.
constexpr int64_t RetryNs = 500'000'000;

// The device's buffer. Its thread wakes once per buffer; a sound server queues about as much
// again behind it. At 512 frames (12 ms) an explosion reaches a PulseAudio sink some 15 ms after
// its call (median), at 2,048 some 57 ms, late for a shooting game; the 64 more wake-ups a
// second cost a third of a percent of a core on the menus.
int DeviceFrames = MediaDefaultFrames;

bool Open = false;  // as the players see it: sound wanted, the device there or coming back
bool Live = false;  // the mixer's device is open
int Rate = 44100;
std::string Driver;  // SDL's audio driver the device was first opened with
// Set by SDL's thread that finds the device gone, read by the window's.
std::atomic<bool> Removed{false};
int64_t LostNs = 0, NextTryNs = 0;
// The device's thread: when it last asked for the music, and when the music went unheard from,
// with what it asked for since. A failing server may keep it waiting a while before SDL gives
// the device up (and SDL then goes on asking, for nothing): the music is owed from there.
std::atomic<int64_t> AskedNs{0}, UnheardNs{0};
std::atomic<uint64_t> AskedUnheard{0};
uint64_t FedFrames = 0;  // of the music stream since the device was lost
std::vector<uint8_t> Scratch;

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

// The device's own hook.
void DeviceMusic(void* user, uint8_t* stream, int bytes) {
  AskedNs.store(NowNs(), std::memory_order_relaxed);
  if (Removed.load(std::memory_order_relaxed)) AskedUnheard += static_cast<uint64_t>(bytes / 4);
  MusicAtVolume(user, stream, bytes);
}

void ApplyVolume() {
  MusicGain = Volume.muted ? 0 : Volume.music * 256 / 100;
  if (Live) Mix_Volume(-1, Volume.muted ? 0 : Volume.effects * MIX_MAX_VOLUME / 100);
}

// On the thread that pushes the event (SDL's audio thread): only a flag.
int WatchRemoval(void*, SDL_Event* e) {
  if (e->type != SDL_AUDIODEVICEREMOVED || e->adevice.iscapture || Removed) return 0;
  // What the device asked for last was heard for one turn of it.
  int64_t asked = AskedNs.load(), turnNs = int64_t{DeviceFrames} * 1'000'000'000 / Rate;
  UnheardNs = asked > 0 ? std::min(asked + turnNs, NowNs()) : NowNs();
  AskedUnheard = 0;
  Removed = true;
  return 0;
}

// Exactly this format, whatever the device takes: the music stream is written in it, and the
// chunks made before a device went away are still right for the one that comes back.
bool OpenMixer() {
  AskedNs = 0;
  Removed = false;
  if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, DeviceFrames, nullptr, 0) != 0) return false;
  Uint16 format = AUDIO_S16SYS;
  int channels = 2;
  Mix_QuerySpec(&Rate, &format, &channels);
  Live = true;
  if (MusicHook) Mix_HookMusic(DeviceMusic, nullptr);
  ApplyVolume();
  return true;
}

// The mixer's device closed, which joins its thread; the players still see the sound open.
void Lose() {
  std::fprintf(stderr,
               "type5806: the sound device went away (%s); playing on silent until it is back\n",
               Driver.c_str());
  Mix_HookMusic(nullptr, nullptr);
  Mix_CloseAudio();
  Live = false;
  HeldChannels.clear();
  LostNs = UnheardNs.load();
  NextTryNs = NowNs() + RetryNs;
  FedFrames = AskedUnheard.load();
}

// While the device is gone the music stream is read here, as the device would read it, so that
// it comes back where the clock says the music is (held or paused, it keeps its place).
void KeepMusicTime() {
  if (!MusicHook) return;
  uint64_t due =
      static_cast<uint64_t>((NowNs() - LostNs) / 1000) * static_cast<uint64_t>(Rate) / 1'000'000;
  size_t bytes = static_cast<size_t>(DeviceFrames) * 4;
  if (Scratch.size() != bytes) Scratch.assign(bytes, 0);
  for (; FedFrames + static_cast<uint64_t>(DeviceFrames) <= due;
       FedFrames += static_cast<uint64_t>(DeviceFrames))
    MusicAtVolume(nullptr, Scratch.data(), static_cast<int>(bytes));
}

// A sound server's driver is started again first, since its connection that failed stays
// failed; another's is not, since stopping ALSA's waits for its device-watch thread, up to a
// tenth of a second of the window's thread at every try.
bool Reopen() {
  bool server = Driver == "pulseaudio" || Driver == "pipewire";
  const char* now = SDL_GetCurrentAudioDriver();
  if ((server || !now) && SDL_AudioInit(Driver.c_str()) != 0) return false;
  KeepMusicTime();  // up to the moment the device takes over
  if (!OpenMixer()) return false;
  std::fprintf(stderr, "type5806: the sound is back (%s)\n", Driver.c_str());
  return true;
}
}  // namespace

void MediaSetBufferFrames(int frames) { DeviceFrames = frames; }

bool AudioOpen() {
  if (Open) return true;
  // A failure leaves SDL's audio up: quitting it would wait for its ALSA device-watch thread,
  // a tenth of a second on the way to the first picture; the process ends it.
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "type5806: no sound (%s); the game plays silent\n", SDL_GetError());
    return false;
  }
  Open = OpenMixer();
  if (!Open) {
    std::fprintf(stderr, "type5806: no sound device (%s); the game plays silent\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  Driver = driver ? driver : "";
  SDL_AddEventWatch(WatchRemoval, nullptr);
  return true;
}

void AudioWatch() {
  if (!Open) return;
  if (Live && !Removed.load(std::memory_order_relaxed)) return;
  if (Live) Lose();
  KeepMusicTime();
  if (NowNs() < NextTryNs) return;
  if (!Reopen()) NextTryNs = NowNs() + RetryNs;
}

void AudioSetMusicHook(void (*hook)(void* user, uint8_t* stream, int bytes)) {
  if (!Open) return;
  MusicHook = hook;
  if (Live) Mix_HookMusic(hook ? DeviceMusic : nullptr, nullptr);
  ApplyVolume();
}

void AudioClose() {
  if (!Open) return;
  SDL_DelEventWatch(WatchRemoval, nullptr);
  // The audio thread first, since it reads the music stream; closing the device joins it.
  if (Live) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Open = Live = false;
  MusicHook = nullptr;
}

bool AudioIsOpen() { return Open; }

int AudioRate() { return Rate; }

namespace {
Mix_Chunk* Made(AudioChunk* c) {
  if (!c->chunk && Live) {
    c->chunk =
        Mix_LoadWAV_RW(SDL_RWFromConstMem(c->bytes.data(), static_cast<int>(c->bytes.size())), 1);
    if (c->chunk) std::string().swap(c->bytes);
  }
  return c->chunk;
}
}  // namespace

// Read here rather than by SDL's fopen, which would wait for ever on a pipe by its name.
AudioChunk* AudioLoadChunk(const std::string& path) {
  std::string why;
  auto* c = new AudioChunk;
  if (!Open || ReadRegularFile(path, MaxWaveBytes, c->bytes, why) != FileRead::Read ||
      (Live && !Made(c))) {
    delete c;
    return nullptr;
  }
  return c;
}

// SDL_mixer converts a wave it loads with SDL's own converter, as here.
bool AudioDecodeWave(const std::string& path, int rate, std::vector<int16_t>& stereo) {
  std::string bytes, why;
  if (ReadRegularFile(path, MaxWaveBytes, bytes, why) != FileRead::Read) return false;
  SDL_AudioSpec wave{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!SDL_LoadWAV_RW(rw, 1, &wave, &data, &length)) return false;
  SDL_AudioCVT cvt;
  bool ok =
      SDL_BuildAudioCVT(&cvt, wave.format, wave.channels, wave.freq, AUDIO_S16SYS, 2, rate) >= 0;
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

void AudioFreeChunk(AudioChunk* chunk) {
  if (!chunk) return;
  Mix_FreeChunk(chunk->chunk);
  delete chunk;
}

int AudioPlayChunk(AudioChunk* chunk) {
  if (!Live || !Made(chunk)) return -1;
  int channel = Mix_PlayChannel(-1, chunk->chunk, 0);
  if (channel >= 0) Mix_Resume(channel);  // a hold left by an earlier Stop must not mute it
  return channel;
}

void AudioHaltChannel(int channel) {
  if (Live) Mix_HaltChannel(channel);
}
void AudioPauseChannel(int channel) {
  if (Live) Mix_Pause(channel);
}
void AudioResumeChannel(int channel) {
  if (Live) Mix_Resume(channel);
}
bool AudioChannelPlaying(int channel) { return Live && Mix_Playing(channel) != 0; }

void AudioHold(bool held) {
  if (held == MusicHeld.load()) return;
  MusicHeld = held;
  if (!Live) return;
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

bool AudioIsHeld() { return MusicHeld.load(); }

void MediaSetVolume(const MediaVolume& v) {
  Volume = v;
  Volume.music = std::clamp(Volume.music, 0, 100);
  Volume.effects = std::clamp(Volume.effects, 0, 100);
  ApplyVolume();
}

const MediaVolume& MediaVolumeNow() { return Volume; }
