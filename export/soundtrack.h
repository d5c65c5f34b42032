// The run's sound as the game's mixer makes it: the two players' commands heard through the
// media backend, at the clock of the step that gives them; the music from the engine's stream
// and the explosion's wave, summed and clipped as SDL_mixer sums them. The players themselves
// behave as in the headless run, so the replay goes as it does there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SoundRate = 44100;  // the mixer's, at which the engine renders the music

// The music as the engine plays it, behind a table so that a test can put its own piece there.
struct MusicSource {
  void (*start)();  // at the export's start, before any piece
  void (*stop)();
  void (*load)(const std::string& midi, const std::string& aheadFolder);
  void (*unload)();
  void (*rewind)();
  void (*run)(bool run);
  // The next `frames` frames of the running piece into out; fewer when the piece is over.
  size_t (*pull)(int16_t* out, size_t frames);
};
extern const MusicSource EngineMusic;

// The players' commands are heard from now on; the sound starts at clock `startMs`.
void SoundtrackStart(const MusicSource& music, int64_t startMs);
// The sound from where it stood up to clock `ms`, appended to out (left and right).
void SoundtrackTo(int64_t ms, std::vector<int16_t>& out);
// The players go back to the run's own backend and the music stream stops.
void SoundtrackStop();
