// Pads in, keys out: every source (a button, one direction of the stick) that is held
// counts towards its key, so a d-pad and a stick held the same way press it once.
#include "platform/input/pad.h"
#include <SDL.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>
#include "platform/input/input.h"

namespace {
std::array<int, SDL_CONTROLLER_BUTTON_MAX> ButtonKey;

// clang-format off
const PadBinding Defaults[] = {
  {"dpup", VK_UP},     {"dpdown", VK_DOWN},        {"dpleft", VK_LEFT},         {"dpright", VK_RIGHT},
  {"a", 'X'},          {"b", 'C'},                 {"x", 'Z'},                  {"y", VK_F3},
  {"start", VK_RETURN}, {"back", VK_ESCAPE},       {"leftshoulder", VK_SPACE},  {"rightshoulder", VK_SPACE},
  {"guide", VK_TAB},
};
// clang-format on

// The stick presses a direction past this much of its travel and lets it go below the
// smaller one, so that a stick resting near the edge does not chatter.
constexpr int PressAt = 16000, ReleaseAt = 12000;

struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
  int stickX = 0, stickY = 0;  // -1, 0, 1 as pressed
};
std::vector<Pad> Pads;
std::array<int, 256> Holders{};  // sources holding each key, over every pad
void (*Listener)(const std::string& button) = nullptr;
// Buttons whose press went to the listener: they hold no key.
std::array<bool, SDL_CONTROLLER_BUTTON_MAX> Heard{};

using Down = void (*)(int, bool);
using Up = void (*)(int);

void Hold(int vk, bool on, Down down, Up up) {
  if (vk < 0 || vk > 255) return;
  if (on && Holders[vk]++ == 0) down(vk, false);
  if (!on && Holders[vk] > 0 && --Holders[vk] == 0) up(vk);
}

Pad* Find(SDL_JoystickID id) {
  for (auto& p : Pads)
    if (p.id == id) return &p;
  return nullptr;
}

void Open(int index) {
  SDL_GameController* c = SDL_GameControllerOpen(index);
  if (!c) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (Find(id)) {
    SDL_GameControllerClose(c);
    return;
  }
  Pad p;
  p.controller = c;
  p.id = id;
  Pads.push_back(p);
}

// Everything the pad held lets go, as if each were released.
void Close(SDL_JoystickID id, Down down, Up up) {
  Pad* p = Find(id);
  if (!p) return;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (p->buttons[static_cast<size_t>(b)] && !std::exchange(Heard[static_cast<size_t>(b)], false))
      Hold(ButtonKey[static_cast<size_t>(b)], false, down, up);
  if (p->stickX) Hold(p->stickX < 0 ? VK_LEFT : VK_RIGHT, false, down, up);
  if (p->stickY) Hold(p->stickY < 0 ? VK_UP : VK_DOWN, false, down, up);
  SDL_GameControllerClose(p->controller);
  Pads.erase(Pads.begin() + (p - Pads.data()));
}

int Direction(int was, int value) {
  if (value <= -PressAt || (was < 0 && value <= -ReleaseAt)) return -1;
  if (value >= PressAt || (was > 0 && value >= ReleaseAt)) return 1;
  return 0;
}

void Stick(int& was, int value, int less, int more, Down down, Up up) {
  // While a button is listened for the stick presses nothing (a nudge would bind an arrow key),
  // but lets go of what it held.
  int now = Listener ? 0 : Direction(was, value);
  if (now == was) return;
  if (was) Hold(was < 0 ? less : more, false, down, up);
  if (now) Hold(now < 0 ? less : more, true, down, up);
  was = now;
}

// The scripted pad.
SDL_Joystick* Scripted = nullptr;
std::string ScriptPath;
std::streamoff ScriptRead = 0;

void ScriptLine(const std::string& line) {
  std::istringstream in(line);
  std::string what, name, value;
  in >> what >> name >> value;
  if (what == "button") {
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
    if (b != SDL_CONTROLLER_BUTTON_INVALID)
      SDL_JoystickSetVirtualButton(Scripted, b, value == "down");
  } else if (what == "axis") {
    SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name.c_str());
    if (a != SDL_CONTROLLER_AXIS_INVALID)
      SDL_JoystickSetVirtualAxis(Scripted, a, static_cast<Sint16>(std::atoi(value.c_str())));
  } else if (what == "unplug") {
    SDL_JoystickID id = SDL_JoystickInstanceID(Scripted);
    SDL_JoystickClose(Scripted);
    Scripted = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
}
}  // namespace

void PadSetBindings(const PadBinding* rows, int count) {
  ButtonKey.fill(-1);
  for (int i = 0; i < count; ++i) PadBind(rows[i].button, rows[i].vk);
}

void PadDefaultBindings() { PadSetBindings(Defaults, static_cast<int>(std::size(Defaults))); }

bool PadBind(const std::string& button, int vk) {
  SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(button.c_str());
  if (b == SDL_CONTROLLER_BUTTON_INVALID) return false;
  ButtonKey[static_cast<size_t>(b)] = vk;
  return true;
}

int PadDefaultKey(const std::string& button) {
  for (const auto& d : Defaults)
    if (d.button == button) return d.vk;
  return -1;
}

void PadListen(void (*heard)(const std::string& button)) { Listener = heard; }

bool PadInit() {
  static bool bound = false;
  if (!bound) PadDefaultBindings();
  bound = true;
  // The pad's events come while the window has the focus; a pad is for play in the window.
  return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void PadShutdown() {
  for (auto& p : Pads) SDL_GameControllerClose(p.controller);
  Pads.clear();
  Holders.fill(0);
  if (Scripted) SDL_JoystickClose(Scripted);
  Scripted = nullptr;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool PadEvent(const SDL_Event& e, Down down, Up up) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: Close(e.cdevice.which, down, up); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* p = Find(e.cbutton.which);
      if (!p || e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return true;
      bool on = e.type == SDL_CONTROLLERBUTTONDOWN;
      auto b = static_cast<size_t>(e.cbutton.button);
      if (p->buttons[b] == on) return true;
      p->buttons[b] = on;
      if (on && Listener && b != SDL_CONTROLLER_BUTTON_GUIDE) {
        Heard[b] = true;
        Listener(SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)));
        return true;
      }
      if (!on && Heard[b]) {
        Heard[b] = false;
        return true;
      }
      Hold(ButtonKey[b], on, down, up);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* p = Find(e.caxis.which);
      if (!p) return true;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        Stick(p->stickX, e.caxis.value, VK_LEFT, VK_RIGHT, down, up);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        Stick(p->stickY, e.caxis.value, VK_UP, VK_DOWN, down, up);
      return true;
    }
    default: return false;
  }
}

int PadKeysHeld() {
  int n = 0;
  for (int h : Holders) n += h > 0;
  return n;
}

bool PadAttachScripted(const std::string& path, std::string& error) {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "type5806 scripted pad";
  int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0 || !(Scripted = SDL_JoystickOpen(index))) {
    error = SDL_GetError();
    return false;
  }
  ScriptPath = path;
  ScriptRead = 0;
  return true;
}

void PadPollScript() {
  if (!Scripted) return;
  std::ifstream in(ScriptPath, std::ios::binary);
  if (!in) return;
  in.seekg(ScriptRead);
  std::string line;
  // Only whole lines: one still being written is read next time.
  while (std::getline(in, line) && !in.eof()) {
    ScriptRead = in.tellg();
    ScriptLine(line);
  }
}
