// Music: a compact MML-like text per piece, written as a Standard MIDI File, format 1, with
// a conductor track and one track per part.
//
// clang-format off
// Song source format. Header lines first:
//   title TEXT                   name of the conductor track
//   tempo BPM                    quarter notes per minute, one tempo for the whole piece
//   meter N D                    bar of N beats of 1/D; '|' in the MML checks bar lines
//   tail L                       silence after the last bar, as an MML length (4 = a beat)
//   drum C KEY                   in a channel-10 track the capital letter C plays GM key KEY
// then blocks, each running until the next block:
//   define NAME                  its lines are the phrase $NAME
//   track NAME channel C program P [volume V] [pan P] [reverb R] [chorus R]
//                                its lines are the part; C is 1..16 (10 = drums) and P the
//                                GM program as numbered in the GM list, 1..128
// MML, whitespace ignored:
//   c d e f g a b  note; then + sharpens, - flattens ('#' starts a comment); then an optional length and dots
//   r              rest, same length rules       A..Z  drum hit (channel 10 only)
//   {ceg}L         chord: the notes start together and last L; octave moves inside stay inside
//   &              tie: the next note or chord, of the same keys, continues without a new strike
//   lN  oN  > <    default length (1, 2, 4, 8, 16, 32, also 3, 6, 12, 24), octave (o4 c = 60), up, down
//   vN  qN  kN     velocity 1..127, gate in eighths of the length 1..8, transpose in semitones
//   _N             a second transposition added to k's, to move a whole section that sets k inside
//   [ ... ]N       repeat N times (2 when N is left out)
//   $NAME          the phrase, spliced in as text
//   |              bar line: a fault unless it falls on a bar boundary
// Every track must come to the same length; the piece ends 'tail' after that.
// clang-format on
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include "tools/assetgen/assetgen.h"

namespace {
constexpr int Ppq = 480;
constexpr int WholeTicks = 4 * Ppq;

struct Event {
  long tick;
  int order;  // releases before strikes on the same tick, so repeated keys retrigger
  Bytes data;
};

struct Track {
  std::string name;
  int channel = 0;  // 0-based
  int program = 0;  // 0-based
  int volume = 100, pan = 64, reverb = 40, chorus = 0;
  std::string mml;
  int line = 0;
  std::vector<Event> events;
  long length = 0;
};

struct Song {
  std::string path;
  std::string title = "untitled";
  double bpm = 120;
  int meterBeats = 4, meterUnit = 4;
  long tail = Ppq;
  std::map<char, int> drums;
  std::map<std::string, std::string> phrases;
  std::vector<Track> tracks;
};

// Replaces every $NAME with its phrase, phrases within phrases included.
std::string Expand(const Song& song, const Track& t, const std::string& text, int depth) {
  if (depth > 16) Fail(song.path, t.line, "phrases nest too deep (a phrase that uses itself?)");
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      out += text[i];
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
      ++j;
    const std::string name = text.substr(i + 1, j - i - 1);
    const auto found = song.phrases.find(name);
    if (found == song.phrases.end())
      Fail(song.path, t.line, "track " + t.name + ": no phrase $" + name);
    out += ' ' + Expand(song, t, found->second, depth + 1) + ' ';
    i = j - 1;
  }
  return out;
}

// Turns one track's expanded MML into timed events.
class MmlReader {
 public:
  MmlReader(const Song& song, Track& t, std::string text)
      : song_(song), t_(t), s_(std::move(text)) {}

  void Run() {
    Sequence(false);
    if (pos_ < s_.size()) Fault("unexpected '" + std::string(1, s_[pos_]) + "'");
    Release(tick_);
    t_.length = tick_;
  }

 private:
  const Song& song_;
  Track& t_;
  std::string s_;
  std::size_t pos_ = 0;
  long tick_ = 0;
  int octave_ = 4, length_ = WholeTicks / 4, velocity_ = 100, gate_ = 7, transpose_ = 0,
      section_ = 0;
  std::vector<int> held_;  // keys still sounding through a tie
  bool tieNext_ = false;

  [[noreturn]] void Fault(const std::string& message) const {
    const long bar = song_.meterBeats * WholeTicks / song_.meterUnit;
    Fail(song_.path, t_.line,
         "track " + t_.name + ", bar " + std::to_string(tick_ / bar + 1) + ": " + message +
             " near '" + s_.substr(pos_ > 12 ? pos_ - 12 : 0, 24) + "'");
  }

  void SkipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool AtDigit() const {
    return pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]));
  }

  long Number(long lo, long hi) {
    SkipSpace();
    bool negative = false;
    if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) negative = s_[pos_++] == '-';
    if (!AtDigit()) Fault("a number is missing");
    long v = 0;
    while (AtDigit() && v < 100000) v = v * 10 + (s_[pos_++] - '0');
    if (negative) v = -v;
    if (v < lo || v > hi)
      Fault(std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }

  // An optional length and dots; the default length when none is written.
  long Length() {
    long len = length_;
    if (AtDigit()) {
      const long n = Number(1, 64);
      if (WholeTicks % n != 0)
        Fault("length " + std::to_string(n) + " does not divide a whole note");
      len = WholeTicks / n;
    }
    for (long add = len / 2; pos_ < s_.size() && s_[pos_] == '.'; add /= 2) {
      ++pos_;
      len += add;
    }
    return len;
  }

  int NoteKey(char letter) {
    static constexpr int Steps[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    int key = 12 * (octave_ + 1) + Steps[letter - 'a'] + transpose_ + section_;
    while (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
      key += s_[pos_++] == '-' ? -1 : 1;
    if (key < 0 || key > 127) Fault("note outside the MIDI range");
    return key;
  }

  int DrumKey(char letter) {
    if (t_.channel != 9) Fault("drum letters belong on channel 10");
    const auto found = song_.drums.find(letter);
    if (found == song_.drums.end()) Fault(std::string("no drum ") + letter);
    return found->second;
  }

  void Emit(long tick, int order, std::initializer_list<int> bytes) {
    Event e{tick, order, {}};
    for (int b : bytes) e.data.push_back(static_cast<std::uint8_t>(b));
    t_.events.push_back(std::move(e));
  }

  void Release(long tick) {
    for (int key : held_) Emit(tick, 0, {0x80 | t_.channel, key, 0});
    held_.clear();
  }

  // Sounds the keys for len ticks from the current position, honouring an open tie.
  void Play(std::vector<int> keys, long len) {
    std::sort(keys.begin(), keys.end());
    const bool continuing = !held_.empty();
    if (continuing && keys != held_) Fault("a tie must join the same keys");
    if (!continuing)
      for (int key : keys) Emit(tick_, 1, {0x90 | t_.channel, key, velocity_});
    held_ = keys;
    SkipSpace();
    tieNext_ = pos_ < s_.size() && s_[pos_] == '&';
    if (tieNext_) {
      ++pos_;
    } else {
      Release(tick_ + std::max(1L, len * gate_ / 8));
    }
    tick_ += len;
  }

  std::vector<int> ChordKeys() {
    const int savedOctave = octave_;
    std::vector<int> keys;
    for (SkipSpace(); pos_ < s_.size() && s_[pos_] != '}'; SkipSpace()) {
      const char c = s_[pos_++];
      if (c >= 'a' && c <= 'g') keys.push_back(NoteKey(c));
      else if (c >= 'A' && c <= 'Z') keys.push_back(DrumKey(c));
      else if (c == '>') ++octave_;
      else if (c == '<') --octave_;
      else Fault(std::string("'") + c + "' inside a chord");
    }
    if (pos_ >= s_.size()) Fault("a chord is not closed");
    ++pos_;
    octave_ = savedOctave;
    if (keys.empty()) Fault("an empty chord");
    return keys;
  }

  void BarCheck() {
    const long bar = song_.meterBeats * WholeTicks / song_.meterUnit;
    if (tick_ % bar != 0)
      Fault("bar line falls " + std::to_string(tick_ % bar) + " ticks into a bar");
  }

  // Reads elements until the end, or until the ']' that closes a repeat.
  void Sequence(bool inRepeat) {
    for (SkipSpace(); pos_ < s_.size(); SkipSpace()) {
      const char c = s_[pos_];
      if (c == ']') {
        if (!inRepeat) Fault("']' without '['");
        return;
      }
      ++pos_;
      if (!held_.empty() && !tieNext_) Fault("internal: unreleased keys");
      if (tieNext_ && !((c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'Z') || c == '{' || c == '|'))
        Fault("'&' must be followed by a note");
      Element(c);
    }
    if (inRepeat) Fault("'[' is not closed");
  }

  void Element(char c) {
    if (c >= 'a' && c <= 'g') {
      const int key = NoteKey(c);
      Play({key}, Length());
    } else if (c >= 'A' && c <= 'Z') {
      const int key = DrumKey(c);
      Play({key}, Length());
    } else if (c == '{') {
      std::vector<int> keys = ChordKeys();
      Play(std::move(keys), Length());
    } else if (c == 'r') {
      tick_ += Length();
    } else if (c == 'l') {
      const long n = Number(1, 64);
      if (WholeTicks % n != 0) Fault("length does not divide a whole note");
      length_ = static_cast<int>(WholeTicks / n);
    } else if (c == 'o') {
      octave_ = static_cast<int>(Number(0, 9));
    } else if (c == '>') {
      ++octave_;
    } else if (c == '<') {
      --octave_;
    } else if (c == 'v') {
      velocity_ = static_cast<int>(Number(1, 127));
    } else if (c == 'q') {
      gate_ = static_cast<int>(Number(1, 8));
    } else if (c == 'k') {
      transpose_ = static_cast<int>(Number(-48, 48));
    } else if (c == '_') {
      section_ = static_cast<int>(Number(-48, 48));
    } else if (c == '|') {
      BarCheck();
    } else if (c == '[') {
      Repeat();
    } else {
      --pos_;
      Fault("unknown command '" + std::string(1, c) + "'");
    }
  }

  void Repeat() {
    const std::size_t start = pos_;
    Sequence(true);
    ++pos_;  // the ']'
    const long times = AtDigit() ? Number(1, 64) : 2;
    const std::size_t after = pos_;
    for (long n = 1; n < times; ++n) {
      pos_ = start;
      Sequence(true);
    }
    pos_ = after;
  }
};

void ReadHeader(Song& song, const SourceLine& l, const std::vector<std::string>& w) {
  const int n = l.number;
  if (w[0] == "title") {
    song.title = l.text.substr(5);
    song.title.erase(0, song.title.find_first_not_of(' '));
  } else if (w[0] == "tempo" && w.size() == 2) {
    song.bpm = ParseDouble(song.path, n, w[1], 20, 400);
  } else if (w[0] == "meter" && w.size() == 3) {
    song.meterBeats = static_cast<int>(ParseLong(song.path, n, w[1], 1, 32));
    song.meterUnit = static_cast<int>(ParseLong(song.path, n, w[2], 1, 32));
    if (song.meterUnit & (song.meterUnit - 1))
      Fail(song.path, n, "the beat unit must be a power of two");
  } else if (w[0] == "tail" && w.size() == 2) {
    song.tail = WholeTicks / ParseLong(song.path, n, w[1], 1, 64);
  } else if (w[0] == "drum" && w.size() == 3 && w[1].size() == 1 &&
             std::isupper(static_cast<unsigned char>(w[1][0]))) {
    song.drums[w[1][0]] = static_cast<int>(ParseLong(song.path, n, w[2], 0, 127));
  } else {
    Fail(song.path, n, "unknown or malformed header line");
  }
}

Track ReadTrackHead(const Song& song, const SourceLine& l, const std::vector<std::string>& w) {
  Track t;
  t.line = l.number;
  if (w.size() < 2 || w.size() % 2 != 0)
    Fail(song.path, l.number, "expected 'track NAME key value...'");
  t.name = w[1];
  std::set<std::string> seen;
  for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
    const std::string& key = w[i];
    if (!seen.insert(key).second) Fail(song.path, l.number, key + " given twice");
    const auto value = [&](long lo, long hi) {
      return static_cast<int>(ParseLong(song.path, l.number, w[i + 1], lo, hi));
    };
    if (key == "channel") t.channel = value(1, 16) - 1;
    else if (key == "program") t.program = value(1, 128) - 1;
    else if (key == "volume") t.volume = value(0, 127);
    else if (key == "pan") t.pan = value(0, 127);
    else if (key == "reverb") t.reverb = value(0, 127);
    else if (key == "chorus") t.chorus = value(0, 127);
    else Fail(song.path, l.number, "unknown track setting '" + key + "'");
  }
  if (!seen.count("channel")) Fail(song.path, l.number, "track " + t.name + " needs a channel");
  if (!seen.count("program") && t.channel != 9)
    Fail(song.path, l.number, "track " + t.name + " needs a program");
  return t;
}

Song ReadSong(const std::string& path) {
  Song song;
  song.path = path;
  std::string* body = nullptr;
  for (const SourceLine& l : ReadSource(path)) {
    const auto w = SplitWords(l.text);
    if (w[0] == "define") {
      if (w.size() != 2) Fail(path, l.number, "expected 'define NAME'");
      if (song.phrases.count(w[1])) Fail(path, l.number, "phrase " + w[1] + " defined twice");
      body = &song.phrases[w[1]];
    } else if (w[0] == "track") {
      song.tracks.push_back(ReadTrackHead(song, l, w));
      body = &song.tracks.back().mml;
    } else if (body) {
      *body += l.text + ' ';
    } else {
      ReadHeader(song, l, w);
    }
  }
  if (song.tracks.empty()) throw AssetError(path + ": no tracks");
  return song;
}

void PutVarLen(Bytes& out, unsigned long v) {
  std::uint8_t buf[5];
  int n = 0;
  do {
    buf[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(buf[--n] | 0x80));
  out.push_back(buf[0]);
}

void PutMetaText(std::vector<Event>& events, int type, const std::string& text) {
  Event e{0, -1, {0xFF, static_cast<std::uint8_t>(type)}};
  PutVarLen(e.data, text.size());
  e.data.insert(e.data.end(), text.begin(), text.end());
  events.push_back(std::move(e));
}

void PutChunk(Bytes& out, std::vector<Event> events, long end) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  Bytes body;
  long last = 0;
  for (const Event& e : events) {
    PutVarLen(body, static_cast<unsigned long>(e.tick - last));
    body.insert(body.end(), e.data.begin(), e.data.end());
    last = e.tick;
  }
  PutVarLen(body, static_cast<unsigned long>(end - last));
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  PutBE32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<Event> ConductorEvents(const Song& song) {
  std::vector<Event> events;
  PutMetaText(events, 0x03, song.title);
  int log2Unit = 0;
  while ((1 << log2Unit) < song.meterUnit) ++log2Unit;
  events.push_back({0,
                    0,
                    {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(song.meterBeats),
                     static_cast<std::uint8_t>(log2Unit), 24, 8}});
  const auto micros = static_cast<std::uint32_t>(std::lround(60000000.0 / song.bpm));
  events.push_back({0,
                    0,
                    {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16),
                     static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)}});
  return events;
}

// Name, instrument and mixer settings ahead of the first note of a part.
void PutSetup(Track& t) {
  PutMetaText(t.events, 0x03, t.name);
  const auto ch = static_cast<std::uint8_t>(t.channel);
  const auto cc = [&](int number, int value) {
    t.events.push_back({0,
                        -1,
                        {static_cast<std::uint8_t>(0xB0 | ch), static_cast<std::uint8_t>(number),
                         static_cast<std::uint8_t>(value)}});
  };
  t.events.push_back(
      {0, -1, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(t.program)}});
  cc(7, t.volume);
  cc(10, t.pan);
  cc(91, t.reverb);
  cc(93, t.chorus);
}
}  // namespace

Bytes MakeSong(const std::string& path) {
  Song song = ReadSong(path);
  for (Track& t : song.tracks) {
    PutSetup(t);
    MmlReader(song, t, Expand(song, t, t.mml, 0)).Run();
  }
  const Track& first = song.tracks.front();
  for (const Track& t : song.tracks)
    if (t.length != first.length)
      Fail(path, t.line,
           "track " + t.name + " lasts " + std::to_string(t.length) + " ticks, but " + first.name +
               " lasts " + std::to_string(first.length));
  const long end = first.length + song.tail;
  Bytes out = {'M', 'T', 'h', 'd'};
  PutBE32(out, 6);
  PutBE16(out, 1);
  PutBE16(out, static_cast<std::uint32_t>(song.tracks.size() + 1));
  PutBE16(out, Ppq);
  PutChunk(out, ConductorEvents(song), end);
  for (const Track& t : song.tracks) PutChunk(out, t.events, end);
  return out;
}
