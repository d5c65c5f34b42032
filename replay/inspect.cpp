// Names of the game state, as the script and the dump spell them.
#include "replay/inspect.h"
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <vector>
#include "game/random.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/screens.h"
#include "sound/media.h"

namespace {
// One value of the state, where it lives and how it reads.
struct Value {
  // Tells which C++ type at points to. Text and WriteValue cast by it without checking, so a kind
  // that disagrees with the variable would read or write the wrong bytes.
  Kind kind;
  // The live variable itself, not a copy and not owned: what WriteValue stores through it takes
  // effect in the game at once.
  void* at;
};

// A row with fields holds records, and each field then has its own kind; without fields the row's
// own kind describes its elements.
bool IsTable(const GlobalRow& g) { return !g.fields.empty(); }

// The stride counts bytes, hence the cast to char*: with a stride of 12, index 3 lies 36 bytes
// past the base. The index is not checked here; callers keep it below count, or pass 0 for a
// single value.
char* RecordAt(const GlobalRow& g, int index) {
  return static_cast<char*>(g.base) + g.stride * index;
}

Value ElementOf(const GlobalRow& g, int index) { return {g.kind, RecordAt(g, index)}; }

Value FieldOf(const GlobalRow& g, int index, const FieldRow& f) {
  return {f.kind, f.in(RecordAt(g, index))};
}

// JSON holds UTF-8 only: bytes that are not (a Shift-JIS name in a hand-edited score file)
// become U+FFFD, so that the dump always parses.
std::string Json(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because as a signed char the bytes from 0x80 up would be negative and pass for
  // control characters below.
  for (unsigned char c : Utf8Encode(Utf8Decode(s))) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else out += char(c);
  }
  return out + "\"";
}

// The dump, a script's reads and the check values all go through this text, so a change in how a
// number is spelled also changes every hash over it. to_string widens a U8 to int, so 65 reads
// "65" and not "A".
std::string Text(const Value& v) {
  switch (v.kind) {
    case Kind::I16: return std::to_string(*static_cast<int16_t*>(v.at));
    case Kind::U8: return std::to_string(*static_cast<uint8_t*>(v.at));
    case Kind::I32: return std::to_string(*static_cast<int32_t*>(v.at));
    case Kind::Text: return *static_cast<std::string*>(v.at);
  }
  return {};
}

std::string JsonValue(const Value& v) { return v.kind == Kind::Text ? Json(Text(v)) : Text(v); }

std::string RecordJson(const GlobalRow& g, int index) {
  std::string out = "{";
  for (size_t i = 0; i < g.fields.size(); ++i) {
    if (i) out += ",";
    out += Json(g.fields[i].name) + ":" + JsonValue(FieldOf(g, index, g.fields[i]));
  }
  return out + "}";
}

// The global as one JSON value: a value, a record, or a list of either.
std::string GlobalJson(const GlobalRow& g) {
  auto one = [&](int i) { return IsTable(g) ? RecordJson(g, i) : JsonValue(ElementOf(g, i)); };
  // A count of 0 marks a single value, not an empty list, and gives no brackets; a list of one
  // still gets them.
  if (g.count == 0) return one(0);
  std::string out = "[";
  for (int i = 0; i < g.count; ++i) out += (i ? "," : "") + one(i);
  return out + "]";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

std::string TimerJson(const Timer& t) {
  return std::string("{\"enabled\":") + Bool(t.enabled) +
         ",\"interval\":" + std::to_string(t.interval) + "}";
}

std::string PlayerJson(MediaPlayer& p) {
  return "{\"file\":" + Json(p.FileName) + ",\"mode\":" + std::to_string(p.Mode()) + "}";
}

// The values that are not game state but that a script may read.
std::vector<std::pair<std::string, std::string>> Extras() {
  // clang-format off
  return {
    {"screen", ScreenName()},
    {"caption", WindowCaption()},
    {"dialog", InputBoxIsOpen() ? "open" : "null"},
    {"dialog.title", InputBoxIsOpen() ? InputBoxTitle() : ""},
    {"dialog.prompt", InputBoxIsOpen() ? InputBoxPrompt() : ""},
    {"dialog.shownTitle", InputBoxIsOpen() ? InputBoxShownTitle() : ""},
    {"dialog.shownPrompt", InputBoxIsOpen() ? InputBoxShownPrompt() : ""},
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
  // clang-format on
}

// Splits "Name[3].field" into its parts; index -1 when there is none.
bool Parse(const std::string& name, std::string& base, int& index, std::string& field) {
  // Both results are reset first, since the caller's index starts out unset. "Enemies[3].state"
  // gives "Enemies", 3 and "state"; "Score" gives "Score", -1 and an empty field.
  index = -1;
  field.clear();
  size_t dot = name.find('.');
  std::string head = name.substr(0, dot);
  if (dot != std::string::npos) field = name.substr(dot + 1);
  size_t br = head.find('[');
  if (br == std::string::npos) {
    base = head;
    return true;
  }
  if (head.back() != ']') return false;
  base = head.substr(0, br);
  // The text between the brackets: in "Enemies[3]" the bracket is at 7 and the size is 10, so one
  // character is taken from position 8. The closing bracket checked above keeps the length from
  // going below zero.
  std::string digits = head.substr(br + 1, head.size() - br - 2);
  // Digits only, so signs and spaces are refused, and at most three of them, so atoi cannot
  // overflow.
  if (digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  index = std::atoi(digits.c_str());
  return true;
}

// Resolves a name to its place in memory. The first row with the base name decides; a wrong index
// or field there fails without trying later rows.
bool Find(const std::string& name, Value& out) {
  std::string base, field;
  int index;
  if (!Parse(name, base, index, field)) return false;
  for (const auto& g : Globals) {
    if (base != g.name) continue;
    // A single value takes no index at all, not even [0]; a list needs one within its count.
    if (g.count == 0 ? index >= 0 : (index < 0 || index >= g.count)) return false;
    int i = index < 0 ? 0 : index;
    if (!IsTable(g)) {
      if (!field.empty()) return false;
      out = ElementOf(g, i);
      return true;
    }
    for (const auto& f : g.fields)
      if (field == f.name) {
        out = FieldOf(g, i, f);
        return true;
      }
    // Also reached when a table is named without a field: a whole record cannot be read or written
    // as one value.
    return false;
  }
  return false;
}

bool ParseInt(const std::string& v, long long& out) {
  // Without this test strtoll would stop at the terminator at once and an empty text would count
  // as 0.
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(v.c_str(), &end, 10);
  // The whole text must be used up, so "12x" fails.
  return *end == '\0';
}
}  // namespace

std::string DumpState() { return DumpState(NowMs()); }

std::string DumpState(int64_t clock) {
  std::string out = "{";
  // clang-format off
  bool first = true;
  auto key = [&](const std::string& k) { out += (first ? "" : ",") + Json(k) + ":"; first = false; };
  for (const auto& g : Globals) { key(g.name); out += GlobalJson(g); }
  key("screen"); out += Json(ScreenName());
  key("dialog");
  out += InputBoxIsOpen() ? "{\"title\":" + Json(InputBoxTitle()) + ",\"prompt\":" + Json(InputBoxPrompt()) +
                                ",\"shownTitle\":" + Json(InputBoxShownTitle()) +
                                ",\"shownPrompt\":" + Json(InputBoxShownPrompt()) +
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
  // clang-format on
  return out + "}";
}

bool ReadValue(const std::string& name, std::string& value) {
  Value f;
  if (Find(name, f)) {
    value = Text(f);
    return true;
  }
  // Names such as "Timer1.enabled" reach this point whole, after Find has split them at the dot
  // and found no such global. The list is built anew for each read, so its values are current.
  for (const auto& [k, v] : Extras())
    if (k == name) {
      value = v;
      return true;
    }
  return false;
}

bool WriteValue(const std::string& name, const std::string& value) {
  Value f;
  // The extras are not searched here, which makes them read-only for scripts.
  if (!Find(name, f)) return false;
  if (f.kind == Kind::Text) {
    *static_cast<std::string*>(f.at) = value;
    return true;
  }
  long long v;
  // Parsed before anything is stored, so a refused value leaves the state as it was.
  if (!ParseInt(value, v)) return false;
  switch (f.kind) {
    case Kind::I16: *static_cast<int16_t*>(f.at) = static_cast<int16_t>(v); break;
    // The range is not checked: the cast keeps the low bits, so 300 is stored as 44.
    case Kind::U8: *static_cast<uint8_t*>(f.at) = static_cast<uint8_t>(v); break;
    case Kind::I32: *static_cast<int32_t*>(f.at) = static_cast<int32_t>(v); break;
    default: break;
  }
  return true;
}

namespace {
// Both constants enter every part's hash. Check lines in existing records match only while they
// stay as they are.
constexpr uint64_t FnvBasis = 1469598103934665603ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;

void HashText(uint64_t& h, const std::string& t) {
  for (unsigned char c : t) {
    h ^= c;
    h *= FnvPrime;
  }
  h ^= 0xff;
  h *= FnvPrime;  // a separator, so that "1","23" and "12","3" differ
}

// The order of the texts counts, since each is hashed on top of the result so far.
uint64_t HashOf(std::initializer_list<std::string> texts) {
  uint64_t h = FnvBasis;
  for (const auto& t : texts) HashText(h, t);
  return h;
}

// The firing count is not part of this text; CheckLine writes Timer1's count separately.
std::string TimerText(const Timer& t) {
  return std::string(Bool(t.enabled)) + " " + std::to_string(t.interval);
}
}  // namespace

// CheckLine writes two digest digits per part in this order, and the record's parts line names
// them in the same order, so adding, removing or moving a part changes both.
std::vector<StatePart> StateParts() {
  std::vector<StatePart> parts;
  for (const auto& g : Globals) {
    // Rows that are not checked still appear in the dump.
    if (!g.checked) continue;
    int records = g.count ? g.count : 1;
    if (IsTable(g)) {
      // A table is one part per field, across its records.
      for (const auto& f : g.fields) {
        // One hash runs over this field in all records, so a difference is reported as, say,
        // "Enemies.state" without the record's index.
        uint64_t h = FnvBasis;
        for (int i = 0; i < records; ++i) HashText(h, Text(FieldOf(g, i, f)));
        parts.push_back({std::string(g.name) + "." + f.name, h});
      }
    } else if (g.count == 0) {
      parts.push_back({g.name, HashOf({Text(ElementOf(g, 0))})});
    } else {
      uint64_t h = FnvBasis;
      for (int i = 0; i < records; ++i) HashText(h, Text(ElementOf(g, i)));
      parts.push_back({g.name, h});
    }
  }
  // With the generator's state included, one extra draw shows up at the next check even if no game
  // value has changed yet.
  parts.push_back({"Rnd", HashOf({std::to_string(RandomState())})});
  parts.push_back({"screen", HashOf({ScreenName()})});
  parts.push_back({"caption", HashOf({WindowCaption()})});
  // The text being typed is left out: in the window it changes with keys the dialog keeps.
  parts.push_back({"dialog", InputBoxIsOpen() ? HashOf({"open", InputBoxTitle(), InputBoxPrompt()})
                                              : HashOf({"closed"})});
  parts.push_back({"Timer1", HashOf({TimerText(Timer1)})});
  parts.push_back({"Timer2", HashOf({TimerText(Timer2)})});
  parts.push_back({"TimerDemo", HashOf({TimerText(TimerDemo)})});
  // Covers more than the dump's display entry, which has only top and persistent.
  parts.push_back({"display", HashOf({std::to_string(Main_p.left), std::to_string(Main_p.top),
                                      Bool(Main_p.persistent), std::to_string(Mk_p.fillColour)})});
  parts.push_back({"minimized", HashOf({Bool(WindowMinimized())})});
  parts.push_back({"keyPreview", HashOf({std::to_string(KeyPreview)})});
  return parts;
}

uint64_t HashOfParts(const std::vector<uint64_t>& hashes) {
  uint64_t h = FnvBasis;
  for (uint64_t v : hashes)
    for (int i = 0; i < 8; ++i) {
      // Takes the low byte first by shifting, so the result does not depend on the machine's byte
      // order: 0x1234 feeds 0x34, 0x12 and six zeros. Each hash is always eight bytes, so no
      // separator is needed.
      h ^= (v >> (8 * i)) & 0xff;
      h *= FnvPrime;
    }
  return h;
}

// Gives the same value CheckLine writes for the same state; CheckLine gathers the parts itself
// because it also needs their low bytes.
uint64_t StateHash() {
  std::vector<uint64_t> hashes;
  for (const auto& p : StateParts()) hashes.push_back(p.hash);
  return HashOfParts(hashes);
}

namespace {
// The values of a global that is not text, element by element and field by field.
std::vector<Value> ValuesOf(const GlobalRow& g) {
  std::vector<Value> values;
  int records = g.count ? g.count : 1;
  for (int i = 0; i < records; ++i) {
    if (!IsTable(g)) values.push_back(ElementOf(g, i));
    else
      for (const auto& f : g.fields) values.push_back(FieldOf(g, i, f));
  }
  return values;
}

std::string Joined(const std::vector<long long>& numbers) {
  std::string out;
  for (size_t i = 0; i < numbers.size(); ++i) out += (i ? " " : "") + std::to_string(numbers[i]);
  return out;
}

// Whole numbers separated by blanks, exactly count of them.
bool ReadNumbers(const std::string& text, size_t count, std::vector<long long>& out) {
  std::istringstream in(text);
  out.clear();
  for (std::string word; in >> word;) {
    long long v;
    if (!ParseInt(word, v)) return false;
    out.push_back(v);
  }
  return out.size() == count;
}

bool SetNumber(const Value& v, long long n) {
  switch (v.kind) {
    case Kind::I16: *static_cast<int16_t*>(v.at) = static_cast<int16_t>(n); return true;
    case Kind::U8: *static_cast<uint8_t*>(v.at) = static_cast<uint8_t>(n); return true;
    case Kind::I32: *static_cast<int32_t*>(v.at) = static_cast<int32_t>(n); return true;
    case Kind::Text: return false;
  }
  return false;
}

Timer* const StartTimers[] = {&Timer1, &Timer2, &TimerDemo};

bool SetTimer(Timer& t, const std::vector<long long>& n) {
  if (n[0] != 0 && n[0] != 1) return false;
  t.enabled = n[0] == 1;
  t.interval = static_cast<int>(n[1]);
  t.fired = static_cast<uint64_t>(n[2]);
  // The record, not the deadline, says when a replayed timer fires.
  t.due = NowMs() + t.interval;
  return true;
}

std::string HeldKeys() {
  std::string out;
  for (int vk = 0; vk < 256; ++vk)
    if (KeyIsDown(vk)) out += (out.empty() ? "" : " ") + KeyText(vk);
  return out;
}

bool HoldKeys(const std::string& names) {
  std::istringstream in(names);
  std::vector<int> keys;
  for (std::string name; in >> name;) {
    int vk = VirtualKeyFromName(name);
    if (vk < 0) return false;
    keys.push_back(vk);
  }
  ReleaseAllKeys();
  for (int vk : keys) KeyPressed(vk, false);
  return true;
}
}  // namespace

std::vector<NamedValue> StartState() {
  std::vector<NamedValue> out;
  for (const auto& g : Globals) {
    if (!g.checked) continue;
    if (g.kind == Kind::Text && !IsTable(g)) {
      for (int i = 0; i < (g.count ? g.count : 1); ++i)
        out.push_back({g.count ? std::string(g.name) + "[" + std::to_string(i) + "]" : g.name,
                       Text(ElementOf(g, i))});
      continue;
    }
    std::vector<long long> numbers;
    for (const Value& v : ValuesOf(g)) numbers.push_back(std::stoll(Text(v)));
    out.push_back({g.name, Joined(numbers)});
  }
  out.push_back({"Rnd", std::to_string(RandomState())});
  for (const Timer* t : StartTimers)
    out.push_back(
        {t->name, Joined({t->enabled ? 1 : 0, t->interval, static_cast<long long>(t->fired)})});
  out.push_back({"caption", WindowCaption()});
  out.push_back({"display", Joined({Main_p.left, Main_p.top, Main_p.persistent ? 1 : 0,
                                    static_cast<long long>(Mk_p.fillColour)})});
  out.push_back({"minimized", WindowMinimized() ? "1" : "0"});
  out.push_back({"keyPreview", std::to_string(KeyPreview)});
  out.push_back({"held", HeldKeys()});
  return out;
}

bool SetStartState(const std::string& name, const std::string& value, std::string& why) {
  why = "the value of " + name + " does not read";
  std::vector<long long> n;
  for (const auto& g : Globals) {
    if (!g.checked || name != g.name) continue;
    if (g.kind == Kind::Text && !IsTable(g)) break;
    std::vector<Value> values = ValuesOf(g);
    if (!ReadNumbers(value, values.size(), n)) {
      why += ": it wants " + std::to_string(values.size()) + " whole numbers";
      return false;
    }
    for (size_t i = 0; i < values.size(); ++i) SetNumber(values[i], n[i]);
    return true;
  }
  Value text;
  if (Find(name, text) && text.kind == Kind::Text && name != "AppPath") {
    *static_cast<std::string*>(text.at) = value;
    return true;
  }
  if (name == "Rnd") {
    if (value.empty() || value.size() > 20 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return false;
    errno = 0;
    uint64_t state = std::strtoull(value.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    SetRandomState(state);
    return true;
  }
  for (Timer* t : StartTimers)
    if (name == t->name) return ReadNumbers(value, 3, n) && SetTimer(*t, n);
  if (name == "caption") {
    SetCaption(value);
    return true;
  }
  if (name == "display") {
    if (!ReadNumbers(value, 4, n)) return false;
    Main_p.left = static_cast<int>(n[0]);
    Main_p.top = static_cast<int>(n[1]);
    Main_p.persistent = n[2] != 0;
    Mk_p.fillColour = static_cast<uint32_t>(n[3]);
    return true;
  }
  if (name == "minimized") {
    if (value != "0" && value != "1") return false;
    WindowSetMinimized(value == "1");
    return true;
  }
  if (name == "keyPreview") {
    if (!ReadNumbers(value, 1, n)) return false;
    KeyPreview = static_cast<int16_t>(n[0]);
    return true;
  }
  if (name == "held") return HoldKeys(value);
  why = "no state '" + name + "' is kept at a game's start";
  return false;
}
