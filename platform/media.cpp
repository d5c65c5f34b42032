// The two media players: command words over SDL2_mixer (MIDI through FluidSynth) in the
// window; in the headless run the same state machine with no sound, where a piece ends only
// when the script says so. Without an audio device nothing opens and the game runs silent.
#include "platform/media.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <algorithm>
#include <atomic>
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/midi.h"

MediaPlayer MMCbgm, MMCBak;

namespace {
using Place = MediaPlayer::Place;

constexpr const char* SoundFonts[] = {
  "/usr/share/sounds/sf2/TimGM6mb.sf2",
  "/usr/share/sounds/sf2/default-GM.sf2",
  "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

bool AudioOpen = false;
std::string SoundFont;
int Rate = 44100, FrameBytes = 4;
// Frames the mixer has mixed while the music ran: the piece's place, in the audio's own
// time, so it keeps pace with whatever the device does.
std::atomic<bool> Counting{false};
std::atomic<uint64_t> MusicFrames{0};

void CountFrames(void*, Uint8*, int bytes) {
  if (Counting.load(std::memory_order_relaxed)) MusicFrames.fetch_add(static_cast<uint64_t>(bytes / FrameBytes));
}

bool Mixing(const MediaPlayer& p) { return p.handle && AudioOpen; }

void MixerHalt(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) {
    Mix_HaltMusic();
    Counting = false;
  } else if (p.channel >= 0) {
    Mix_HaltChannel(p.channel);
  }
  p.channel = -1;
}

// A stopped piece keeps its place, so the mixer holds it paused rather than halted.
void MixerHold(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) {
    Mix_PauseMusic();
    Counting = false;
  } else if (p.channel >= 0) {
    Mix_Pause(p.channel);
  }
}

void MixerResume(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (p.sequencer) {
    Mix_ResumeMusic();
    Counting = true;
  } else if (p.channel >= 0) {
    Mix_Resume(p.channel);
  }
}

void FreeHandle(MediaPlayer& p) {
  MixerHalt(p);
  if (Mixing(p)) {
    if (p.sequencer) Mix_FreeMusic(static_cast<Mix_Music*>(p.handle));
    else Mix_FreeChunk(static_cast<Mix_Chunk*>(p.handle));
  }
  p.handle = nullptr;
}

void Load(MediaPlayer& p) {
  p.started = false;
  if (!p.sequencer) {
    p.handle = Mix_LoadWAV(p.FileName.c_str());
    return;
  }
  p.seconds = MidiFileSeconds(p.FileName);
  if (p.seconds >= 0) p.handle = Mix_LoadMUS(p.FileName.c_str());
}

void MixerStart(MediaPlayer& p) {
  if (!Mixing(p)) return;
  if (!p.sequencer) {
    p.channel = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(p.handle), 0);
    if (p.channel >= 0) Mix_Resume(p.channel);  // a hold left by an earlier Stop must not mute it
    return;
  }
  // This mixer's MIDI player goes on where it was halted rather than from the beginning,
  // so a piece that has run before is loaded afresh.
  if (p.started) {
    FreeHandle(p);
    Load(p);
    if (!p.handle) {
      p.open = false;
      return;
    }
  }
  Mix_PlayMusic(static_cast<Mix_Music*>(p.handle), 0);
  Mix_ResumeMusic();
  MusicFrames = 0;
  Counting = true;
  p.started = true;
}

// The mixer's view of a running piece: over once its length has been mixed (the synthesizer
// would go on ringing for seconds), or when the mixer has finished it by itself.
bool MixerOver(MediaPlayer& p) {
  if (!p.sequencer) return p.channel < 0 || Mix_Playing(p.channel) == 0;
  if (Mix_PlayingMusic() == 0) {
    p.started = false;  // finished by itself: it starts again from its beginning
    return true;
  }
  return double(MusicFrames.load()) >= p.seconds * Rate;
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

// A piece that played to its end is stopped there, as the player reports it.
void Settle(MediaPlayer& p) {
  if (!p.playing || p.paused || !Mixing(p) || !MixerOver(p)) return;
  if (p.sequencer) Counting = false;
  p.playing = false;
  p.at = Place::End;
  p.channel = -1;
}

// FluidSynth reads a sound font with OpenMP, by default on a thread per core; those threads
// then spin for a while after every read (each piece loads it afresh). One thread reads the
// font sooner and costs a tenth of the CPU time. Not linked against: the call is looked up.
void OneSoundFontThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

void ChooseSoundFont() {
  if (const char* env = SDL_getenv("SDL_SOUNDFONTS"); env && *env) {
    SoundFont = env;
    return;
  }
  for (const char* f : SoundFonts)
    if (FileExists(f)) {
      SoundFont = f;
      Mix_SetSoundFonts(f);
      return;
    }
}
}  // namespace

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

bool MediaInit() {
  if (Headless()) return true;
  if (AudioOpen) return true;
  OneSoundFontThread();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ChooseSoundFont();
  Mix_Init(MIX_INIT_MID);
  AudioOpen = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  if (!AudioOpen) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Uint16 format = AUDIO_S16SYS;
  int channels = 2;
  Mix_QuerySpec(&Rate, &format, &channels);
  FrameBytes = std::max(1, channels * static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8);
  Mix_SetPostMix(CountFrames, nullptr);
  return true;
}

void MediaShutdown() {
  Release(MMCbgm);
  Release(MMCBak);
  if (AudioOpen) {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  AudioOpen = false;
}

std::string MediaSoundFont() {
  if (!AudioOpen || SoundFont.empty() || !Mix_HasMusicDecoder("FLUIDSYNTH")) return "";
  return SoundFont;
}

void MediaMusicEnded() {
  if (!MMCbgm.open || !MMCbgm.playing || MMCbgm.paused) return;
  MMCbgm.playing = false;
  MMCbgm.at = Place::End;
}
