// The music stream: one feeder thread renders each piece with FluidSynth into its cache file,
// a few seconds ahead of where it is played (so that the work is spread over the piece, at a
// lower priority than the game), and keeps a one-second ring filled from that file at the
// place being played; the mixer's hook takes its audio from the ring. A cached piece never
// starts the synthesizer. There is one synthesizer at a time: a piece left before it was
// rendered whole goes on rendering where it was, at the pace of the audio device, while the
// piece played after it needs none, and is taken up there if it is played again; it is given
// up when another piece must be rendered. The synthesizer, with its sound font, is freed when
// its render is done. A piece too long to cache is synthesised into the ring as it plays; one
// that cannot be rendered at all plays as silence of its length, so the game's timing by the
// music stays.
#include <algorithm>
#include <cstring>
#include "platform/sys/sys.h"
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/stream.h"

namespace music {
Stream& S = *new Stream;

namespace {
// A render given up: its synthesizer is freed and its file removed.
void GiveUpOldestRender() {
  S.givenUp += S.renders.front()->rendered;
  ReleasePiece(*S.renders.front());
  S.renders.front()->complete = true;
  S.renders.erase(S.renders.begin());
}

void MakeRoomForRender() {
  if (S.renders.size() >= MaxRenders) GiveUpOldestRender();
}

void Prepare(const std::shared_ptr<Piece>& piece) {
  Piece& p = *piece;
  if (FromCache(p)) return;
  if (p.seconds > MaxCachedSeconds) {
    while (!S.renders.empty()) GiveUpOldestRender();
    p.streaming = StartPlayer(p);
    if (!p.streaming) EndRender(p, false);
    return;
  }
  MakeRoomForRender();
  p.fd = CreateRenderFile(p);
  if (p.fd < 0 || !StartPlayer(p)) return EndRender(p, false);
  S.renders.push_back(piece);
}

// The piece asked for, or the same piece where its unfinished render has got to.
std::shared_ptr<Piece> TakeUp(const std::shared_ptr<Piece>& next) {
  for (const auto& r : S.renders)
    if (r->key == next->key && r->midi == next->midi) return r;
  Prepare(next);
  return next;
}

// A piece left goes on rendering if it is not yet whole; anything else is let go of.
void Leave(Piece& p, uint64_t mixed) {
  bool rendering =
      std::any_of(S.renders.begin(), S.renders.end(), [&](const auto& r) { return r.get() == &p; });
  if (!rendering) return ReleasePiece(p);
  p.leftRendered = p.rendered;
  p.leftMixed = mixed;
}

uint64_t LeadFrames() { return LeadSeconds * static_cast<uint64_t>(S.rate); }

// Where the audio device's clock lets a left render take its next block.
uint64_t BackgroundDue(const Piece& p) {
  return p.leftMixed + (p.rendered - p.leftRendered) + BlockFrames;
}

// The render due a block now: the active piece's while it is less than the lead ahead of what
// was played of it; a left one as the audio device's clock moves on. Under S.m.
Piece* DueRender() {
  S.backgroundDue = 0;
  for (const auto& r : S.renders) {
    if (r == S.active) {
      if (r->rendered < S.heard + LeadFrames()) return r.get();
      continue;
    }
    if (S.mixed >= BackgroundDue(*r)) return r.get();
    S.backgroundDue = BackgroundDue(*r);
  }
  return nullptr;
}

void DropFinished() {
  std::erase_if(S.renders, [](const auto& r) { return r->complete; });
}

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
  std::shared_ptr<Piece> asked = S.wanted, next;
  uint64_t generation = S.generation, mixed = S.mixed;
  lk.unlock();
  if (S.active) Leave(*S.active, mixed);
  if (asked) next = TakeUp(asked);
  lk.lock();
  // The window only ever replaces what it asked for, so the same piece under way may stand in.
  if (S.wanted == asked) S.wanted = next;
  S.active = next;
  S.seenGeneration = generation;
}

bool Step(std::unique_lock<std::mutex>& lk, std::vector<int16_t>& buf) {
  if (S.wanted != S.active) {
    Switch(lk);
    return true;
  }
  bool worked = false;
  if (S.active) worked = S.active->streaming ? Stream(lk, buf) : Fill(lk, buf);
  if (Piece* r = DueRender()) {
    lk.unlock();
    RenderBlock(*r, buf);
    DropFinished();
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
             (S.active && RingFree() >= S.ringFrames / 2 && !S.sourceDone) ||
             (S.backgroundDue && S.mixed >= S.backgroundDue);
    });
    // Only a stream starts again on a rewind; a file is simply read from its start.
    if (!S.active || !S.active->streaming) S.seenGeneration = S.generation;
  }
  std::shared_ptr<Piece> active = std::move(S.active);
  lk.unlock();
  if (active) ReleasePiece(*active);
  for (const auto& r : S.renders) ReleasePiece(*r);
  S.renders.clear();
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
    S.heard = 0;
    Restart();
  }
  S.wake.notify_one();
}

void MusicUnload() {
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.wanted.reset();
    S.running = false;
    S.heard = 0;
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
