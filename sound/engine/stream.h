// The music stream's internals, shared by its files: the ring (ring.cpp), the synthesizers
// (synth.cpp), the render cache (cache.cpp) and the feeder thread with the calls from the
// window (feeder.cpp). Only the engine and its tests include it; the door is music.h.
#pragma once
#include <fluidsynth.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CutFont;
struct OggOpusEnc;
struct OggOpusFile;

namespace music {
constexpr int Channels = 2;
constexpr int FrameBytes = Channels * static_cast<int>(sizeof(int16_t));
constexpr int BlockFrames = 4096;
// Longer pieces are synthesised as they play: the cache grows by about 1 MB a minute of music.
constexpr double MaxCachedSeconds = 300;
// After its last event a piece rings for as long as its voices sound, but not longer than this.
constexpr double MaxTailSeconds = 10;
// The cache keeps its most recently played entries, within both bounds.
constexpr size_t MaxCacheFiles = 16;
constexpr uintmax_t MaxCacheBytes = 20u << 20;
// Voices a synthesizer holds, 10.6 kB each with their share of its queues, all made with it:
// the game's pieces sound at most 99 at once, and what they render is the same as with
// FluidSynth's 256.
constexpr int Voices = 104;
constexpr char Magic[8] = {'T', '5', 'M', 'U', 'S', 'I', 'C', '2'};

// A cache entry, "music-KEY.opus": this header, then an Ogg Opus stream of `bytes` bytes. The
// header is written last, so a torn entry has none; the hash refuses one damaged since.
struct CacheHeader {
  char magic[8];  // Magic: version 2, Opus (version 1 held raw audio, in "music-KEY.pcm")
  uint64_t key;   // PieceKey
  uint32_t rate;  // the mixer's, which the piece was rendered at
  uint32_t channels;
  uint64_t frames;  // the piece's length at `rate`, exactly as rendered
  uint64_t bytes;   // of the Ogg Opus stream
  uint64_t hash;    // FNV-1a of the Ogg Opus stream
};

// An entry's stream being written: the Ogg pages go behind the header's place in `fd`.
struct Encoder {
  OggOpusEnc* enc = nullptr;
  int fd = -1;
  uint64_t bytes = 0;
  uint64_t hash = 14695981039346656037ULL;
};

// An entry's stream being read, back at the mixer's rate: output frame n lies at 48 kHz sample
// n * step / phases (`centre` and `phase` / `phases` past it, for n = `next`), and the filter's
// input from sample `base` on is in `in`.
struct Decoder {
  OggOpusFile* file = nullptr;
  int fd = -1;
  uint64_t bytes = 0, at = 0;  // the stream's size, and where libopusfile reads
  int step = 0, phases = 0;
  std::vector<float> filter;  // each phase's taps, each twice (left, right)
  std::vector<float> in;
  int64_t base = 0;
  uint64_t next = 0;  // the next output frame
  int64_t centre = 0;
  int phase = 0;
  bool ended = false;
};

// A piece as the feeder serves it. Frames below `rendered` are in the file; from there to
// `total` (known once `complete`) they are silence. Only the feeder touches its fields.
struct Piece {
  std::string midi;
  std::string aheadFolder;  // where its entry rendered ahead may be
  uint64_t key = 0;
  double seconds = 0;
  int fd = -1;                 // its raw audio while rendered (nameless), or its cache entry
  Decoder* decoder = nullptr;  // reading the entry
  Encoder* encoder = nullptr;  // writing the entry, while rendered
  int entryFd = -1;
  std::string tmpPath;     // the entry while it is being written
  bool streaming = false;  // synthesised straight into the ring
  uint64_t rendered = 0;
  bool complete = false;
  uint64_t total = 0;
  // Its own synthesizer, while it is rendered or streamed.
  fluid_synth_t* synth = nullptr;
  CutFont* font = nullptr;  // the sound font as its synthesizer reads it
  fluid_player_t* player = nullptr;
  uint64_t tailFrames = 0;
  // To be rendered once the synthesizer is free: the one of a piece left is still finishing.
  bool waiting = false;
};

// All the stream's state, in one record that is never destroyed: the feeder and the audio
// thread may still run while the process ends, and must never find it freed under them.
struct Stream {
  int rate = 44100;
  std::string soundFont, cacheFolder, builtFolder;
  std::thread feeder;

  // Shared between the window's thread, the feeder and the mixer's hook.
  std::mutex m;
  std::condition_variable wake;
  std::shared_ptr<Piece> wanted;
  uint64_t generation = 0;  // moves on at every load, unload and rewind
  std::vector<int16_t> ring;
  size_t ringFrames = 0, ringHead = 0, ringCount = 0;
  uint64_t readFrame = 0;  // the piece's next frame into the ring
  uint64_t played = 0;
  bool running = false, sourceDone = false, drained = false, quit = false;

  // A piece left before it was rendered whole, which the finisher thread renders to its end at
  // the lowest priority and caches; the synthesizer is its own until then. Under S.m.
  std::shared_ptr<Piece> finishing;
  std::thread finisher;

  // The feeder's own.
  std::shared_ptr<Piece> active;
  uint64_t seenGeneration = 0;
  // The synthesizers' (one at a time: the feeder's, or the finisher's).
  fluid_settings_t* settings = nullptr;  // shared by the synthesizers, freed with the last
  int synths = 0;
  bool synthFailed = false;
  // Frames synthesised since the start, and of them those thrown away with a left piece's
  // render cut short as the stream ends.
  std::atomic<uint64_t> synthesised{0}, givenUp{0};
};
extern Stream& S;

// The ring, under S.m.
size_t RingFree();
void RingClear();
void RingPush(const int16_t* in, size_t frames);
size_t RingPop(int16_t* out, size_t frames);

// The synthesizers, on the feeder thread.
void FreeSynth(Piece& p);
// The piece from its start on its synthesizer, made when it has none.
bool StartPlayer(Piece& p);
// The next block of the piece; 0 frames once it has rung out.
int Synthesise(Piece& p, int16_t* out);

// The entries' audio (codec.cpp), on the feeder thread.
// Everything of the codec that changes an entry's bytes or what is read back from them.
std::string CodecId();
Encoder* NewEncoder(int fd, int rate, uint32_t serial);
bool Encode(Encoder* e, const int16_t* pcm, int frames);
bool FinishEncoder(Encoder* e);  // the last pages written
void FreeEncoder(Encoder*& e);
uint64_t StreamHash(int fd, uint64_t bytes);
Decoder* NewDecoder(int fd, uint64_t bytes, int rate);
// `frames` frames of the piece from frame `from`; silence past the stream's end.
size_t Decode(Decoder* d, uint64_t from, int16_t* out, size_t frames);
void FreeDecoder(Decoder*& d);

// The render cache, on the feeder thread.
// Everything that changes the rendered audio: the piece, the sound font, the synthesizer.
uint64_t PieceKey(const std::string& midi);
std::string EntryName(uint64_t key);
std::string CachePath(uint64_t key);
// The entry's file, checked whole; -1 when absent, torn or another's. Its stream's size.
int OpenEntry(const std::string& path, const Piece& p, uint64_t& frames, uint64_t& bytes);
bool FromCache(Piece& p);
int CreateRenderFile(Piece& p);
void PruneCache();
void EndRender(Piece& p, bool whole);
void ReleasePiece(Piece& p);
void RenderBlock(Piece& p, std::vector<int16_t>& buf);
// Up to `frames` frames of the piece's audio from frame `from`, of those rendered or cached.
size_t ReadAudio(Piece& p, uint64_t from, int16_t* out, size_t frames);

// What the host's C library offers, where it does (host.cpp); elsewhere they do nothing.
void OneSoundFontThread();
void GiveHeapBack();
}  // namespace music
