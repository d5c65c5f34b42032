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
#include "sound/engine/music.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>
#include "sound/engine/midi.h"
#include "sound/engine/musicfont.h"

namespace {
namespace fs = std::filesystem;

constexpr int Channels = 2;
constexpr int FrameBytes = Channels * static_cast<int>(sizeof(int16_t));
constexpr int BlockFrames = 4096;
// Longer pieces are synthesised as they play: the cache grows by 10 MB a minute of music.
constexpr double MaxCachedSeconds = 300;
// After its last event a piece rings for as long as its voices sound, but not longer than this.
constexpr double MaxTailSeconds = 10;
// The cache keeps its most recently played entries, within both bounds.
constexpr size_t MaxCacheFiles = 16;
constexpr uintmax_t MaxCacheBytes = 200u << 20;
// Renders under way at once, each with its own synthesizer and sound font in memory.
constexpr size_t MaxRenders = 1;
// How far a render runs ahead of the place played: far enough that a busy machine does not
// starve the ring (one second), short enough that a piece left early was hardly rendered.
constexpr uint64_t LeadSeconds = 6;
// Voices a synthesizer holds, 10.6 kB each with their share of its queues, all made with it:
// the game's pieces sound at most 99 at once, and what they render is the same as with
// FluidSynth's 256.
constexpr int Voices = 104;
constexpr char Magic[8] = {'T', '5', 'M', 'U', 'S', 'I', 'C', '1'};

struct CacheHeader {
  char magic[8];
  uint64_t key;
  uint32_t rate;
  uint32_t channels;
  uint64_t frames;
};

// A piece as the feeder serves it. Frames below `rendered` are in the file; from there to
// `total` (known once `complete`) they are silence. Only the feeder touches its fields.
struct Piece {
  std::string midi;
  std::string aheadFolder;  // where its entry rendered ahead may be
  uint64_t key = 0;
  double seconds = 0;
  int fd = -1;
  std::string tmpPath;     // the cache file while it is being written
  bool streaming = false;  // synthesised straight into the ring
  uint64_t rendered = 0;
  bool complete = false;
  uint64_t total = 0;
  // Its own synthesizer, while it is rendered or streamed.
  fluid_synth_t* synth = nullptr;
  CutFont* font = nullptr;  // the sound font as its synthesizer reads it
  fluid_player_t* player = nullptr;
  uint64_t tailFrames = 0;
  // Left while rendering: where its render and the audio device's clock were then.
  uint64_t leftRendered = 0, leftMixed = 0;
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
  uint64_t mixed = 0;          // frames the audio device has taken, the pace of a left render
  uint64_t backgroundDue = 0;  // when `mixed` reaches it, a left render may go on; 0 for none
  bool running = false, sourceDone = false, drained = false, quit = false;

  // The feeder's own.
  std::shared_ptr<Piece> active;
  uint64_t seenGeneration = 0;
  // Renders under way, the active piece's among them when it is not yet whole; oldest first.
  std::vector<std::shared_ptr<Piece>> renders;
  fluid_settings_t* settings = nullptr;  // shared by the synthesizers, freed with the last
  int synths = 0;
  bool synthFailed = false;
  // Frames synthesised since the start, and of them those thrown away with their render.
  std::atomic<uint64_t> synthesised{0}, givenUp{0};
};
Stream& S = *new Stream;

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

// Everything that changes the rendered audio: the piece, the sound font, the synthesizer.
uint64_t PieceKey(const std::string& midi) {
  uint64_t h = Fnv(14695981039346656037ULL, midi.data(), midi.size());
  struct stat st {};
  stat(S.soundFont.c_str(), &st);
  std::string id = S.soundFont + "|" + std::to_string(st.st_size) + "|" +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                   "|" + std::to_string(S.rate) + "|" + fluid_version_str() + "|gain1|voices" +
                   std::to_string(Voices);
  return Fnv(h, id.data(), id.size());
}

std::string EntryName(uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "music-%016llx.pcm", static_cast<unsigned long long>(key));
  return name;
}

std::string CachePath(uint64_t key) { return S.cacheFolder + "/" + EntryName(key); }

// --- the ring (under S.m) ---

size_t RingFree() { return S.ringFrames - S.ringCount; }

void RingClear() { S.ringHead = S.ringCount = 0; }

void RingPush(const int16_t* in, size_t frames) {
  for (size_t done = 0; done < frames;) {
    size_t at = (S.ringHead + S.ringCount) % S.ringFrames;
    size_t n = std::min(frames - done, S.ringFrames - at);
    std::memcpy(&S.ring[at * Channels], in + done * Channels, n * FrameBytes);
    S.ringCount += n;
    done += n;
  }
}

size_t RingPop(int16_t* out, size_t frames) {
  size_t taken = 0;
  for (size_t want = std::min(frames, S.ringCount); taken < want;) {
    size_t n = std::min(want - taken, S.ringFrames - S.ringHead);
    std::memcpy(out + taken * Channels, &S.ring[S.ringHead * Channels], n * FrameBytes);
    S.ringHead = (S.ringHead + n) % S.ringFrames;
    S.ringCount -= n;
    taken += n;
  }
  return taken;
}

// --- the synthesizers (feeder thread) ---

// The sound font of the piece's programs, else the whole file.
bool LoadFont(Piece& p, fluid_synth_t* synth) {
  p.font = CutSoundFont(S.soundFont, MidiUsed(p.midi));
  if (p.font && LoadCutFont(synth, S.settings, p.font)) return true;
  return fluid_synth_sfload(synth, S.soundFont.c_str(), 1) != FLUID_FAILED;
}

void DeleteSynth(Piece& p) {
  delete_fluid_synth(p.synth);
  p.synth = nullptr;
  FreeCutFont(p.font);
  p.font = nullptr;
}

fluid_synth_t* NewSynth(Piece& p) {
  if (S.synthFailed) return nullptr;
  if (!S.settings) {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    S.settings = new_fluid_settings();
    if (!S.settings) {
      S.synthFailed = true;
      return nullptr;
    }
    fluid_settings_setnum(S.settings, "synth.sample-rate", S.rate);
    fluid_settings_setnum(S.settings, "synth.gain", 1.0);
    // Only the instruments a piece plays are read from the font: a few hundred kB, not all of it.
    fluid_settings_setint(S.settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(S.settings, "synth.polyphony", Voices);
  }
  p.synth = new_fluid_synth(S.settings);
  if (p.synth && !LoadFont(p, p.synth)) DeleteSynth(p);
  if (p.synth) ++S.synths;
  S.synthFailed = p.synth == nullptr;
  if (S.synths == 0 && S.synthFailed) {
    delete_fluid_settings(S.settings);
    S.settings = nullptr;
  }
  return p.synth;
}

void FreeSynth(Piece& p) {
  if (p.player) delete_fluid_player(p.player);
  p.player = nullptr;
  if (!p.synth) return;
  DeleteSynth(p);
  if (--S.synths > 0) return;
  delete_fluid_settings(S.settings);
  S.settings = nullptr;
  // The synthesizers' 10 MB or so would otherwise stay with the feeder's heap for good.
  malloc_trim(0);
}

// The piece from its start on its synthesizer, made when it has none.
bool StartPlayer(Piece& p) {
  if (p.player) delete_fluid_player(p.player);
  p.player = nullptr;
  if (!p.synth) NewSynth(p);
  if (!p.synth) return false;
  fluid_synth_system_reset(p.synth);
  p.player = new_fluid_player(p.synth);
  p.tailFrames = 0;
  if (p.player && fluid_player_add_mem(p.player, p.midi.data(), p.midi.size()) == FLUID_OK &&
      fluid_player_play(p.player) == FLUID_OK)
    return true;
  FreeSynth(p);
  return false;
}

// The next block of the piece; 0 frames once it has rung out.
int Synthesise(Piece& p, int16_t* out) {
  if (!p.player) return 0;
  bool ended = fluid_player_get_status(p.player) == FLUID_PLAYER_DONE;
  if (ended &&
      (fluid_synth_get_active_voice_count(p.synth) == 0 || p.tailFrames >= MaxTailSeconds * S.rate))
    return 0;
  if (static_cast<double>(p.rendered) >= (p.seconds + MaxTailSeconds) * S.rate) return 0;
  if (ended) p.tailFrames += BlockFrames;
  fluid_synth_write_s16(p.synth, BlockFrames, out, 0, Channels, out, 1, Channels);
  S.synthesised += BlockFrames;
  return BlockFrames;
}

// --- the cache (feeder thread) ---

int OpenEntry(const std::string& path, const Piece& p, uint64_t& frames) {
  // Not waiting: a pipe by the entry's name then fails the header's read instead.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  CacheHeader h{};
  struct stat st {};
  bool ok = pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && fstat(fd, &st) == 0 &&
            std::memcmp(h.magic, Magic, sizeof Magic) == 0 && h.key == p.key &&
            h.rate == static_cast<uint32_t>(S.rate) && h.channels == Channels &&
            h.frames <= static_cast<uint64_t>((p.seconds + MaxTailSeconds + 1) * S.rate) &&
            static_cast<uint64_t>(st.st_size) == sizeof h + h.frames * FrameBytes;
  if (!ok) {
    close(fd);
    return -1;
  }
  frames = h.frames;
  return fd;
}

// From the user's cache, else from the entries made with the program: beside the piece (an
// install), or beside the program (the build tree, also when it plays the pieces of a copy).
bool FromCache(Piece& p) {
  if (p.seconds > MaxCachedSeconds) return false;
  if (!S.cacheFolder.empty()) p.fd = OpenEntry(CachePath(p.key), p, p.total);
  // A hit makes the entry the most recently used, the last one the pruning would remove.
  if (p.fd >= 0) futimens(p.fd, nullptr);
  for (const std::string* folder : {&p.aheadFolder, &S.builtFolder})
    if (p.fd < 0 && !folder->empty())
      p.fd = OpenEntry(*folder + "/" + EntryName(p.key), p, p.total);
  if (p.fd < 0) return false;
  p.rendered = p.total;
  p.complete = true;
  return true;
}

// A file to render into: named in the cache folder, to become the cache entry when it is
// whole, or nameless in the temporary folder when there is no cache.
int CreateRenderFile(Piece& p) {
  if (!S.cacheFolder.empty()) {
    std::error_code ec;
    fs::create_directories(S.cacheFolder, ec);
    p.tmpPath = CachePath(p.key) + "." + std::to_string(getpid()) + ".tmp";
    int fd = open(p.tmpPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  p.tmpPath.clear();
  std::error_code ec;
  return open(fs::temp_directory_path(ec).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// A render's file names the process that writes it ("music-KEY.pcm.PID.tmp"): one whose
// process is gone was cut short by a crash or a kill and is of no use to anyone.
bool LeftBehind(const std::string& name, fs::file_time_type when, fs::file_time_type now) {
  size_t dot = name.rfind('.', name.size() - 5);
  if (dot == std::string::npos) return true;
  char* end = nullptr;
  long pid = std::strtol(name.c_str() + dot + 1, &end, 10);
  if (end != name.c_str() + name.size() - 4 || pid <= 0) return true;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // The number may since have gone to another process.
  return now - when > std::chrono::hours(1);
}

// Keeps the cache to its most recently used entries, by count and by size, and removes what
// a render whose process is gone left behind.
void PruneCache() {
  std::error_code ec;
  std::vector<std::tuple<fs::file_time_type, uintmax_t, fs::path>> entries;
  auto now = fs::file_time_type::clock::now();
  for (const auto& e : fs::directory_iterator(S.cacheFolder, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("music-", 0) != 0) continue;
    auto when = e.last_write_time(ec);
    if (name.ends_with(".tmp") && LeftBehind(name, when, now)) fs::remove(e.path(), ec);
    else if (name.ends_with(".pcm")) entries.emplace_back(when, e.file_size(ec), e.path());
  }
  std::sort(entries.rbegin(), entries.rend());
  uintmax_t bytes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    bytes += std::get<1>(entries[i]);
    if (i >= MaxCacheFiles || bytes > MaxCacheBytes) fs::remove(std::get<2>(entries[i]), ec);
  }
}

// A whole render becomes the cache entry: its header written last and all of it on the disk
// before the rename, so that a crash leaves no entry or a whole one, never a torn one.
void Commit(Piece& p) {
  CacheHeader h{};
  std::memcpy(h.magic, Magic, sizeof Magic);
  h.key = p.key;
  h.rate = static_cast<uint32_t>(S.rate);
  h.channels = Channels;
  h.frames = p.rendered;
  if (pwrite(p.fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return;
  if (p.tmpPath.empty() || fdatasync(p.fd) != 0) return;
  if (rename(p.tmpPath.c_str(), CachePath(p.key).c_str()) != 0) return;
  p.tmpPath.clear();
  if (int dir = open(S.cacheFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  PruneCache();
}

// What is rendered stays playable; the rest of the piece's length is silence. A render that
// fails never becomes an entry: its file is unnamed at once, still read through its handle.
void EndRender(Piece& p, bool whole) {
  FreeSynth(p);
  p.complete = true;
  p.total = whole ? p.rendered : std::max(p.rendered, static_cast<uint64_t>(p.seconds * S.rate));
  if (whole && p.fd >= 0) Commit(p);
  if (!whole && !p.tmpPath.empty()) {
    unlink(p.tmpPath.c_str());
    p.tmpPath.clear();
  }
}

void ReleasePiece(Piece& p) {
  FreeSynth(p);
  if (p.fd >= 0) close(p.fd);
  if (!p.tmpPath.empty()) unlink(p.tmpPath.c_str());
  p.fd = -1;
  p.tmpPath.clear();
}

void RenderBlock(Piece& p, std::vector<int16_t>& buf) {
  int frames = Synthesise(p, buf.data());
  if (frames == 0) return EndRender(p, true);
  off_t at = static_cast<off_t>(sizeof(CacheHeader) + p.rendered * FrameBytes);
  size_t bytes = static_cast<size_t>(frames) * FrameBytes;
  if (pwrite(p.fd, buf.data(), bytes, at) != static_cast<ssize_t>(bytes))
    return EndRender(p, false);
  p.rendered += static_cast<uint64_t>(frames);
}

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

// The render due a block now: the active piece's while it is less than the lead ahead of the
// place played; a left one as the audio device's clock moves on. Under S.m.
Piece* DueRender() {
  S.backgroundDue = 0;
  for (const auto& r : S.renders) {
    if (r == S.active) {
      if (r->rendered < S.played + LeadFrames()) return r.get();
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
  if (inFile > 0) {
    ssize_t r = pread(p.fd, buf.data(), inFile * FrameBytes,
                      static_cast<off_t>(sizeof(CacheHeader) + from * FrameBytes));
    got = r > 0 ? static_cast<size_t>(r) / FrameBytes : 0;
  }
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

// FluidSynth reads a sound font with OpenMP, by default on a thread per core, which then spin
// for a while; one thread reads it sooner and costs a tenth of the CPU time. The setting is
// the calling thread's. Not linked against: the call is looked up.
void OneSoundFontThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

void FeederLoop() {
  // Rendering ahead must not take the CPU from the game's ticks.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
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

void MusicMix(void*, uint8_t* stream, int bytes) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  size_t frames = static_cast<size_t>(bytes) / FrameBytes;
  size_t got = 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(S.m);
    S.mixed += frames;
    wake = S.backgroundDue && S.mixed >= S.backgroundDue;
    if (S.running) {
      got = RingPop(out, frames);
      S.played += got;
      S.drained = S.ringCount == 0 && S.sourceDone;
      wake = wake || (!S.sourceDone && RingFree() >= S.ringFrames / 2);
    }
  }
  std::memset(out + got * Channels, 0, static_cast<size_t>(bytes) - got * FrameBytes);
  if (wake) S.wake.notify_one();
}

void MusicSynthesised(double& seconds, double& givenUpSeconds) {
  seconds = static_cast<double>(S.synthesised.load()) / S.rate;
  givenUpSeconds = static_cast<double>(S.givenUp.load()) / S.rate;
}

std::string MusicCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/type5806";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.cache/type5806";
  return "";
}

std::string MusicDefaultSoundFont() {
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return "";
  char* font = nullptr;
  std::string out;
  if (fluid_settings_getstr_default(settings, "synth.default-soundfont", &font) == FLUID_OK && font)
    out = font;
  delete_fluid_settings(settings);
  return out;
}

std::string MusicRenderAhead(const std::string& midi, int rate, const std::string& soundFont,
                             const std::string& folder) {
  if (S.feeder.joinable() || folder.empty()) return "";
  S.rate = rate;
  S.soundFont = soundFont;
  S.cacheFolder = folder;
  OneSoundFontThread();
  Piece p;
  p.midi = midi;
  p.seconds = MidiSeconds(midi);
  p.key = PieceKey(midi);
  if (p.seconds < 0 || p.seconds > MaxCachedSeconds) return "";
  if (!FromCache(p)) {
    p.fd = CreateRenderFile(p);
    if (p.fd >= 0 && !p.tmpPath.empty() && StartPlayer(p)) {
      std::vector<int16_t> buf(static_cast<size_t>(BlockFrames) * Channels);
      while (!p.complete) RenderBlock(p, buf);
    }
  }
  ReleasePiece(p);
  S.synthFailed = false;
  uint64_t frames = 0;
  int fd = OpenEntry(CachePath(p.key), p, frames);
  if (fd < 0) return "";
  // Made for the build and the install, to be read by every player, unlike a user's cache.
  fchmod(fd, 0644);
  close(fd);
  return EntryName(p.key);
}
