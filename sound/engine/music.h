// The music stream behind the sequencer: a MIDI piece rendered by FluidSynth on a thread of
// its own, once per piece and machine into a cache of compressed audio (Ogg Opus; or ahead, with
// the program), and played from there through the mixer's music hook. Synthesis costs a few
// percent of a core for as long as a piece plays; decoding it back, a fraction of one.
#pragma once
#include <cstdint>
#include <string>
#include "sound/engine/midi.h"  // a piece's length, which the player reports

// The stream's audio format is the mixer's: 16-bit stereo at `rate`. Pieces are cached in
// `cacheFolder`; `builtFolder` (the program's own) may hold entries rendered ahead with the
// program, as the build tree does, read only.
void MusicInit(int rate, const std::string& soundFont, const std::string& cacheFolder,
               const std::string& builtFolder);
void MusicShutdown();

// A new piece (the bytes of a MIDI file), ready to run from its start; replaces any other.
// `aheadFolder` may hold its entry rendered ahead with the program (read only): the folder
// of the MIDI file, where the install puts them.
void MusicLoad(const std::string& midi, const std::string& aheadFolder);
void MusicUnload();
void MusicRewind();       // back to the start of the piece
void MusicRun(bool run);  // the mixer plays it, or holds it where it is

// Audio frames of the piece played since it was loaded or rewound.
uint64_t MusicFramesPlayed();
// All of it has been played, the synthesizer's ringing included.
bool MusicDrained();

// Seconds of audio the synthesizer has made since the start, and of them those thrown away
// with the render of a piece left, cut short as the stream ended (to be made again on a later
// run). Each piece is rendered once: a piece left is finished, never given up.
void MusicSynthesised(double& seconds, double& givenUpSeconds);

// The mixer's music hook: fills a buffer of the stream's format.
void MusicMix(void*, uint8_t* stream, int bytes);

// Where a piece's audio is cached: $XDG_CACHE_HOME/type5806 or ~/.cache/type5806, or "".
std::string MusicCacheFolder();
// The sound font FluidSynth itself would load ("synth.default-soundfont"), "" when it has none.
std::string MusicDefaultSoundFont();

// Renders a piece whole into `folder` on the calling thread, as the stream would cache it at
// this rate with this sound font (an entry already there is kept); the entry's file name, or
// "" when it cannot. The entry is readable by all. Not while the stream runs.
std::string MusicRenderAhead(const std::string& midi, int rate, const std::string& soundFont,
                             const std::string& folder);
