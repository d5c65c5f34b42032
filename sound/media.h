// Two media players driven by command words and polled for their mode, in place of a
// multimedia control: a MIDI sequencer for music and a wave device for effects.
#pragma once
#include <string>

constexpr int MCI_MODE_NOT_READY = 524;
constexpr int MCI_MODE_STOP = 525;
constexpr int MCI_MODE_PLAY = 526;
constexpr int MCI_MODE_PAUSE = 529;

struct MediaPlayer {
  std::string DeviceType;  // "Sequencer" or "WaveAudio"
  std::string FileName;
  void Command(const std::string& word);  // Open, Close, Play, Pause, Stop, Prev, Next
  int Mode();                             // 524 when nothing is open, 525 stopped, ...
  // Internal state, shared by both backends.
  enum class Place { Start, Within, End };
  bool open = false;
  bool playing = false;  // started and not stopped; a paused piece is still playing
  bool paused = false;
  Place at = Place::Start;
  bool sequencer = false;  // opened as music (the mixer's one music stream)
  void* handle = nullptr;  // an AudioChunk*, or a mark that the music stream holds the piece
  int channel = -1;
  double seconds = 0;    // a piece's length
  bool started = false;  // the mixer has run this handle since it was loaded
};

extern MediaPlayer MMCbgm, MMCBak;

bool MediaInit();  // opens the audio device; false leaves everything silent
// Stops the audio device's thread, then the music feeder, and frees what they used: the one
// place that does, called on every way out (quit, signal, a lost display) before anything is
// destroyed. The players keep their state and all is silent afterwards. Harmless when called
// again or before MediaInit; not for a signal handler.
void MediaHalt();
// Closes both players, then halts.
void MediaShutdown();
// MIDI goes through FluidSynth with a General MIDI soundfont (its path), or "" when not.
std::string MediaSoundFont();
// The sound font to use: the first file that exists of SDL_SOUNDFONTS's list (":" or ";"
// apart), the General MIDI fonts Debian installs, then FluidSynth's own default; "" for none.
// fluidDefault is asked only when nothing before it exists.
std::string ChooseSoundFont(const char* fromEnvironment, std::string (*fluidDefault)(),
                            bool (*exists)(const std::string& path));
// The sound font the music is played with, chosen as above from this system's.
std::string FindSoundFont();
// Headless: the piece open on the music player has played to its end.
void MediaMusicEnded();
