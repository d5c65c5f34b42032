// The controls screen's rules on the bindings: a key or a pad button taken from another action
// is swapped, restoring the defaults restores only the bindings, and a binding changed in play
// takes the action from its default key at once, as the settings file's bindings do.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "app/settings.h"
#include "extras/controls.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "storage/settingsfile.h"

namespace {
size_t Action(const std::string& name) {
  for (size_t i = 0; i < std::size(KeyActions); ++i)
    if (name == KeyActions[i].name) return i;
  ADD_FAILURE() << "no action " << name;
  return 0;
}

size_t Button(const std::string& name) {
  for (size_t i = 0; i < std::size(PadButtons); ++i)
    if (name == PadButtons[i]) return i;
  ADD_FAILURE() << "no button " << name;
  return 0;
}

using Binds = std::vector<std::pair<const char*, int>>;  // an action or a button, and its key
}  // namespace

TEST(ControlsRules, AKeyBoundElsewhereIsSwapped) {
  // clang-format off
  const struct { Binds first; const char* action; int key; Binds want; const char* why; } cases[] = {
    {{},              "pause",  'P',    {{"pause", 'P'}, {"charge", 'X'}},        "a free key"},
    {{},              "pause",  'X',    {{"pause", 'X'}, {"charge", VK_F3}},      "charge's key: charge takes F3"},
    {{},              "pause",  VK_F3,  {{"pause", VK_F3}, {"charge", 'X'}},      "its own key again"},
    {{{"pause", 'P'}}, "charge", 'P',   {{"charge", 'P'}, {"pause", 'X'}},        "the key pause took, given back"},
    {{{"pause", 'P'}}, "speed",  VK_F3, {{"speed", VK_F3}, {"pause", 'P'}},       "pause's old key, held by nobody"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Settings s = DefaultSettings();
    for (auto [name, vk] : c.first) BindActionKey(s, Action(name), vk);
    BindActionKey(s, Action(c.action), c.key);
    for (auto [name, vk] : c.want) EXPECT_EQ(s.keys[Action(name)], vk) << name;
    // Still one key an action: no two actions share a key after a swap.
    for (size_t i = 0; i < s.keys.size(); ++i)
      for (size_t j = i + 1; j < s.keys.size(); ++j)
        EXPECT_NE(s.keys[i], s.keys[j]) << KeyActions[i].name << " and " << KeyActions[j].name;
  }
}

TEST(ControlsRules, APadButtonTakesTheActionsKeyAndTheButtonsThatGaveItSwap) {
  // clang-format off
  const struct { const char* button; const char* action; Binds want; const char* why; } cases[] = {
    {"a",            "pause",  {{"a", VK_F3}, {"y", 'X'}},                          "Y gave pause: it takes A's charge"},
    {"y",            "pause",  {{"y", VK_F3}, {"a", 'X'}},                          "the button already gives it"},
    {"a",            "space",  {{"a", VK_SPACE}, {"leftshoulder", 'X'}, {"rightshoulder", 'X'}}, "both shoulders gave Space"},
    {"leftstick",    "scores", {{"leftstick", VK_F8}},                              "a button with no key, an action with no button"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Settings s = DefaultSettings();
    BindPadButton(s, Button(c.button), Action(c.action));
    for (auto [name, vk] : c.want) EXPECT_EQ(s.pad[Button(name)], vk) << name;
  }
}

TEST(ControlsRules, RestoringTheDefaultsTouchesOnlyTheBindings) {
  Settings s = DefaultSettings();
  s.music = 30;
  s.scale = 3;
  BindActionKey(s, Action("pause"), 'P');
  BindActionKey(s, Action("charge"), 'C');
  BindPadButton(s, Button("a"), Action("pause"));
  RestoreDefaultBindings(s);
  Settings d = DefaultSettings();
  EXPECT_EQ(s.keys, d.keys);
  EXPECT_EQ(s.pad, d.pad);
  EXPECT_EQ(s.music, 30);
  EXPECT_EQ(s.scale, 3);
}

// In play the screen's change is handed on at once: pause on P leaves F3 doing nothing, and a
// change of the bindings leaves the window's look (a command line's --scale) as it is.
TEST(ControlsRules, ABindingChangedInPlayTakesTheActionFromItsDefaultKeyAtOnce) {
  WindowLook look = WindowLookNow();
  ChangeSettings(DefaultSettings());
  WindowConfigure({3, false, ScaleMode::Whole});
  Settings s = SettingsNow();
  BindActionKey(s, Action("pause"), 'P');
  ChangeSettings(s);
  EXPECT_EQ(KeyRemapped('P'), VK_F3);
  EXPECT_EQ(KeyRemapped(VK_F3), KeyNone);
  EXPECT_EQ(SettingsNow().keys[Action("pause")], 'P');
  EXPECT_EQ(WindowLookNow().scale, 3);
  s = SettingsNow();
  RestoreDefaultBindings(s);
  ChangeSettings(s);
  EXPECT_EQ(KeyRemapped('P'), 'P');
  EXPECT_EQ(KeyRemapped(VK_F3), VK_F3);
  WindowConfigure(look);
  KeyRemapClear();
}
