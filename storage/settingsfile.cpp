// The settings file: one table of rows, from which the reader, the writer and the file's own
// comments are all made.
//
// Format: an INI file of UTF-8 lines. "[section]" starts a section; "name = value" sets one
// setting of it; blank lines and lines starting with "#" or ";" are comments. Sections and
// names are as below, in lower case; a later line for the same setting wins.
//   [window]  scale = 1..16   fit = yes|no   fullscreen = yes|no   pause-on-focus-loss = yes|no
//             language = auto|en|ja   the boxes' and the menu's language (auto: LANGUAGE,
//             LC_ALL, LC_MESSAGES, LANG)
//   [sound]   music = 0..100  effects = 0..100  mute = yes|no  buffer = 256..8192, a power of two
//   [replays] keep = 0..100000  the games kept as replays (0: none)
//   [keys]    ACTION = KEY    the key that does ACTION (left, right, up, down, charge, beam, dash,
//                             pause, escape, enter, space, start, speed, scores); KEY is a key name
//                             as scripts write it (Left, Enter, F3, A-Z, 0-9, ...)
//   [pad]     BUTTON = KEY|none   the game key a pad button gives (a, b, x, y, back, guide, start,
//                             leftstick, rightstick, leftshoulder, rightshoulder, dpup, dpdown,
//                             dpleft, dpright)
// Anything else is named on standard error with its line number and skipped. A save replaces
// the file as the score file's does (ReplaceFile, platform/sys/sys.h), with the settings this
// copy changed over the file as it is on disk then.
#include "storage/settingsfile.h"
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>
#include "platform/input/input.h"
#include "platform/sys/sys.h"

namespace {
enum class Kind { Number, PowerOfTwo, Flag, Word, Key, PadKey };

struct Row {
  const char* section;
  const char* name;
  Kind kind;
  int lo, hi;        // a number's range
  int index;         // a key's action, a pad key's button
  const char* note;  // written above it in the file
};

// The fields of Settings by row: numbers and flags through these.
int* NumberOf(Settings& s, const std::string& name) {
  if (name == "scale") return &s.scale;
  if (name == "music") return &s.music;
  if (name == "effects") return &s.effects;
  if (name == "buffer") return &s.buffer;
  if (name == "keep") return &s.keep;
  return nullptr;
}

bool* FlagOf(Settings& s, const std::string& name) {
  if (name == "fit") return &s.fit;
  if (name == "fullscreen") return &s.fullscreen;
  if (name == "pause-on-focus-loss") return &s.pauseOnFocusLoss;
  if (name == "mute") return &s.muted;
  return nullptr;
}

// A word's setting and the words it may hold.
std::string* WordOf(Settings& s, const std::string& name) {
  if (name == "language") return &s.language;
  return nullptr;
}

std::vector<std::string> WordsOf(const std::string& name) {
  if (name == "language") return {std::begin(LanguageWords), std::end(LanguageWords)};
  return {};
}

std::string Listed(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::vector<Row> MakeRows() {
  // clang-format off
  std::vector<Row> rows = {
    {"window", "scale", Kind::Number, 1, 16, 0, "the window's first size, times 384 x 250"},
    {"window", "fit", Kind::Flag, 0, 0, 0, "scale to fill the window by any factor, not by whole ones"},
    {"window", "fullscreen", Kind::Flag, 0, 0, 0, "start in fullscreen (F11 and Alt+Enter switch it)"},
    {"window", "pause-on-focus-loss", Kind::Flag, 0, 0, 0, "pause play when another window takes the focus"},
    {"window", "language", Kind::Word, 0, 0, 0, "the language of the boxes and the menu's screens: auto (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), en or ja"},
    {"sound", "music", Kind::Number, 0, 100, 0, "music volume in per cent (- and = change it)"},
    {"sound", "effects", Kind::Number, 0, 100, 0, "effect volume in per cent ([ and ] change it)"},
    {"sound", "mute", Kind::Flag, 0, 0, 0, "no sound at all (Backspace switches it)"},
    {"sound", "buffer", Kind::PowerOfTwo, 256, 8192, 0, "frames the sound device plays a turn, a power of two: fewer hear effects sooner, more use less CPU"},
    {"replays", "keep", Kind::Number, 0, KeptGamesMax, 0, "the last games kept as replays in replays/ beside the score file, with those still in the table; 0 keeps none"},
  };
  // clang-format on
  for (int i = 0; i < static_cast<int>(std::size(KeyActions)); ++i)
    rows.push_back({"keys", KeyActions[i].name, Kind::Key, 0, 0, i, nullptr});
  for (int i = 0; i < static_cast<int>(std::size(PadButtons)); ++i)
    rows.push_back({"pad", PadButtons[i], Kind::PadKey, 0, 0, i, nullptr});
  return rows;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

const Row* FindRow(const std::string& section, const std::string& name) {
  for (const Row& r : Rows())
    if (section == r.section && name == r.name) return &r;
  return nullptr;
}

bool IsSection(const std::string& name) {
  for (const Row& r : Rows())
    if (name == r.section) return true;
  return false;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool ParseNumber(const std::string& v, int lo, int hi, int& out) {
  if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int n = std::atoi(v.c_str());
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

bool ParseFlag(const std::string& v, bool& out) {
  bool yes = v == "yes" || v == "true" || v == "on" || v == "1";
  bool no = v == "no" || v == "false" || v == "off" || v == "0";
  if (yes || no) out = yes;
  return yes || no;
}

// Why the value cannot be taken, or "" when it was.
std::string Take(const Row& r, const std::string& v, Settings& s) {
  switch (r.kind) {
    case Kind::Number:
      if (ParseNumber(v, r.lo, r.hi, *NumberOf(s, r.name))) return "";
      return "wants a whole number from " + std::to_string(r.lo) + " to " + std::to_string(r.hi);
    case Kind::PowerOfTwo: {
      int n = 0;
      if (ParseNumber(v, r.lo, r.hi, n) && (n & (n - 1)) == 0) {
        *NumberOf(s, r.name) = n;
        return "";
      }
      return "wants a power of two from " + std::to_string(r.lo) + " to " + std::to_string(r.hi);
    }
    case Kind::Flag: return ParseFlag(v, *FlagOf(s, r.name)) ? "" : "wants yes or no";
    case Kind::Word: {
      std::vector<std::string> words = WordsOf(r.name);
      if (std::find(words.begin(), words.end(), v) == words.end())
        return "wants one of " + Listed(words);
      *WordOf(s, r.name) = v;
      return "";
    }
    case Kind::Key:
    case Kind::PadKey: {
      int vk = r.kind == Kind::PadKey && v == "none" ? -1 : VirtualKeyFromName(v);
      if (vk < -1 || (vk == -1 && v != "none")) return "is not a key name";
      if (vk == -1 && r.kind == Kind::Key) return "a key action needs a key";
      if (r.kind == Kind::Key) s.keys[static_cast<size_t>(r.index)] = vk;
      else s.pad[static_cast<size_t>(r.index)] = vk;
      return "";
    }
  }
  return "";
}

// Long enough for any setting; a longer line is not one of ours.
constexpr size_t MaxLine = 200;
// Settings are a few lines; a file far larger is not one.
constexpr size_t MaxFile = 64 << 10;

std::string Value(const Row& r, const Settings& s) {
  Settings m = s;
  switch (r.kind) {
    case Kind::Number:
    case Kind::PowerOfTwo: return std::to_string(*NumberOf(m, r.name));
    case Kind::Flag: return *FlagOf(m, r.name) ? "yes" : "no";
    case Kind::Word: return *WordOf(m, r.name);
    case Kind::Key: return KeyText(s.keys[static_cast<size_t>(r.index)]);
    case Kind::PadKey: {
      int vk = s.pad[static_cast<size_t>(r.index)];
      return vk < 0 ? "none" : KeyText(vk);
    }
  }
  return "";
}

// The file's own bytes as a message may show them: control bytes (a carriage return, a NUL that
// would cut the line) are written as \xHH.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  }
  return out;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : "";
}

}  // namespace

Settings DefaultSettings() {
  Settings s;
  for (size_t i = 0; i < std::size(KeyActions); ++i) s.keys[i] = KeyActions[i].vk;
  for (size_t i = 0; i < std::size(PadButtons); ++i) s.pad[i] = PadDefaultKey(PadButtons[i]);
  return s;
}

void ParseSettings(const std::string& text, Settings& s, std::vector<std::string>& complaints) {
  std::string section;
  bool knownSection = true;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    auto complain = [&](const std::string& why, const char* then = "; skipped") {
      complaints.push_back(std::to_string(number) + ": " + Printable(why) + then);
    };
    if (raw.size() > MaxLine) {
      complain("a line longer than " + std::to_string(MaxLine) + " characters");
      continue;
    }
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        complain("a section name without its ]");
        knownSection = false;
        continue;
      }
      section = Trim(line.substr(1, line.size() - 2));
      knownSection = IsSection(section);
      if (!knownSection) complain("no section [" + section + "]", "; its settings are skipped");
      continue;
    }
    if (!knownSection) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      complain("not a setting (name = value)");
      continue;
    }
    std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    const Row* r = FindRow(section, name);
    if (!r) {
      complain(section.empty() ? "\"" + name + "\" outside a section"
                               : "no setting \"" + name + "\" in [" + section + "]");
      continue;
    }
    std::string why = Take(*r, value, s);
    if (!why.empty()) complain(name + " " + why + ", not \"" + value + "\"");
  }
}

std::string SettingsText(const Settings& s) {
  std::string out =
      "# type5806 settings: the game writes this file when you change something in play.\n";
  std::string section;
  for (const Row& r : Rows()) {
    if (section != r.section) {
      section = r.section;
      out += "\n[" + section + "]\n";
      if (section == "keys")
        out += "# the key that does each thing (key names as Left, Enter, F3, A-Z, 0-9)\n";
      if (section == "pad") out += "# the key each pad button gives, or none\n";
    }
    if (r.note) out += std::string("# ") + r.note + "\n";
    out += std::string(r.name) + " = " + Value(r, s) + "\n";
  }
  return out;
}

std::string SettingsPath() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) return "";
    config = home + "/.config";
  }
  return config + "/type5806/settings.ini";
}

FileRead ReadSettingsFile(const std::string& path, Settings& s,
                          std::vector<std::string>& complaints, std::string& why) {
  RemoveStaleTemps(path);
  std::string text;
  FileRead read = ReadRegularFile(path, MaxFile, text, why);
  if (read == FileRead::Read) ParseSettings(text, s, complaints);
  return read;
}

bool WriteSettingsFile(const std::string& path, const Settings& s, std::string& why) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), why))
    return false;
  return ReplaceFile(path, SettingsText(s), why);
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const Row& r : Rows()) names.push_back(std::string(r.section) + "." + r.name);
  return names;
}

std::vector<std::string> SettingsDiffer(const Settings& a, const Settings& b) {
  std::vector<std::string> names;
  for (const Row& r : Rows())
    if (Value(r, a) != Value(r, b)) names.push_back(std::string(r.section) + "." + r.name);
  return names;
}

Settings MergeSettings(Settings to, const Settings& from, const std::vector<std::string>& names) {
  for (const Row& r : Rows())
    if (std::find(names.begin(), names.end(), std::string(r.section) + "." + r.name) != names.end())
      Take(r, Value(r, from), to);
  return to;
}

namespace {
// What the saver has been handed and not yet written; `writing` while a save is on its way.
struct Saver {
  std::mutex m;
  std::condition_variable changed;
  bool started = false, pending = false, writing = false, refusalSaid = false;
  std::string path;
  Settings next;
  std::vector<std::string> names;  // every setting this copy changed
};

// The file as it is on disk now with this copy's changes over it; false, and the file left
// alone, when what is there cannot be read (the player's own, which a save must not replace).
bool Merged(const std::string& path, const Settings& ours, const std::vector<std::string>& names,
            Settings& out, std::string& why) {
  out = DefaultSettings();
  std::string text;
  FileRead read = ReadRegularFile(path, MaxFile, text, why);
  if (read == FileRead::Refused) return false;
  std::vector<std::string> complaints;
  if (read == FileRead::Read) ParseSettings(text, out, complaints);
  out = MergeSettings(out, ours, names);
  return true;
}

void SaveOnce(const std::string& path, const Settings& ours, const std::vector<std::string>& names,
              bool& refusalSaid) {
  Settings merged;
  std::string why;
  if (!Merged(path, ours, names, merged, why)) {
    if (!refusalSaid)
      std::fprintf(stderr, "type5806: %s: %s; the settings are not saved over it\n", path.c_str(),
                   why.c_str());
    refusalSaid = true;
    return;
  }
  if (!WriteSettingsFile(path, merged, why)) std::fprintf(stderr, "type5806: %s\n", why.c_str());
}

// Never destroyed: the process ends with _Exit, and a save must not meet a destroyed lock when
// a test program ends normally.
Saver& TheSaver() {
  static Saver* saver = new Saver;
  return *saver;
}

void SaverLoop() {
  Saver& v = TheSaver();
  std::unique_lock<std::mutex> lk(v.m);
  for (;;) {
    v.changed.wait(lk, [&] { return v.pending; });
    std::string path = v.path;
    Settings s = v.next;
    std::vector<std::string> names = v.names;
    bool said = v.refusalSaid;
    v.pending = false;
    v.writing = true;
    lk.unlock();
    SaveOnce(path, s, names, said);
    lk.lock();
    v.refusalSaid = said;
    v.writing = false;
    v.changed.notify_all();
  }
}

void StartLocked(Saver& v) {
  if (v.started) return;
  v.started = true;
  std::thread(SaverLoop).detach();
  // A way out past EndProcess (Xlib's handler of a fatal X error calls exit) waits as well.
  std::atexit([] { FinishSettingsSaves(); });
}
}  // namespace

void StartSettingsSaver() {
  Saver& v = TheSaver();
  std::lock_guard<std::mutex> lk(v.m);
  StartLocked(v);
}

void SaveSettingsLater(const std::string& path, const Settings& s,
                       const std::vector<std::string>& changed) {
  Saver& v = TheSaver();
  std::lock_guard<std::mutex> lk(v.m);
  StartLocked(v);
  if (v.path != path) {  // another file has a history of its own
    v.names.clear();
    v.refusalSaid = false;
  }
  v.path = path;
  v.next = s;
  for (const std::string& name : changed)
    if (std::find(v.names.begin(), v.names.end(), name) == v.names.end()) v.names.push_back(name);
  v.pending = true;
  v.changed.notify_all();
}

void SaveSettingsLater(const std::string& path, const Settings& s) {
  SaveSettingsLater(path, s, SettingNames());
}

void FinishSettingsSaves() {
  Saver& v = TheSaver();
  std::unique_lock<std::mutex> lk(v.m);
  v.changed.wait(lk, [&] { return !v.pending && !v.writing; });
}
