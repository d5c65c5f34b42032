// Names of the game state, as the script and the dump spell them.
#include "replay/inspect.h"
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>
#include "platform/display.h"
#include "game/random.h"
#include "game/state.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/media.h"
#include "platform/timers.h"
#include "platform/utf8.h"
#include "platform/window.h"
#include "screens/screens.h"

namespace {
enum class Kind { I16, U8, I32, Text };
struct Field {
  Kind kind;
  void* ptr;
};

struct Scalar { const char* name; Field field; };
const Scalar Scalars[] = {
  {"AppPath", {Kind::Text, &AppPath}},        {"BulletSpeed", {Kind::I16, &BulletSpeed}},
  {"Phase", {Kind::I16, &Phase}},             {"ScreenMode", {Kind::I16, &ScreenMode}},
  {"StageNo", {Kind::I16, &StageNo}},         {"StageTime", {Kind::I16, &StageTime}},
  {"Secret", {Kind::I32, &Secret}},           {"Score", {Kind::I32, &Score}},
  {"Speed", {Kind::I16, &Speed}},             {"BulletCount", {Kind::I16, &BulletCount}},
  {"BulletMax", {Kind::I16, &BulletMax}},     {"Paused", {Kind::I16, &Paused}},
  {"BossReveal", {Kind::I16, &BossReveal}},   {"LaserOn", {Kind::I16, &LaserOn}},
  {"RingMode", {Kind::U8, &RingMode}},        {"Charge", {Kind::U8, &Charge}},
  {"BeamTime", {Kind::I16, &BeamTime}},       {"OptionFrame", {Kind::I16, &OptionFrame}},
  {"Combo", {Kind::I16, &Combo}},             {"ComboShow", {Kind::I16, &ComboShow}},
  {"MaxCombo", {Kind::I16, &MaxCombo}},       {"BossEscaped", {Kind::I16, &BossEscaped}},
  {"IdleTicks", {Kind::I16, &IdleTicks}},     {"AttractPage", {Kind::U8, &AttractPage}},
};

struct ActorField { const char* name; Kind kind; size_t offset; };
const ActorField ActorFields[] = {
  {"x", Kind::I16, offsetof(Actor, x)},         {"y", Kind::I16, offsetof(Actor, y)},
  {"dx", Kind::I16, offsetof(Actor, dx)},       {"dy", Kind::I16, offsetof(Actor, dy)},
  {"frame", Kind::I16, offsetof(Actor, frame)}, {"timer", Kind::I16, offsetof(Actor, timer)},
  {"kind", Kind::U8, offsetof(Actor, kind)},    {"pattern", Kind::U8, offsetof(Actor, pattern)},
  {"state", Kind::U8, offsetof(Actor, state)},  {"rapid", Kind::U8, offsetof(Actor, rapid)},
  {"hp", Kind::I16, offsetof(Actor, hp)},       {"hit", Kind::I16, offsetof(Actor, hit)},
};
const ActorField StarFields[] = {
  {"x", Kind::I16, offsetof(Star, x)}, {"y", Kind::I16, offsetof(Star, y)},
  {"speed", Kind::I16, offsetof(Star, speed)},
};
const ActorField TrailFields[] = {
  {"x", Kind::I16, offsetof(TrailPoint, x)}, {"y", Kind::I16, offsetof(TrailPoint, y)},
};

struct Table {
  const char* name;
  void* base;
  size_t stride;
  int count;           // 0 for a single record
  const ActorField* fields;
  size_t fieldCount;
};
const Table Records[] = {
  {"Ship", &Ship, sizeof(Actor), 0, ActorFields, std::size(ActorFields)},
  {"Option", &Option, sizeof(Actor), 0, ActorFields, std::size(ActorFields)},
  {"Enemies", Enemies, sizeof(Actor), 26, ActorFields, std::size(ActorFields)},
  {"Shots", Shots, sizeof(Actor), 8, ActorFields, std::size(ActorFields)},
  {"Bullets", Bullets, sizeof(Actor), 100, ActorFields, std::size(ActorFields)},
  {"OptShots", OptShots, sizeof(Actor), 8, ActorFields, std::size(ActorFields)},
  {"Stars", Stars, sizeof(Star), 20, StarFields, std::size(StarFields)},
  {"Trail", Trail, sizeof(TrailPoint), 7, TrailFields, std::size(TrailFields)},
};

struct List { const char* name; Kind kind; void* base; size_t stride; int count; };
const List Lists[] = {
  {"KeyLog", Kind::I16, KeyLog, sizeof(int16_t), 10},
  {"HiName", Kind::Text, HiName, sizeof(std::string), 5},
  {"HiScore", Kind::Text, HiScore, sizeof(std::string), 5},
  {"HiCombo", Kind::Text, HiCombo, sizeof(std::string), 5},
};

// JSON holds UTF-8 only: bytes that are not (a Shift-JIS name in a hand-edited score file)
// become U+FFFD, so that the dump always parses.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : Utf8Encode(Utf8Decode(s))) {
    if (c == '"' || c == '\\') { out += '\\'; out += char(c); }
    else if (c < 0x20) { char b[8]; std::snprintf(b, sizeof b, "\\u%04x", c); out += b; }
    else out += char(c);
  }
  return out + "\"";
}

std::string Text(const Field& f) {
  switch (f.kind) {
    case Kind::I16: return std::to_string(*static_cast<int16_t*>(f.ptr));
    case Kind::U8: return std::to_string(*static_cast<uint8_t*>(f.ptr));
    case Kind::I32: return std::to_string(*static_cast<int32_t*>(f.ptr));
    case Kind::Text: return *static_cast<std::string*>(f.ptr);
  }
  return {};
}

std::string JsonValue(const Field& f) { return f.kind == Kind::Text ? Json(Text(f)) : Text(f); }

Field At(void* base, size_t stride, int index, const ActorField& af) {
  return {af.kind, static_cast<char*>(base) + stride * index + af.offset};
}

std::string RecordJson(const Table& t, int index) {
  std::string out = "{";
  for (size_t i = 0; i < t.fieldCount; ++i) {
    if (i) out += ",";
    out += Json(t.fields[i].name) + ":" + JsonValue(At(t.base, t.stride, index, t.fields[i]));
  }
  return out + "}";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

std::string TimerJson(const Timer& t) {
  return std::string("{\"enabled\":") + Bool(t.enabled) + ",\"interval\":" + std::to_string(t.interval) + "}";
}

std::string PlayerJson(MediaPlayer& p) {
  return "{\"file\":" + Json(p.FileName) + ",\"mode\":" + std::to_string(p.Mode()) + "}";
}

// The values that are not game state but that a script may read.
std::vector<std::pair<std::string, std::string>> Extras() {
  return {
    {"screen", ScreenName()},
    {"caption", WindowCaption()},
    {"dialog", InputBoxIsOpen() ? "open" : "null"},
    {"dialog.title", InputBoxIsOpen() ? InputBoxTitle() : ""},
    {"dialog.prompt", InputBoxIsOpen() ? InputBoxPrompt() : ""},
    {"dialog.text", InputBoxIsOpen() ? InputBoxText() : ""},
    {"Timer1.enabled", Bool(Timer1.enabled)},   {"Timer1.interval", std::to_string(Timer1.interval)},
    {"Timer2.enabled", Bool(Timer2.enabled)},   {"Timer2.interval", std::to_string(Timer2.interval)},
    {"TimerDemo.enabled", Bool(TimerDemo.enabled)}, {"TimerDemo.interval", std::to_string(TimerDemo.interval)},
    {"MMCbgm.file", MMCbgm.FileName},           {"MMCbgm.mode", std::to_string(MMCbgm.Mode())},
    {"MMCBak.file", MMCBak.FileName},           {"MMCBak.mode", std::to_string(MMCBak.Mode())},
    {"display.top", std::to_string(Main_p.top)}, {"display.persistent", Bool(Main_p.persistent)},
    {"display.moves", std::to_string(DisplayMoves)},
    {"keyPreview", std::to_string(KeyPreview)},
    {"clock", std::to_string(NowMs())},
    {"ticks", std::to_string(Timer1.fired)},
  };
}

// Splits "Name[3].field" into its parts; index -1 when there is none.
bool Parse(const std::string& name, std::string& base, int& index, std::string& field) {
  index = -1;
  field.clear();
  size_t dot = name.find('.');
  std::string head = name.substr(0, dot);
  if (dot != std::string::npos) field = name.substr(dot + 1);
  size_t br = head.find('[');
  if (br == std::string::npos) { base = head; return true; }
  if (head.back() != ']') return false;
  base = head.substr(0, br);
  std::string digits = head.substr(br + 1, head.size() - br - 2);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  index = std::atoi(digits.c_str());
  return true;
}

bool Find(const std::string& name, Field& out) {
  std::string base, field;
  int index;
  if (!Parse(name, base, index, field)) return false;
  for (const auto& s : Scalars)
    if (base == s.name && index < 0 && field.empty()) { out = s.field; return true; }
  for (const auto& l : Lists)
    if (base == l.name && index >= 0 && index < l.count && field.empty()) {
      out = {l.kind, static_cast<char*>(l.base) + l.stride * index};
      return true;
    }
  for (const auto& t : Records) {
    if (base != t.name) continue;
    if (t.count == 0 ? index >= 0 : (index < 0 || index >= t.count)) return false;
    for (size_t i = 0; i < t.fieldCount; ++i)
      if (field == t.fields[i].name) { out = At(t.base, t.stride, index < 0 ? 0 : index, t.fields[i]); return true; }
  }
  return false;
}

bool ParseInt(const std::string& v, long long& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(v.c_str(), &end, 10);
  return *end == '\0';
}
}  // namespace

std::string DumpState() { return DumpState(NowMs()); }

std::string DumpState(int64_t clock) {
  std::string out = "{";
  bool first = true;
  auto key = [&](const std::string& k) { out += (first ? "" : ",") + Json(k) + ":"; first = false; };
  for (const auto& s : Scalars) { key(s.name); out += JsonValue(s.field); }
  for (const auto& l : Lists) {
    key(l.name);
    out += "[";
    for (int i = 0; i < l.count; ++i)
      out += (i ? "," : "") + JsonValue({l.kind, static_cast<char*>(l.base) + l.stride * i});
    out += "]";
  }
  for (const auto& t : Records) {
    key(t.name);
    if (t.count == 0) { out += RecordJson(t, 0); continue; }
    out += "[";
    for (int i = 0; i < t.count; ++i) out += (i ? "," : "") + RecordJson(t, i);
    out += "]";
  }
  key("screen"); out += Json(ScreenName());
  key("dialog");
  out += InputBoxIsOpen() ? "{\"title\":" + Json(InputBoxTitle()) + ",\"prompt\":" + Json(InputBoxPrompt()) +
                                ",\"text\":" + Json(InputBoxText()) + "}"
                          : "null";
  key("caption"); out += Json(WindowCaption());
  key("Timer1"); out += TimerJson(Timer1);
  key("Timer2"); out += TimerJson(Timer2);
  key("TimerDemo"); out += TimerJson(TimerDemo);
  key("MMCbgm"); out += PlayerJson(MMCbgm);
  key("MMCBak"); out += PlayerJson(MMCBak);
  key("display");
  out += "{\"top\":" + std::to_string(Main_p.top) + ",\"persistent\":" + Bool(Main_p.persistent) + "}";
  key("keyPreview"); out += std::to_string(KeyPreview);
  key("clock"); out += std::to_string(clock);
  key("ticks"); out += std::to_string(Timer1.fired);
  return out + "}";
}

bool ReadValue(const std::string& name, std::string& value) {
  Field f;
  if (Find(name, f)) { value = Text(f); return true; }
  for (const auto& [k, v] : Extras())
    if (k == name) { value = v; return true; }
  return false;
}

bool WriteValue(const std::string& name, const std::string& value) {
  Field f;
  if (!Find(name, f)) return false;
  if (f.kind == Kind::Text) { *static_cast<std::string*>(f.ptr) = value; return true; }
  long long v;
  if (!ParseInt(value, v)) return false;
  switch (f.kind) {
    case Kind::I16: *static_cast<int16_t*>(f.ptr) = static_cast<int16_t>(v); break;
    case Kind::U8: *static_cast<uint8_t*>(f.ptr) = static_cast<uint8_t>(v); break;
    case Kind::I32: *static_cast<int32_t*>(f.ptr) = static_cast<int32_t>(v); break;
    default: break;
  }
  return true;
}

namespace {
constexpr uint64_t FnvBasis = 1469598103934665603ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;

void HashText(uint64_t& h, const std::string& t) {
  for (unsigned char c : t) { h ^= c; h *= FnvPrime; }
  h ^= 0xff; h *= FnvPrime;  // a separator, so that "1","23" and "12","3" differ
}

uint64_t HashOf(std::initializer_list<std::string> texts) {
  uint64_t h = FnvBasis;
  for (const auto& t : texts) HashText(h, t);
  return h;
}

std::string TimerText(const Timer& t) {
  return std::string(Bool(t.enabled)) + " " + std::to_string(t.interval);
}
}  // namespace

std::vector<StatePart> StateParts() {
  std::vector<StatePart> parts;
  // The folder the program runs from is where it lives, not how the game went.
  for (const auto& s : Scalars)
    if (std::string(s.name) != "AppPath") parts.push_back({s.name, HashOf({Text(s.field)})});
  for (const auto& l : Lists) {
    uint64_t h = FnvBasis;
    for (int i = 0; i < l.count; ++i)
      HashText(h, Text({l.kind, static_cast<char*>(l.base) + l.stride * i}));
    parts.push_back({l.name, h});
  }
  for (const auto& t : Records)
    for (size_t k = 0; k < t.fieldCount; ++k) {
      uint64_t h = FnvBasis;
      for (int i = 0; i < (t.count ? t.count : 1); ++i)
        HashText(h, Text(At(t.base, t.stride, i, t.fields[k])));
      parts.push_back({std::string(t.name) + "." + t.fields[k].name, h});
    }
  parts.push_back({"Rnd", HashOf({std::to_string(RandomState())})});
  parts.push_back({"screen", HashOf({ScreenName()})});
  parts.push_back({"caption", HashOf({WindowCaption()})});
  // The text being typed is left out: in the window it changes with keys the dialog keeps.
  parts.push_back({"dialog", InputBoxIsOpen() ? HashOf({"open", InputBoxTitle(), InputBoxPrompt()})
                                              : HashOf({"closed"})});
  parts.push_back({"Timer1", HashOf({TimerText(Timer1)})});
  parts.push_back({"Timer2", HashOf({TimerText(Timer2)})});
  parts.push_back({"TimerDemo", HashOf({TimerText(TimerDemo)})});
  parts.push_back({"display", HashOf({std::to_string(Main_p.left), std::to_string(Main_p.top),
                                      Bool(Main_p.persistent), std::to_string(Mk_p.fillColour)})});
  parts.push_back({"minimized", HashOf({Bool(WindowMinimized())})});
  parts.push_back({"keyPreview", HashOf({std::to_string(KeyPreview)})});
  return parts;
}

uint64_t HashOfParts(const std::vector<uint64_t>& hashes) {
  uint64_t h = FnvBasis;
  for (uint64_t v : hashes)
    for (int i = 0; i < 8; ++i) { h ^= (v >> (8 * i)) & 0xff; h *= FnvPrime; }
  return h;
}

uint64_t StateHash() {
  std::vector<uint64_t> hashes;
  for (const auto& p : StateParts()) hashes.push_back(p.hash);
  return HashOfParts(hashes);
}
