// A reader for just enough of the standard MIDI file format (header, tracks, tempo, programs)
// to time a piece and to know its instruments.
#include "sound/engine/midi.h"
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
constexpr double DefaultTempo = 500000;  // microseconds a beat

struct TempoChange {
  uint64_t tick;
  double usPerBeat;
};

struct Reader {
  const std::string& b;
  size_t at, end;
  bool ok = true;
  int Byte() {
    if (at >= end) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(b[at++]);
  }
  uint32_t Be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint32_t>(Byte());
    return v;
  }
  uint32_t Vlq() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      int c = Byte();
      v = (v << 7) | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    ok = false;
    return v;
  }
  void Skip(uint32_t n) {
    if (n > end - at) {
      ok = false;
      at = end;
      return;
    }
    at += n;
  }
};

// A program change or a note, of a channel at a tick.
struct ChannelEvent {
  uint64_t tick;
  uint8_t channel;
  bool program;  // else a key that sounds
  uint8_t value;
};

// What the tracks hold: where the last ends, the tempo changes, the program changes and notes.
struct Scan {
  uint64_t last = 0;
  std::vector<TempoChange> tempos;
  std::vector<ChannelEvent> events;  // track after track
  int division = 0;
};

// One track's events: the tick it ends at, its tempo changes and programs collected on the way.
bool ReadTrack(Reader r, uint64_t& endTick, Scan& scan) {
  uint64_t tick = 0;
  int status = 0;
  while (r.ok && r.at < r.end) {
    tick += r.Vlq();
    int first = r.Byte();
    if (first < 0x80) {
      if (status == 0) return false;  // data with no running status to continue
      --r.at;
    } else {
      status = first;
    }
    if (status == 0xFF) {
      int type = r.Byte();
      uint32_t len = r.Vlq();
      if (type == 0x2F) break;
      if (type == 0x51 && len == 3) scan.tempos.push_back({tick, double(r.Be(3))});
      else r.Skip(len);
      status = 0;
    } else if (status == 0xF0 || status == 0xF7) {
      r.Skip(r.Vlq());
      status = 0;
    } else if (status >= 0xF0) {
      return false;
    } else if ((status & 0xF0) == 0xC0) {
      scan.events.push_back({tick, uint8_t(status & 0x0F), true, uint8_t(r.Byte() & 0x7F)});
    } else if ((status & 0xF0) == 0x90) {
      int key = r.Byte(), velocity = r.Byte();
      if (velocity > 0)
        scan.events.push_back({tick, uint8_t(status & 0x0F), false, uint8_t(key & 0x7F)});
    } else {
      r.Skip((status & 0xF0) == 0xD0 ? 1 : 2);
    }
  }
  endTick = tick;
  return r.ok;
}

double Seconds(uint64_t tick, std::vector<TempoChange> tempos, int division) {
  if (division & 0x8000) {
    int fps = -static_cast<int8_t>(division >> 8), perFrame = division & 0xFF;
    double rate = (fps == 29 ? 29.97 : fps) * perFrame;
    return rate > 0 ? tick / rate : -1;
  }
  if (division == 0) return -1;
  std::stable_sort(tempos.begin(), tempos.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
  double us = 0, tempo = DefaultTempo;
  uint64_t from = 0;
  for (const TempoChange& t : tempos) {
    if (t.tick >= tick) break;
    us += double(t.tick - from) * tempo / division;
    from = t.tick;
    tempo = t.usPerBeat;
  }
  us += double(tick - from) * tempo / division;
  return us / 1e6;
}

bool ScanMidi(const std::string& bytes, Scan& scan) {
  Reader r{bytes, 0, bytes.size()};
  if (bytes.compare(0, 4, "MThd") != 0) return false;
  r.Skip(4);
  uint32_t headerLen = r.Be(4);
  if (headerLen < 6) return false;
  r.Be(2);  // format: tempo changes count wherever they stand
  uint32_t tracks = r.Be(2);
  scan.division = static_cast<int>(r.Be(2));
  r.Skip(headerLen - 6);
  uint32_t read = 0;
  while (r.ok && r.at + 8 <= r.end && read < tracks) {
    bool isTrack = bytes.compare(r.at, 4, "MTrk") == 0;
    r.Skip(4);
    uint32_t len = r.Be(4);
    if (len > r.end - r.at) return false;
    if (isTrack) {
      uint64_t endTick = 0;
      if (!ReadTrack(Reader{bytes, r.at, r.at + len}, endTick, scan)) return false;
      scan.last = std::max(scan.last, endTick);
      ++read;
    }
    r.Skip(len);
  }
  return r.ok && read > 0;
}
}  // namespace

double MidiSeconds(const std::string& bytes) {
  Scan scan;
  return ScanMidi(bytes, scan) ? Seconds(scan.last, scan.tempos, scan.division) : -1;
}

MidiUse MidiUsed(const std::string& bytes) {
  Scan scan;
  MidiUse use;
  if (!ScanMidi(bytes, scan)) return use;
  // In time, the tracks' events at one tick in their order, as the player takes them; a note at
  // the tick of its channel's program change counts for every program the channel had then.
  std::stable_sort(scan.events.begin(), scan.events.end(),
                   [](auto& a, auto& b) { return a.tick < b.tick; });
  uint8_t program[16] = {};
  uint64_t changed[16];
  std::fill(changed, changed + 16, UINT64_MAX);
  std::bitset<128> during[16];  // the programs of the tick of the channel's last change
  for (const ChannelEvent& e : scan.events) {
    size_t c = e.channel;
    if (e.program) {
      if (changed[c] != e.tick) during[c] = std::bitset<128>().set(program[c]);
      during[c].set(e.value);
      program[c] = e.value;
      changed[c] = e.tick;
    } else if (changed[c] == e.tick) {
      for (size_t p = 0; p < 128; ++p)
        if (during[c][p]) use.keys[p].set(e.value);
    } else {
      use.keys[program[c]].set(e.value);
    }
  }
  for (size_t p = 0; p < 128; ++p) use.programs[p] = use.keys[p].any();
  return use;
}

double MidiFileSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  return MidiSeconds(std::string(std::istreambuf_iterator<char>(in), {}));
}
