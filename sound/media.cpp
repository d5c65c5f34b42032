// The two media players' command words and modes, over the backend of the run: the mixer in
// the window (mediamixer.cpp), nothing in the headless run (medianull.cpp). Without an audio
// device nothing opens and the game runs silent.
#include "sound/media.h"
#include "platform/time/time.h"
#include "sound/mediabackend.h"

MediaPlayer MMCbgm, MMCBak;
const MediaBackend* MediaBackendOverride = nullptr;

namespace {
using Place = MediaPlayer::Place;

// The backend follows the run's, chosen at start (tests switch them together).
const MediaBackend& Backend() {
  if (MediaBackendOverride) return *MediaBackendOverride;
  return Headless() ? NullBackend : MixerBackend;
}

void Release(MediaPlayer& p) {
  Backend().free(p);
  p.handle = nullptr;
  p.channel = -1;
  p.open = p.playing = p.paused = false;
  p.at = Place::Start;
}

void Open(MediaPlayer& p) {
  Release(p);
  p.sequencer = p.DeviceType == "Sequencer";
  bool known = p.sequencer || p.DeviceType == "WaveAudio";
  if (!known) return;
  p.open = Backend().load(p);
}

void Play(MediaPlayer& p) {
  if (!p.open) return;
  if (p.paused) {
    Backend().resume(p);
    p.paused = false;
    return;
  }
  if (p.playing || p.at == Place::End) return;  // played from its end, a piece is over at once
  if (p.at == Place::Start) Backend().start(p);
  else Backend().resume(p);
  p.playing = p.open;
  p.at = Place::Within;
}

void Pause(MediaPlayer& p) {
  if (!p.playing || p.paused) return;
  Backend().hold(p);
  p.paused = true;
}

void Stop(MediaPlayer& p) {
  if (!p.playing) return;
  if (!p.paused) Backend().hold(p);
  p.playing = p.paused = false;
}

void Seek(MediaPlayer& p, Place to) {
  if (!p.open) return;
  Backend().stop(p);
  p.playing = p.paused = false;
  p.at = to;
}

// A piece that played to its end is stopped there, as the player reports it; what still rings
// of it rings out.
void Settle(MediaPlayer& p) {
  if (!p.playing || p.paused || !Backend().over(p)) return;
  p.playing = false;
  p.at = Place::End;
  p.channel = -1;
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

bool MediaInit() { return Backend().init(); }

void MediaHalt() {
  // The modes read as they were when the sound stopped, not as a mixer that is gone says.
  Settle(MMCbgm);
  Settle(MMCBak);
  Backend().halt();
}

void MediaShutdown() {
  Release(MMCbgm);
  Release(MMCBak);
  MediaHalt();
}

void MediaMusicEnded() {
  if (!MMCbgm.open || !MMCbgm.playing || MMCbgm.paused) return;
  MMCbgm.playing = false;
  MMCbgm.at = Place::End;
}
