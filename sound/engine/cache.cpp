// The render cache: one file per piece, sound font, rate and synthesizer, compressed as the
// piece renders and named as an entry only when whole; the user's folder is pruned to its most
// recently played entries, and entries rendered ahead with the program are read beside it.
// While a piece renders it plays from its raw audio in a nameless file of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/stream.h"

namespace music {
namespace {
namespace fs = std::filesystem;

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

// A render's file names the process that writes it ("music-KEY.opus.PID.tmp"): one whose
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

// The entry being written is let go of: its file goes, the raw audio stays playable.
void DropEntry(Piece& p) {
  FreeEncoder(p.encoder);
  if (p.entryFd >= 0) close(p.entryFd);
  p.entryFd = -1;
  if (!p.tmpPath.empty()) unlink(p.tmpPath.c_str());
  p.tmpPath.clear();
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
  bool ok = FinishEncoder(p.encoder);
  h.bytes = p.encoder->bytes;
  h.hash = p.encoder->hash;
  ok = ok && pwrite(p.entryFd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
       fdatasync(p.entryFd) == 0 && rename(p.tmpPath.c_str(), CachePath(p.key).c_str()) == 0;
  if (!ok) return DropEntry(p);
  p.tmpPath.clear();
  DropEntry(p);
  if (int dir = open(S.cacheFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  PruneCache();
}
}  // namespace

uint64_t PieceKey(const std::string& midi) {
  uint64_t h = Fnv(14695981039346656037ULL, midi.data(), midi.size());
  struct stat st {};
  stat(S.soundFont.c_str(), &st);
  std::string id = S.soundFont + "|" + std::to_string(st.st_size) + "|" +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                   "|" + std::to_string(S.rate) + "|" + fluid_version_str() + "|gain1|voices" +
                   std::to_string(Voices) + "|" + CodecId();
  return Fnv(h, id.data(), id.size());
}

std::string EntryName(uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "music-%016llx.opus", static_cast<unsigned long long>(key));
  return name;
}

std::string CachePath(uint64_t key) { return S.cacheFolder + "/" + EntryName(key); }

int OpenEntry(const std::string& path, const Piece& p, uint64_t& frames, uint64_t& bytes) {
  // Not waiting: a pipe by the entry's name then fails the header's read instead.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  CacheHeader h{};
  struct stat st {};
  bool ok = pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && fstat(fd, &st) == 0 &&
            std::memcmp(h.magic, Magic, sizeof Magic) == 0 && h.key == p.key &&
            h.rate == static_cast<uint32_t>(S.rate) && h.channels == Channels &&
            h.frames <= static_cast<uint64_t>((p.seconds + MaxTailSeconds + 1) * S.rate) &&
            S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == sizeof h + h.bytes &&
            StreamHash(fd, h.bytes) == h.hash;
  if (!ok) {
    close(fd);
    return -1;
  }
  frames = h.frames;
  bytes = h.bytes;
  return fd;
}

// From the user's cache, else from the entries made with the program: beside the piece (an
// install), or beside the program (the build tree, also when it plays the pieces of a copy).
bool FromCache(Piece& p) {
  if (p.seconds > MaxCachedSeconds) return false;
  uint64_t bytes = 0;
  if (!S.cacheFolder.empty()) p.fd = OpenEntry(CachePath(p.key), p, p.total, bytes);
  // A hit makes the entry the most recently used, the last one the pruning would remove.
  if (p.fd >= 0) futimens(p.fd, nullptr);
  for (const std::string* folder : {&p.aheadFolder, &S.builtFolder})
    if (p.fd < 0 && !folder->empty())
      p.fd = OpenEntry(*folder + "/" + EntryName(p.key), p, p.total, bytes);
  if (p.fd >= 0) p.decoder = NewDecoder(p.fd, bytes, S.rate);
  if (!p.decoder && p.fd >= 0) close(p.fd);
  if (!p.decoder) p.fd = -1;
  if (p.fd < 0) return false;
  p.rendered = p.total;
  p.complete = true;
  return true;
}

// The files a render writes: its raw audio, nameless, played while it renders; and, when there
// is a cache, its entry, named in the cache folder, compressed as it goes and renamed when whole.
int CreateRenderFile(Piece& p) {
  p.tmpPath.clear();
  if (!S.cacheFolder.empty()) {
    std::error_code ec;
    fs::create_directories(S.cacheFolder, ec);
    std::string path = CachePath(p.key) + "." + std::to_string(getpid()) + ".tmp";
    // A new file, never through a link: what stands by the name (planted, or left by a dead
    // process of this id) is removed once, and then there is no entry.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    p.entryFd = open(path.c_str(), flags, 0600);
    if (p.entryFd < 0 && errno == EEXIST && unlink(path.c_str()) == 0)
      p.entryFd = open(path.c_str(), flags, 0600);
    if (p.entryFd >= 0) p.tmpPath = path;
    if (p.entryFd >= 0) p.encoder = NewEncoder(p.entryFd, S.rate, static_cast<uint32_t>(p.key));
    if (!p.encoder) DropEntry(p);
  }
  std::error_code ec;
  int fd = -1;
  for (const std::string& folder : {S.cacheFolder, fs::temp_directory_path(ec).string()})
    if (fd < 0 && !folder.empty()) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) DropEntry(p);
  return fd;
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
    else if (name.ends_with(".opus")) entries.emplace_back(when, e.file_size(ec), e.path());
    // Raw audio of the cache's first format, never read again.
    else if (name.ends_with(".pcm")) fs::remove(e.path(), ec);
  }
  std::sort(entries.rbegin(), entries.rend());
  uintmax_t bytes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    bytes += std::get<1>(entries[i]);
    if (i >= MaxCacheFiles || bytes > MaxCacheBytes) fs::remove(std::get<2>(entries[i]), ec);
  }
}

// What is rendered stays playable; the rest of the piece's length is silence. A render that
// fails never becomes an entry: its file is unnamed at once, still read through its handle.
void EndRender(Piece& p, bool whole) {
  FreeSynth(p);
  p.complete = true;
  p.total = whole ? p.rendered : std::max(p.rendered, static_cast<uint64_t>(p.seconds * S.rate));
  if (whole && p.encoder) Commit(p);
  DropEntry(p);
}

void ReleasePiece(Piece& p) {
  FreeSynth(p);
  DropEntry(p);
  FreeDecoder(p.decoder);
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}

void RenderBlock(Piece& p, std::vector<int16_t>& buf) {
  int frames = Synthesise(p, buf.data());
  if (frames == 0) return EndRender(p, true);
  off_t at = static_cast<off_t>(p.rendered * FrameBytes);
  size_t bytes = static_cast<size_t>(frames) * FrameBytes;
  if (pwrite(p.fd, buf.data(), bytes, at) != static_cast<ssize_t>(bytes))
    return EndRender(p, false);
  if (p.encoder && !Encode(p.encoder, buf.data(), frames)) DropEntry(p);
  p.rendered += static_cast<uint64_t>(frames);
}

size_t ReadAudio(Piece& p, uint64_t from, int16_t* out, size_t frames) {
  if (p.decoder) return Decode(p.decoder, from, out, frames);
  ssize_t r = pread(p.fd, out, frames * FrameBytes, static_cast<off_t>(from * FrameBytes));
  return r > 0 ? static_cast<size_t>(r) / FrameBytes : 0;
}
}  // namespace music

using namespace music;

std::string MusicCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/type5806";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.cache/type5806";
  return "";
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
  uint64_t frames = 0, bytes = 0;
  int fd = OpenEntry(CachePath(p.key), p, frames, bytes);
  if (fd < 0) return "";
  // Made for the build and the install, to be read by every player, unlike a user's cache.
  fchmod(fd, 0644);
  close(fd);
  return EntryName(p.key);
}
