// The music stream: one feeder thread renders each piece with FluidSynth into its cache file,
// at a lower priority than the game and as fast as it runs (a piece takes a second or two of
// one core), and keeps a one-second ring filled from that file at the place being played; the
// mixer's hook takes its audio from the ring. A cached piece never starts the synthesizer.
// There is one synthesizer at a time, for the memory a second one and its sound font would
// hold, and FluidSynth cannot set one aside to take it up later: a piece left before it was
// rendered whole is handed with its synthesizer to a thread of the OS's idle class, which
// renders it to its end and caches it, so that nothing is ever rendered twice. A piece played
// meanwhile that has an entry plays at once; one that must be rendered waits, silent, until
// the synthesizer is free. The synthesizer, with its sound font, is freed when its render is
// done. A piece too long to cache is synthesised into the ring as it plays; one that cannot be
// rendered at all plays as silence of its length, so the game's timing by the music stays.
#include <algorithm>
#include <cstring>
#include "platform/sys/sys.h"
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/stream.h"

namespace music {
Stream& S = *new Stream;

namespace {
bool Rendering(const Piece& p) { return !p.complete && !p.streaming && p.player; }

void Prepare(Piece& p) {
  p.waiting = false;
  if (FromCache(p)) return;
  {
    std::lock_guard<std::mutex> lk(S.m);
    p.waiting = S.finishing != nullptr;
  }
  if (p.waiting) return;
  if (p.seconds > MaxCachedSeconds) {
    p.streaming = StartPlayer(p);
    if (!p.streaming) EndRender(p, false);
    return;
  }
  p.fd = CreateRenderFile(p);
  if (p.fd < 0 || !StartPlayer(p)) return EndRender(p, false);
}

// The finisher thread: the left piece to its end, then the synthesizer is free again.
void FinishLeft(std::shared_ptr<Piece> piece) {
  AskForIdlePriority();
  // A program the piece comes to may load its samples, on OpenMP's threads unless told.
  OneSoundFontThread();
  std::vector<int16_t> buf(static_cast<size_t>(BlockFrames) * Channels);
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(S.m);
      if (S.quit || piece->complete) break;
    }
    RenderBlock(*piece, buf);
  }
  if (!piece->complete) S.givenUp += piece->rendered;
  ReleasePiece(*piece);
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.finishing.reset();
  }
  S.wake.notify_one();
}

// A piece left is finished if it is not yet whole; anything else is let go of.
void Leave(const std::shared_ptr<Piece>& p) {
  if (!Rendering(*p)) return ReleasePiece(*p);
  // The last finisher has handed the synthesizer back (else this render had not started).
  if (S.finisher.joinable()) S.finisher.join();
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.finishing = p;
  }
  S.finisher = std::thread(FinishLeft, p);
}

// The active piece renders as fast as the feeder runs, between fills of the ring: a second or
// two of one core, and the piece is whole long before it could be left. Under S.m.
bool RenderDue() { return S.active && Rendering(*S.active); }

// The synthesizer is free for a piece that waited for it. Under S.m.
bool SlotFree() { return S.active && S.active->waiting && !S.finishing; }

// --- the feeder's loop ---

bool Stale(uint64_t generation) { return generation != S.generation || S.wanted != S.active; }

// Copies the next block of the piece into the ring. Called and returns with S.m held.
bool Fill(std::unique_lock<std::mutex>& lk, std::vector<int16_t>& buf) {
  Piece& p = *S.active;
  uint64_t available = p.complete ? p.total : p.rendered;
  size_t n = static_cast<size_t>(
      std::min<uint64_t>({available - std::min(available, S.readFrame), RingFree(), BlockFrames}));
  if (n == 0) return false;
  uint64_t generation = S.generation, from = S.readFrame;
  lk.unlock();
  uint64_t inFile = from < p.rendered ? std::min<uint64_t>(n, p.rendered - from) : 0;
  size_t got = 0;
  if (inFile > 0) got = ReadAudio(p, from, buf.data(), inFile);
  std::memset(buf.data() + got * Channels, 0, (n - got) * FrameBytes);
  lk.lock();
  if (Stale(generation)) return true;
  RingPush(buf.data(), n);
  S.readFrame += n;
  return true;
}

// A streamed piece: synthesised into the ring as room comes free, from its start again after
// a rewind. Called and returns with S.m held.
bool Stream(std::unique_lock<std::mutex>& lk, std::vector<int16_t>& buf) {
  Piece& p = *S.active;
  bool rewound = S.seenGeneration != S.generation;
  if (!rewound && (p.complete || RingFree() < static_cast<size_t>(BlockFrames))) return false;
  uint64_t generation = S.generation;
  lk.unlock();
  if (rewound) {
    p.complete = false;
    p.rendered = 0;
    if (!StartPlayer(p)) EndRender(p, false);
  }
  int frames = p.complete ? 0 : Synthesise(p, buf.data());
  if (frames == 0 && !p.complete) EndRender(p, true);
  lk.lock();
  S.seenGeneration = generation;
  if (Stale(generation) || frames == 0) return true;
  p.rendered += static_cast<uint64_t>(frames);
  RingPush(buf.data(), static_cast<size_t>(frames));
  S.readFrame += static_cast<uint64_t>(frames);
  return true;
}

// Takes up the piece the window asked for. Called and returns with S.m held.
void Switch(std::unique_lock<std::mutex>& lk) {
  std::shared_ptr<Piece> asked = S.wanted, left = std::move(S.active);
  uint64_t generation = S.generation;
  lk.unlock();
  if (left) Leave(left);
  if (asked) Prepare(*asked);
  lk.lock();
  S.active = asked;
  S.seenGeneration = generation;
}

bool Step(std::unique_lock<std::mutex>& lk, std::vector<int16_t>& buf) {
  if (S.wanted != S.active) {
    Switch(lk);
    return true;
  }
  if (SlotFree()) {
    lk.unlock();
    Prepare(*S.active);
    lk.lock();
    return true;
  }
  bool worked = false;
  if (S.active) worked = S.active->streaming ? Stream(lk, buf) : Fill(lk, buf);
  if (RenderDue()) {
    lk.unlock();
    RenderBlock(*S.active, buf);
    lk.lock();
    worked = true;
  }
  if (S.active) {
    Piece& p = *S.active;
    S.sourceDone =
        !Stale(S.generation) && p.complete && S.readFrame >= (p.streaming ? p.rendered : p.total);
  }
  return worked;
}

void FeederLoop() {
  // Rendering ahead must not take the CPU from the game's ticks.
  LowerThreadPriority(10);
  OneSoundFontThread();
  if (!S.cacheFolder.empty()) PruneCache();
  std::vector<int16_t> buf(static_cast<size_t>(BlockFrames) * Channels);
  std::unique_lock<std::mutex> lk(S.m);
  while (!S.quit) {
    if (Step(lk, buf)) continue;
    S.wake.wait(lk, [] {
      return S.quit || S.wanted != S.active || S.seenGeneration != S.generation ||
             (S.active && !S.active->waiting && RingFree() >= S.ringFrames / 2 && !S.sourceDone) ||
             SlotFree();
    });
    // Only a stream starts again on a rewind; a file is simply read from its start.
    if (!S.active || !S.active->streaming) S.seenGeneration = S.generation;
  }
  std::shared_ptr<Piece> active = std::move(S.active);
  lk.unlock();
  if (active) ReleasePiece(*active);
  // The finisher stops at its next block: a render cut short is not an entry.
  if (S.finisher.joinable()) S.finisher.join();
}

// A command from the window: the ring starts again empty. Called with S.m held.
void Restart() {
  ++S.generation;
  RingClear();
  S.readFrame = S.played = 0;
  S.sourceDone = S.drained = false;
}
}  // namespace
}  // namespace music

using namespace music;

void MusicInit(int rate, const std::string& soundFont, const std::string& cacheFolder,
               const std::string& builtFolder) {
  if (S.feeder.joinable()) return;
  S.rate = rate;
  S.soundFont = soundFont;
  S.cacheFolder = cacheFolder;
  S.builtFolder = builtFolder;
  S.ringFrames = static_cast<size_t>(rate);
  S.ring.assign(S.ringFrames * Channels, 0);
  RingClear();
  S.quit = false;
  S.feeder = std::thread(FeederLoop);
}

void MusicShutdown() {
  if (!S.feeder.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.quit = true;
    S.wanted.reset();
    S.running = false;
  }
  S.wake.notify_one();
  S.feeder.join();
  S.synthFailed = false;
}

void MusicLoad(const std::string& midi, const std::string& aheadFolder) {
  auto p = std::make_shared<Piece>();
  p->midi = midi;
  p->aheadFolder = aheadFolder;
  p->seconds = std::max(0.0, MidiSeconds(midi));
  p->key = PieceKey(midi);
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.wanted = p;
    S.running = false;
    Restart();
  }
  S.wake.notify_one();
}

void MusicUnload() {
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.wanted.reset();
    S.running = false;
    Restart();
  }
  S.wake.notify_one();
}

void MusicRewind() {
  {
    std::lock_guard<std::mutex> lk(S.m);
    Restart();
  }
  S.wake.notify_one();
}

void MusicRun(bool run) {
  std::lock_guard<std::mutex> lk(S.m);
  S.running = run;
}

uint64_t MusicFramesPlayed() {
  std::lock_guard<std::mutex> lk(S.m);
  return S.played;
}

bool MusicDrained() {
  std::lock_guard<std::mutex> lk(S.m);
  return S.drained;
}

void MusicSynthesised(double& seconds, double& givenUpSeconds) {
  seconds = static_cast<double>(S.synthesised.load()) / S.rate;
  givenUpSeconds = static_cast<double>(S.givenUp.load()) / S.rate;
}
