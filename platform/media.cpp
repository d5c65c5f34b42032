// The two media players: command words over SDL2_mixer in the window; in the headless run
// the same state machine with no sound, where a piece ends only when the script says so.
#include "platform/media.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include "platform/clock.h"
#include "platform/files.h"

MediaPlayer MMCbgm, MMCBak;

namespace {
bool AudioOpen = false;

bool IsMusic(const MediaPlayer& p) { return &p == &MMCbgm; }

void Release(MediaPlayer& p) {
  if (p.handle && AudioOpen) {
    if (IsMusic(p)) {
      Mix_HaltMusic();
      Mix_FreeMusic(static_cast<Mix_Music*>(p.handle));
    } else {
      if (p.channel >= 0) Mix_HaltChannel(p.channel);
      Mix_FreeChunk(static_cast<Mix_Chunk*>(p.handle));
    }
  }
  p.handle = nullptr;
  p.channel = -1;
  p.open = p.playing = p.paused = false;
  p.atStart = true;
}

void Open(MediaPlayer& p) {
  Release(p);
  if (Headless()) {
    p.open = FileExists(p.FileName);
  } else if (AudioOpen) {
    if (p.DeviceType == "Sequencer")
      p.handle = Mix_LoadMUS(p.FileName.c_str());
    else
      p.handle = Mix_LoadWAV(p.FileName.c_str());
    p.open = p.handle != nullptr;
  }
  p.atStart = true;
}

void Halt(MediaPlayer& p) {
  if (p.handle && AudioOpen) {
    if (IsMusic(p)) Mix_HaltMusic();
    else if (p.channel >= 0) Mix_HaltChannel(p.channel);
  }
  p.playing = p.paused = false;
}

void Play(MediaPlayer& p) {
  if (!p.open) return;
  if (p.paused) {
    if (p.handle && IsMusic(p)) Mix_ResumeMusic();
    else if (p.handle && p.channel >= 0) Mix_Resume(p.channel);
    p.paused = false;
    p.playing = true;
    return;
  }
  if (p.playing) return;
  if (p.handle && AudioOpen) {
    // A piece cannot be resumed mid-way once stopped, so play always starts it afresh.
    if (IsMusic(p)) Mix_PlayMusic(static_cast<Mix_Music*>(p.handle), 0);
    else p.channel = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(p.handle), 0);
  }
  p.playing = true;
  p.atStart = false;
}

void Pause(MediaPlayer& p) {
  if (!p.playing || p.paused) return;
  if (p.handle && IsMusic(p)) Mix_PauseMusic();
  else if (p.handle && p.channel >= 0) Mix_Pause(p.channel);
  p.paused = true;
}

// A piece that played to its end in the mixer is stopped, as the player reports it.
void Settle(MediaPlayer& p) {
  if (!p.playing || p.paused || !p.handle || !AudioOpen) return;
  bool running = IsMusic(p) ? Mix_PlayingMusic() != 0 : (p.channel >= 0 && Mix_Playing(p.channel));
  if (!running) {
    p.playing = false;
    p.atStart = false;
  }
}
}  // namespace

void MediaPlayer::Command(const std::string& word) {
  if (word == "Open") Open(*this);
  else if (word == "Close") Release(*this);
  else if (word == "Play") Play(*this);
  else if (word == "Pause") Pause(*this);
  else if (word == "Stop") Halt(*this);
  else if (word == "Prev") { Halt(*this); atStart = true; }
  else if (word == "Next") { Halt(*this); atStart = false; }
}

int MediaPlayer::Mode() {
  if (!open) return MCI_MODE_NOT_READY;
  Settle(*this);
  if (paused) return MCI_MODE_PAUSE;
  return playing ? MCI_MODE_PLAY : MCI_MODE_STOP;
}

bool MediaInit() {
  if (Headless()) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (!SDL_getenv("SDL_SOUNDFONTS")) {
    const char* fonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    for (const char* f : fonts)
      if (FileExists(f)) { Mix_SetSoundFonts(f); break; }
  }
  Mix_Init(MIX_INIT_MID);
  AudioOpen = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  return AudioOpen;
}

void MediaShutdown() {
  Release(MMCbgm);
  Release(MMCBak);
  if (AudioOpen) Mix_CloseAudio();
  AudioOpen = false;
}

void MediaMusicEnded() {
  if (MMCbgm.open && MMCbgm.playing && !MMCbgm.paused) {
    MMCbgm.playing = false;
    MMCbgm.atStart = false;
  }
}
