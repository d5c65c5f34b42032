// The pad through SDL's virtual joystick: its buttons, d-pad and stick come out as the
// keyboard's own virtual keys, each key pressed once however many sources hold it, and a
// pad pulled out lets go of everything it held.
#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "platform/input/input.h"
#include "platform/input/pad.h"

namespace {
std::vector<std::string> Heard;

void Down(int vk, bool) { Heard.push_back("down " + KeyName(vk)); }
void Up(int vk) { Heard.push_back("up " + KeyName(vk)); }

class Pad : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");  // only the virtual pad
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(PadInit()) << SDL_GetError();
    PadDefaultBindings();
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    Pump();
    Heard.clear();
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    Pump();
    PadShutdown();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  // Everything SDL has for us, through the pad's handler.
  void Pump() {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) PadEvent(e, Down, Up);
  }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    Pump();
  }
  void Axis(SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(value));
    Pump();
  }
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};
}  // namespace

TEST_F(Pad, ButtonsGiveTheGameKeysTheyStandFor) {
  // clang-format off
  const struct { SDL_GameControllerButton button; const char* key; } rows[] = {
    {SDL_CONTROLLER_BUTTON_A, "X"},      {SDL_CONTROLLER_BUTTON_B, "C"},
    {SDL_CONTROLLER_BUTTON_X, "Z"},      {SDL_CONTROLLER_BUTTON_Y, "F3"},
    {SDL_CONTROLLER_BUTTON_START, "Enter"}, {SDL_CONTROLLER_BUTTON_BACK, "Esc"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Space"}, {SDL_CONTROLLER_BUTTON_DPAD_UP, "Up"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Left"},
  };
  // clang-format on
  for (const auto& r : rows) {
    Heard.clear();
    Button(r.button, true);
    Button(r.button, false);
    EXPECT_EQ(Heard,
              (std::vector<std::string>{std::string("down ") + r.key, std::string("up ") + r.key}))
        << SDL_GameControllerGetStringForButton(r.button);
  }
}

TEST_F(Pad, StickAndDpadHeldTheSameWayPressTheKeyOnceAndTheStickDoesNotChatter) {
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -14000);  // between the two thresholds: still held
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -5000);   // let go, but the d-pad still holds Left
  EXPECT_EQ(Heard, std::vector<std::string>{"down Left"});
  Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 14000);  // not far enough to press Down
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 20000);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // straight across: Down up, then Up down
  EXPECT_EQ(Heard,
            (std::vector<std::string>{"down Left", "up Left", "down Down", "up Down", "down Up"}));
}

TEST_F(Pad, APadPulledOutLetsGoOfWhatItHeldAndRebindingMovesAButton) {
  ASSERT_TRUE(PadBind("a", VK_SPACE));
  EXPECT_FALSE(PadBind("no-such-button", VK_SPACE));
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(PadKeysHeld(), 2);
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  Pump();
  ASSERT_EQ(Heard.size(), 4u);
  std::sort(Heard.begin() + 2, Heard.end());  // SDL lets go in its own order
  EXPECT_EQ(Heard, (std::vector<std::string>{"down Space", "down Right", "up Right", "up Space"}));
  EXPECT_EQ(PadKeysHeld(), 0);
}

namespace {
std::vector<std::string> Named;
void Name(const std::string& button) { Named.push_back(button); }
}  // namespace

// The controls screen waiting for a button: a press is the button's name and no key, its release
// nothing, the stick nothing (a held one still lets go), Guide its key; listening ends, keys again.
TEST_F(Pad, AListenedButtonIsNamedAndPressesNothing) {
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);  // held into the wait
  Heard.clear();
  Named.clear();
  PadListen(Name);
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  Button(SDL_CONTROLLER_BUTTON_GUIDE, true);  // SDL holds back Guide's release a while
  PadListen(nullptr);
  Button(SDL_CONTROLLER_BUTTON_A, false);  // pressed while listened: its release is nothing too
  Button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(Named, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Heard, (std::vector<std::string>{"up Left", "down Tab", "down C"}));
  EXPECT_EQ(PadKeysHeld(), 2);  // Tab and C
}
