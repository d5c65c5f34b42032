// The two media players: command words over the mixer, the effect as a chunk of SDL2_mixer and
// the music as its stream (platform/music.h); in the headless run the same state machine with
// no sound, where a piece ends only when the script says so. Without an audio device nothing
// opens and the game runs silent.
#include "platform/audio/media.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "sound/engine/midi.h"
#include "sound/engine/music.h"

MediaPlayer MMCbgm, MMCBak;

namespace {
using Place = MediaPlayer::Place;

constexpr const char* SoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
// A MIDI file is a few kB; anything this large is not one of ours and is not read whole.
constexpr size_t MaxMidiBytes = 4 << 20;
// The effect is a short sound; a file this large is not one of ours either.
constexpr size_t MaxWaveBytes = 16 << 20;
// The music's one stream; the handle of an open piece only says that it is open.
char MusicHandle;

// The device's buffer. Its thread wakes once per buffer, which on the menus, where only the
// music plays, was three quarters of the program's CPU at 1,024 frames: 2,048 (46 ms) halves
// that, and an effect may wait up to 23 ms longer to be heard. The device is opened once, since
// a reopening leaves a gap in the sound.
int DeviceFrames = MediaDefaultFrames;

bool AudioOpen = false;
std::string SoundFont;
int Rate = 44100;

bool Mixing(const MediaPlayer& p) { return p.handle && AudioOpen; }

void MixerHalt(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(false);
  else if (p.channel >= 0) Mix_HaltChannel(p.channel);
  p.channel = -1;
}

// A stopped piece keeps its place, so the mixer holds it paused rather than halted.
void MixerHold(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(false);
  else if (p.channel >= 0) Mix_Pause(p.channel);
}

void MixerResume(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(true);
  else if (p.channel >= 0) Mix_Resume(p.channel);
}

void FreeHandle(MediaPlayer& p) {
  MixerHalt(p);
  if (Mixing(p)) {
    if (p.sequencer) MusicUnload();
    else Mix_FreeChunk(static_cast<Mix_Chunk*>(p.handle));
  }
  p.handle = nullptr;
}

// The whole file, or "" when it cannot be read or is too large to be a piece of music.
std::string ReadMidi(const std::string& path) {
  std::string bytes, why;
  return ReadRegularFile(path, MaxMidiBytes, bytes, why) == FileRead::Read ? bytes : "";
}

// Read here rather than by SDL's fopen, which would wait for ever on a pipe by its name.
Mix_Chunk* LoadWave(const std::string& path) {
  std::string bytes, why;
  if (ReadRegularFile(path, MaxWaveBytes, bytes, why) != FileRead::Read) return nullptr;
  return Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
}

void Load(MediaPlayer& p) {
  p.started = false;
  if (!p.sequencer) {
    p.handle = LoadWave(p.FileName);
    return;
  }
  std::string midi = ReadMidi(p.FileName);
  p.seconds = MidiSeconds(midi);
  if (p.seconds < 0) return;
  MusicLoad(midi, std::filesystem::path(p.FileName).parent_path().string());
  p.handle = &MusicHandle;
}

void MixerStart(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (!p.sequencer) {
    p.channel = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(p.handle), 0);
    if (p.channel >= 0) Mix_Resume(p.channel);  // a hold left by an earlier Stop must not mute it
    return;
  }
  if (p.started) MusicRewind();
  MusicRun(true);
  p.started = true;
}

// The mixer's view of a running piece: over once its length has been played (the synthesizer
// goes on ringing for seconds), or once nothing of it is left.
bool MixerOver(MediaPlayer& p) {
  if (!p.sequencer) return p.channel < 0 || Mix_Playing(p.channel) == 0;
  return MusicDrained() || double(MusicFramesPlayed()) >= p.seconds * Rate;
}

void Release(MediaPlayer& p) {
  FreeHandle(p);
  p.channel = -1;
  p.open = p.playing = p.paused = false;
  p.at = Place::Start;
}

void Open(MediaPlayer& p) {
  Release(p);
  p.sequencer = p.DeviceType == "Sequencer";
  bool known = p.sequencer || p.DeviceType == "WaveAudio";
  if (!known) return;
  if (Headless()) {
    p.open = FileExists(p.FileName);
    return;
  }
  if (!AudioOpen) return;
  Load(p);
  p.open = p.handle != nullptr;
}

void Play(MediaPlayer& p) {
  if (!p.open) return;
  if (p.paused) {
    MixerResume(p);
    p.paused = false;
    return;
  }
  if (p.playing || p.at == Place::End) return;  // played from its end, a piece is over at once
  if (p.at == Place::Start) MixerStart(p);
  else MixerResume(p);
  p.playing = p.open;
  p.at = Place::Within;
}

void Pause(MediaPlayer& p) {
  if (!p.playing || p.paused) return;
  MixerHold(p);
  p.paused = true;
}

void Stop(MediaPlayer& p) {
  if (!p.playing) return;
  if (!p.paused) MixerHold(p);
  p.playing = p.paused = false;
}

void Seek(MediaPlayer& p, Place to) {
  if (!p.open) return;
  MixerHalt(p);
  p.playing = p.paused = false;
  p.at = to;
}

// A piece that played to its end is stopped there, as the player reports it; what still rings
// of it rings out.
void Settle(MediaPlayer& p) {
  if (!p.playing || p.paused || !Mixing(p) || !MixerOver(p)) return;
  p.playing = false;
  p.at = Place::End;
  p.channel = -1;
}

MediaVolume Volume;
// The music's gain in 1/256, read by the audio thread.
std::atomic<int> MusicGain{256};

void MusicAtVolume(void* user, uint8_t* stream, int bytes) {
  MusicMix(user, stream, bytes);
  int gain = MusicGain.load(std::memory_order_relaxed);
  if (gain == 256) return;
  auto* s = reinterpret_cast<int16_t*>(stream);
  for (int i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(s[i] * gain / 256);
}

void ApplyVolume() {
  MusicGain = Volume.muted ? 0 : Volume.music * 256 / 100;
  if (AudioOpen) Mix_Volume(-1, Volume.muted ? 0 : Volume.effects * MIX_MAX_VOLUME / 100);
}
}  // namespace

std::string ChooseSoundFont(const char* fromEnvironment, std::string (*fluidDefault)(),
                            bool (*exists)(const std::string& path)) {
  if (fromEnvironment && *fromEnvironment) {
    std::string list = fromEnvironment;
    for (size_t at = 0; at <= list.size();) {
      size_t end = std::min(list.find_first_of(":;", at), list.size());
      std::string f = list.substr(at, end - at);
      if (!f.empty() && exists(f)) return f;
      at = end + 1;
    }
  }
  for (const char* f : SoundFonts)
    if (exists(f)) return f;
  // Last, so that another system's own font setting still gives music.
  std::string last = fluidDefault();
  return !last.empty() && exists(last) ? last : "";
}

std::string FindSoundFont() {
  return ChooseSoundFont(SDL_getenv("SDL_SOUNDFONTS"), MusicDefaultSoundFont, FileExists);
}

void MediaPlayer::Command(const std::string& word) {
  if (word == "Open") Open(*this);
  else if (word == "Close") Release(*this);
  else if (word == "Play") Play(*this);
  else if (word == "Pause") Pause(*this);
  else if (word == "Stop") Stop(*this);
  else if (word == "Prev") Seek(*this, Place::Start);
  else if (word == "Next") Seek(*this, Place::End);
}

int MediaPlayer::Mode() {
  if (!open) return MCI_MODE_NOT_READY;
  Settle(*this);
  if (paused) return MCI_MODE_PAUSE;
  return playing ? MCI_MODE_PLAY : MCI_MODE_STOP;
}

void MediaSetBufferFrames(int frames) { DeviceFrames = frames; }

bool MediaInit() {
  if (Headless()) return true;
  if (AudioOpen) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SoundFont = FindSoundFont();
  // Exactly this format, whatever the device takes: the music stream is written in it.
  AudioOpen = Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, DeviceFrames, nullptr, 0) == 0;
  if (!AudioOpen) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Uint16 format = AUDIO_S16SYS;
  int channels = 2;
  Mix_QuerySpec(&Rate, &format, &channels);
  MusicInit(Rate, SoundFont, MusicCacheFolder(), ExecutableFolder());
  Mix_HookMusic(MusicAtVolume, nullptr);
  ApplyVolume();
  return true;
}

void MediaHalt() {
  if (!AudioOpen) return;
  // The modes read as they were when the sound stopped, not as a mixer that is gone says.
  Settle(MMCbgm);
  Settle(MMCBak);
  // The audio thread first, since it reads the music stream; closing the device joins it.
  Mix_HookMusic(nullptr, nullptr);
  Mix_CloseAudio();
  MusicShutdown();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  AudioOpen = false;
}

void MediaShutdown() {
  Release(MMCbgm);
  Release(MMCBak);
  MediaHalt();
}

void MediaSetVolume(const MediaVolume& v) {
  Volume = v;
  Volume.music = std::clamp(Volume.music, 0, 100);
  Volume.effects = std::clamp(Volume.effects, 0, 100);
  ApplyVolume();
}

const MediaVolume& MediaVolumeNow() { return Volume; }

std::string MediaSoundFont() { return AudioOpen ? SoundFont : ""; }

void MediaMusicEnded() {
  if (!MMCbgm.open || !MMCbgm.playing || MMCbgm.paused) return;
  MMCbgm.playing = false;
  MMCbgm.at = Place::End;
}
