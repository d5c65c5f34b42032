// Per-key down and pressed-since-poll flags, and the key names of the script.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include "platform/input/input.h"

namespace {
// The two flags are separate so that a tap pressed and released between two polls is still
// reported once.
struct KeyFlags {
  bool down = false;
  bool pressedSincePoll = false;
};
std::array<KeyFlags, 256> Keys;

struct NamedKey {
  const char* name;
  int vk;
};
constexpr NamedKey Names[] = {
    {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE},   {"Space", VK_SPACE},    {"Left", VK_LEFT},
    {"Up", VK_UP},        {"Right", VK_RIGHT},  {"Down", VK_DOWN},      {"Num2", VK_NUMPAD2},
    {"Num4", VK_NUMPAD4}, {"Num6", VK_NUMPAD6}, {"Num8", VK_NUMPAD8},   {"Shift", VK_SHIFT},
    {"Ctrl", VK_CONTROL}, {"Alt", VK_MENU},     {"Backspace", VK_BACK}, {"Tab", VK_TAB},
};

// Starts as the identity, so keys pass through unchanged before any settings are applied.
std::array<int16_t, 256> Remap = [] {
  std::array<int16_t, 256> r{};
  for (int i = 0; i < 256; ++i) r[static_cast<size_t>(i)] = static_cast<int16_t>(i);
  return r;
}();
}  // namespace

void KeyRemapClear() {
  for (int i = 0; i < 256; ++i) Remap[static_cast<size_t>(i)] = static_cast<int16_t>(i);
}

void KeyRemap(int from, int to) {
  if (from >= 0 && from < 256 && to >= KeyNone && to < 256)
    Remap[static_cast<size_t>(from)] = static_cast<int16_t>(to);
}

// One lookup, not a chain: with A mapped to B and B to C, A gives B. Codes outside the table come
// back as they are.
int KeyRemapped(int vk) { return vk >= 0 && vk < 256 ? Remap[static_cast<size_t>(vk)] : vk; }

void KeyPressed(int vk, bool repeat) {
  if (vk < 0 || vk > 255) return;
  Keys[vk].down = true;
  if (!repeat) Keys[vk].pressedSincePoll = true;
}

void KeyReleased(int vk) {
  if (vk < 0 || vk > 255) return;
  Keys[vk].down = false;
}

// pressedSincePoll is left alone, so a press made before the focus went still shows at the next
// poll.
void ReleaseAllKeys() {
  for (auto& k : Keys) k.down = false;
}

// Polling consumes the press: a key newly held gives 0x8001, then 0x8000 while it stays down. As
// int16_t, a held key's state is negative.
int16_t GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  KeyFlags& k = Keys[vk];
  int state = (k.down ? 0x8000 : 0) | (k.pressedSincePoll ? 1 : 0);
  k.pressedSincePoll = false;
  return static_cast<int16_t>(state);
}

bool KeyIsDown(int vk) { return vk >= 0 && vk <= 255 && Keys[vk].down; }

int VirtualKeyFromName(const std::string& name) {
  for (const auto& n : Names)
    if (name == n.name) return n.vk;
  // A single character is a key, not a code, so this comes before the number test: "5" gives 53,
  // and "x" gives 88 like "X".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = std::atoi(name.c_str() + 1);
    // Rebuilding the name refuses spellings that atoi lets through, such as "F01" or "F1x".
    if (n >= 1 && n <= 12 && name == "F" + std::to_string(n)) return VK_F1 + n - 1;
  }
  if (!name.empty() && name.size() <= 3 &&
      name.find_first_not_of("0123456789") == std::string::npos) {
    int v = std::atoi(name.c_str());
    if (v >= 0 && v <= 255) return v;
  }
  return -1;
}

std::string KeyName(int vk) {
  for (const auto& n : Names)
    if (vk == n.vk) return n.name;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
  if (vk >= VK_F1 && vk <= VK_F12) return "F" + std::to_string(vk - VK_F1 + 1);
  return std::to_string(vk);
}

// Code 5 is named "5", which reads back as 53, so it is written "005"; three digits skip the
// single-character rule and read back as 5. Code 200 already survives the trip and stays "200".
std::string KeyText(int vk) {
  std::string name = KeyName(vk);
  if (VirtualKeyFromName(name) == vk) return name;
  char b[8];
  std::snprintf(b, sizeof b, "%03d", vk);
  return b;
}
