// Sound font layout (RIFF): "sfbk" holds LIST INFO, LIST sdta (the samples) and LIST pdta,
// whose sub-chunks are fixed records, each list closed by a terminal record:
//   phdr  38 bytes: name[20], preset u16, bank u16, first bag u16, 12 bytes unused here
//   pbag   4 bytes: first generator u16, first modulator u16
//   pmod  10 bytes; pgen 4 bytes: operator u16, amount u16 (operator 41: the instrument)
//   inst  22 bytes: name[20], first bag u16; ibag, imod, igen as pbag, pmod, pgen
//   shdr  the samples, kept whole
// A preset's bags run to the next record's first bag, a bag's generators and modulators to
// the next bag's; a zone's generator 43 holds its keys (low, high), 41 a preset zone's
// instrument, 53 an instrument zone's sample. The cut file is the original up to its pdta,
// which must come last, then a pdta of the presets kept, of their zones kept and of the
// instruments these use; only these bytes are held in memory, the rest is read from the file.
#include "sound/engine/musicfont.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

struct CutFont {
  std::string path, name;
  std::string head;  // the first 12 bytes, the RIFF size changed
  std::string pdta;  // the LIST chunk of the kept presets
  uint64_t pdtaAt = 0;
};

namespace {
constexpr size_t PhdrSize = 38, InstSize = 22, BagSize = 4, ModSize = 10, GenSize = 4;

uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

void PutLe(std::string& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

std::string Chunk(const char* id, const std::string& body) {
  std::string c = std::string(id, 4) + std::string(4, '\0') + body;
  PutLe(c, 4, static_cast<uint32_t>(body.size()), 4);
  return c;
}

bool ReadAt(int fd, std::string& out, uint64_t at, size_t n) {
  out.resize(n);
  return pread(fd, out.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// The nine sub-chunks of a pdta list, by name, in their order.
constexpr const char* PdtaParts[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                     "ibag", "imod", "igen", "shdr"};

bool SplitPdta(const std::string& list, std::string (&parts)[9]) {
  size_t at = 4;  // past "pdta"
  for (size_t i = 0; i < 9; ++i) {
    if (at + 8 > list.size() || list.compare(at, 4, PdtaParts[i]) != 0) return false;
    uint32_t size = Le(list, at + 4, 4);
    if (size > list.size() - at - 8) return false;
    parts[i] = list.substr(at + 8, size);
    at += 8 + size;
  }
  return true;
}

// One level of a font: its headers (first bag at `bagAt`), their bags, modulators and
// generators, each list closed by its terminal record.
struct Level {
  std::string &hdr, &bag, &mod, &gen;
  size_t size, bagAt;
};

// The level with only the headers `keep` says and, of theirs, the first zone and the others
// `keepZone` says (given the header and the zone's generators); each header's new index (-1
// when dropped). False when the indices do not hold together, as FluidSynth would refuse them.
template <typename Keep, typename KeepZone>
bool CutLevel(Level l, Keep keep, KeepZone keepZone, std::vector<int>& index) {
  if (l.hdr.size() % l.size || l.bag.size() % BagSize || l.mod.size() % ModSize ||
      l.gen.size() % GenSize)
    return false;
  size_t headers = l.hdr.size() / l.size, bags = l.bag.size() / BagSize;
  if (headers < 1 || bags < 1 || l.mod.size() < ModSize || l.gen.size() < GenSize) return false;
  std::string hdr, bag, mod, gen;
  index.assign(headers - 1, -1);
  for (size_t i = 0; i + 1 < headers; ++i) {
    uint32_t first = Le(l.hdr, i * l.size + l.bagAt, 2),
             end = Le(l.hdr, (i + 1) * l.size + l.bagAt, 2);
    if (first > end || end >= bags) return false;
    if (!keep(i)) continue;
    index[i] = static_cast<int>(hdr.size() / l.size);
    std::string record = l.hdr.substr(i * l.size, l.size);
    PutLe(record, l.bagAt, static_cast<uint32_t>(bag.size() / BagSize), 2);
    hdr += record;
    for (uint32_t b = first; b < end; ++b) {
      uint32_t g = Le(l.bag, b * BagSize, 2), gEnd = Le(l.bag, (b + 1) * BagSize, 2);
      uint32_t m = Le(l.bag, b * BagSize + 2, 2), mEnd = Le(l.bag, (b + 1) * BagSize + 2, 2);
      if (g > gEnd || gEnd * GenSize >= l.gen.size() || m > mEnd || mEnd * ModSize >= l.mod.size())
        return false;
      // The first zone stays: one after it never comes first, where it would be read as global.
      bool wanted = keepZone(i, l.gen.substr(g * GenSize, (gEnd - g) * GenSize));
      if (b != first && !wanted) continue;
      std::string record(BagSize, '\0');
      PutLe(record, 0, static_cast<uint32_t>(gen.size() / GenSize), 2);
      PutLe(record, 2, static_cast<uint32_t>(mod.size() / ModSize), 2);
      bag += record;
      gen += l.gen.substr(g * GenSize, (gEnd - g) * GenSize);
      mod += l.mod.substr(m * ModSize, (mEnd - m) * ModSize);
    }
  }
  if (bag.size() / BagSize >= 0xFFFF || gen.size() / GenSize >= 0xFFFF ||
      mod.size() / ModSize >= 0xFFFF)
    return false;
  std::string end = l.hdr.substr((headers - 1) * l.size, l.size);
  PutLe(end, l.bagAt, static_cast<uint32_t>(bag.size() / BagSize), 2);
  std::string endBag(BagSize, '\0');
  PutLe(endBag, 0, static_cast<uint32_t>(gen.size() / GenSize), 2);
  PutLe(endBag, 2, static_cast<uint32_t>(mod.size() / ModSize), 2);
  l.hdr = hdr + end;
  l.bag = bag + endBag;
  l.gen = gen + l.gen.substr(l.gen.size() - GenSize);
  l.mod = mod + l.mod.substr(l.mod.size() - ModSize);
  return true;
}

// The generators that name a zone's keys, a preset zone's instrument, an instrument zone's sample.
constexpr uint32_t KeyRangeGen = 43, InstrumentGen = 41, SampleGen = 53;

// The amount of the zone's generator `oper`, or -1 when it has none.
int Generator(const std::string& zone, uint32_t oper) {
  for (size_t at = 0; at + GenSize <= zone.size(); at += GenSize)
    if (Le(zone, at, 2) == oper) return static_cast<int>(Le(zone, at + 2, 2));
  return -1;
}

// The keys a zone answers to.
std::bitset<128> ZoneKeys(const std::string& zone) {
  int range = Generator(zone, KeyRangeGen);
  std::bitset<128> keys;
  for (int k = range < 0 ? 0 : range & 0xFF; k <= (range < 0 ? 127 : std::min(range >> 8, 127));
       ++k)
    keys.set(static_cast<size_t>(k));
  return keys;
}

// The presets of the programs that sound, of them the zones of keys that are played, and the
// instruments those use with only their zones of those keys, renumbered. A zone naming no
// instrument or sample (a preset's or an instrument's global zone) is kept.
bool KeepPresets(std::string (&p)[9], const MidiUse& use) {
  std::vector<int> presets, instruments;
  std::vector<std::bitset<128>> instrumentKeys(p[4].size() / InstSize);
  bool fits = true;
  auto program = [&](size_t i) { return std::min<uint32_t>(Le(p[0], i * PhdrSize + 20, 2), 127); };
  auto sounds = [&](size_t i) {
    return Le(p[0], i * PhdrSize + 20, 2) < 128 && use.programs[program(i)];
  };
  auto presetZone = [&](size_t i, const std::string& zone) {
    int inst = Generator(zone, InstrumentGen);
    if (inst < 0) return true;
    if (static_cast<size_t>(inst) + 1 >= instrumentKeys.size()) {
      fits = false;
      return false;
    }
    std::bitset<128> keys = ZoneKeys(zone) & use.keys[program(i)];
    instrumentKeys[static_cast<size_t>(inst)] |= keys;
    return keys.any();
  };
  if (!CutLevel({p[0], p[1], p[2], p[3], PhdrSize, 24}, sounds, presetZone, presets) || !fits)
    return false;
  std::vector<bool> referenced(instrumentKeys.size());
  for (size_t at = 0; at + GenSize <= p[3].size(); at += GenSize)
    if (Le(p[3], at, 2) == InstrumentGen) {
      size_t inst = Le(p[3], at + 2, 2);
      if (inst + 1 >= referenced.size()) return false;
      referenced[inst] = true;
    }
  auto used = [&](size_t i) { return bool(referenced[i]); };
  auto instrumentZone = [&](size_t i, const std::string& zone) {
    return Generator(zone, SampleGen) < 0 || (ZoneKeys(zone) & instrumentKeys[i]).any();
  };
  if (!CutLevel({p[4], p[5], p[6], p[7], InstSize, 20}, used, instrumentZone, instruments))
    return false;
  for (size_t at = 0; at + GenSize <= p[3].size(); at += GenSize)
    if (Le(p[3], at, 2) == InstrumentGen)
      PutLe(p[3], at + 2, static_cast<uint32_t>(instruments[Le(p[3], at + 2, 2)]), 2);
  return true;
}

// The pdta list of the file, when it is the last chunk of a sound font; where it starts.
bool FindPdta(int fd, std::string& head, std::string& list, uint64_t& at) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !ReadAt(fd, head, 0, 12)) return false;
  if (head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "sfbk") != 0) return false;
  uint64_t size = static_cast<uint64_t>(st.st_size), riffEnd = 8 + uint64_t(Le(head, 4, 4));
  if (riffEnd > size) return false;
  std::string c;
  for (at = 12; at + 12 <= riffEnd;) {
    if (!ReadAt(fd, c, at, 12)) return false;
    uint64_t end = at + 8 + Le(c, 4, 4);
    if (c.compare(0, 4, "LIST") == 0 && c.compare(8, 4, "pdta") == 0) {
      if (end != riffEnd || end - at - 8 > (16u << 20)) return false;
      return ReadAt(fd, list, at + 8, end - at - 8);
    }
    at = end + (end & 1);
  }
  return false;
}

// The cut fonts alive, found by the name FluidSynth is given to open.
std::mutex Live;
std::vector<CutFont*> Cuts;
unsigned Serial = 0;

struct Handle {
  CutFont* cut;
  int fd;
  uint64_t at = 0;
};

uint64_t CutSize(const CutFont& c) { return c.pdtaAt + c.pdta.size(); }

void* OpenCut(const char* name) {
  std::lock_guard<std::mutex> lk(Live);
  for (CutFont* c : Cuts) {
    if (c->name != name) continue;
    int fd = open(c->path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : new Handle{c, fd};
  }
  return nullptr;
}

int ReadCut(void* buf, fluid_long_long_t count, void* handle) {
  auto& h = *static_cast<Handle*>(handle);
  const CutFont& c = *h.cut;
  auto* out = static_cast<char*>(buf);
  if (count < 0 || h.at + static_cast<uint64_t>(count) > CutSize(c)) return FLUID_FAILED;
  for (uint64_t left = static_cast<uint64_t>(count); left > 0;) {
    uint64_t n;
    if (h.at < c.head.size()) {
      n = std::min<uint64_t>(left, c.head.size() - h.at);
      std::memcpy(out, c.head.data() + h.at, n);
    } else if (h.at < c.pdtaAt) {
      n = std::min<uint64_t>(left, c.pdtaAt - h.at);
      if (pread(h.fd, out, n, static_cast<off_t>(h.at)) != static_cast<ssize_t>(n))
        return FLUID_FAILED;
    } else {
      n = left;
      std::memcpy(out, c.pdta.data() + (h.at - c.pdtaAt), n);
    }
    out += n;
    h.at += n;
    left -= n;
  }
  return FLUID_OK;
}

int SeekCut(void* handle, fluid_long_long_t offset, int origin) {
  auto& h = *static_cast<Handle*>(handle);
  int64_t base = origin == SEEK_SET   ? 0
                 : origin == SEEK_CUR ? static_cast<int64_t>(h.at)
                                      : static_cast<int64_t>(CutSize(*h.cut));
  int64_t to = base + offset;
  if (to < 0 || static_cast<uint64_t>(to) > CutSize(*h.cut)) return FLUID_FAILED;
  h.at = static_cast<uint64_t>(to);
  return FLUID_OK;
}

fluid_long_long_t TellCut(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<Handle*>(handle)->at);
}

int CloseCut(void* handle) {
  auto* h = static_cast<Handle*>(handle);
  close(h->fd);
  delete h;
  return FLUID_OK;
}
}  // namespace

CutFont* CutSoundFont(const std::string& path, const MidiUse& use) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto cut = std::make_unique<CutFont>();
  std::string list;
  bool found = FindPdta(fd, cut->head, list, cut->pdtaAt);
  close(fd);
  std::string parts[9];
  if (!found || !SplitPdta(list, parts) || !KeepPresets(parts, use)) return nullptr;
  std::string body = "pdta";
  for (size_t i = 0; i < 9; ++i) body += Chunk(PdtaParts[i], parts[i]);
  cut->pdta = Chunk("LIST", body);
  PutLe(cut->head, 4, static_cast<uint32_t>(CutSize(*cut) - 8), 4);
  cut->path = path;
  std::lock_guard<std::mutex> lk(Live);
  cut->name = "cut sound font " + std::to_string(++Serial);
  Cuts.push_back(cut.get());
  return cut.release();
}

bool LoadCutFont(fluid_synth_t* synth, fluid_settings_t* settings, CutFont* cut) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (!loader) return false;
  fluid_sfloader_set_callbacks(loader, OpenCut, ReadCut, SeekCut, TellCut, CloseCut);
  fluid_synth_add_sfloader(synth, loader);
  return fluid_synth_sfload(synth, cut->name.c_str(), 1) != FLUID_FAILED;
}

void FreeCutFont(CutFont* cut) {
  if (!cut) return;
  std::lock_guard<std::mutex> lk(Live);
  std::erase(Cuts, cut);
  delete cut;
}
