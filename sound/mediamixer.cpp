// The players over the mixer: the effect as a chunk on a channel of the audio device and the
// music as the engine's stream (sound/engine/music.h) in the device's music hook.
#include <filesystem>
#include <string>
#include "platform/audio/audio.h"
#include "platform/sys/sys.h"
#include "sound/engine/music.h"
#include "sound/mediabackend.h"

namespace {
// A MIDI file is a few kB; anything this large is not one of ours and is not read whole.
constexpr size_t MaxMidiBytes = 4 << 20;
// The music's one stream; the handle of an open piece only says that it is open.
char MusicHandle;

std::string SoundFont;

bool Mixing(const MediaPlayer& p) { return p.handle && AudioIsOpen(); }

AudioChunk* Chunk(const MediaPlayer& p) { return static_cast<AudioChunk*>(p.handle); }

bool Init() {
  if (AudioIsOpen()) return true;
  SoundFont = FindSoundFont();
  if (!AudioOpen()) return false;
  MusicInit(AudioRate(), SoundFont, MusicCacheFolder(), ExecutableFolder());
  AudioSetMusicHook(MusicMix);
  return true;
}

void Halt() {
  if (!AudioIsOpen()) return;
  AudioClose();
  MusicShutdown();
}

void Stop(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(false);
  else if (p.channel >= 0) AudioHaltChannel(p.channel);
  p.channel = -1;
}

void Hold(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(false);
  else if (p.channel >= 0) AudioPauseChannel(p.channel);
}

void Resume(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) MusicRun(true);
  else if (p.channel >= 0) AudioResumeChannel(p.channel);
}

void Free(MediaPlayer& p) {
  Stop(p);
  if (Mixing(p)) {
    if (p.sequencer) MusicUnload();
    else AudioFreeChunk(Chunk(p));
  }
  p.handle = nullptr;
}

// The whole file, or "" when it cannot be read or is too large to be a piece of music.
std::string ReadMidi(const std::string& path) {
  std::string bytes, why;
  return ReadRegularFile(path, MaxMidiBytes, bytes, why) == FileRead::Read ? bytes : "";
}

bool Load(MediaPlayer& p) {
  if (!AudioIsOpen()) return false;
  p.started = false;
  if (!p.sequencer) {
    p.handle = AudioLoadChunk(p.FileName);
    return p.handle != nullptr;
  }
  std::string midi = ReadMidi(p.FileName);
  p.seconds = MidiSeconds(midi);
  if (p.seconds < 0) return false;
  MusicLoad(midi, std::filesystem::path(p.FileName).parent_path().string());
  p.handle = &MusicHandle;
  return true;
}

void Start(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (!p.sequencer) {
    p.channel = AudioPlayChunk(Chunk(p));
    return;
  }
  if (p.started) MusicRewind();
  MusicRun(true);
  p.started = true;
}

// The mixer's view of a running piece: over once its length has been played (the synthesizer
// goes on ringing for seconds), or once nothing of it is left.
bool Over(MediaPlayer& p) {
  if (!Mixing(p)) return false;
  if (!p.sequencer) return p.channel < 0 || !AudioChannelPlaying(p.channel);
  return MusicDrained() || double(MusicFramesPlayed()) >= p.seconds * AudioRate();
}
}  // namespace

const MediaBackend MixerBackend = {Init, Halt, Load, Free, Start, Hold, Resume, Stop, Over};

std::string MediaSoundFont() { return AudioIsOpen() ? SoundFont : ""; }
