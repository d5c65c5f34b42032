// The asynchronous key state and the key log of the menus.
#include <gtest/gtest.h>
#include "game/keyboard.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"

TEST(KeyState, APressAndReleaseBetweenTwoPollsCountsOnce) {
  KeyPressed(VK_LEFT, false);
  KeyReleased(VK_LEFT);
  // The first poll uses up the remembered press, and the key is no longer down.
  EXPECT_EQ(KeyHeld(VK_LEFT), True);
  EXPECT_EQ(KeyHeld(VK_LEFT), False);
}

TEST(KeyState, AHeldKeyCountsInEveryPollAndEachKeyHasItsOwnPollMemory) {
  KeyPressed(VK_UP, false);
  EXPECT_EQ(KeyHeld(VK_UP), True);
  EXPECT_EQ(KeyHeld(VK_DOWN), False);
  EXPECT_EQ(KeyHeld(VK_UP), True);
  KeyReleased(VK_UP);
  EXPECT_EQ(KeyHeld(VK_UP), False);
}

TEST(KeyState, TheLowBitTogglesOncePerPressNotPerRepeat) {
  KeyPressed(VK_F3, false);
  EXPECT_EQ(GetAsyncKeyState(VK_F3) & 1, 1);
  KeyPressed(VK_F3, true);  // auto-repeat while held
  KeyPressed(VK_F3, true);
  // The read above took the bit. The two repeats must not set it again, although the key is still
  // down.
  EXPECT_EQ(GetAsyncKeyState(VK_F3) & 1, 0);
  EXPECT_NE(GetAsyncKeyState(VK_F3), 0);  // still down
  KeyReleased(VK_F3);
  EXPECT_EQ(GetAsyncKeyState(VK_F3), 0);
}

TEST(KeyLog, LogsOnlyEnterToF10AndPushesOlderEntriesDown) {
  // The log is a global that other tests write to, so it starts from zeros here.
  for (auto& k : KeyLog) k = 0;
  // clang-format off
  const struct { int16_t code; bool logged; } cases[] = {
    {8, false}, {9, false}, {122, false}, {123, false},   // Backspace, Tab, F11, F12
    {13, true}, {16, true}, {17, true}, {18, true}, {121, true},
  };
  // clang-format on
  int logged = 0;
  for (const auto& c : cases) {
    LogKey(c.code);
    if (c.logged) {
      ++logged;
      EXPECT_EQ(KeyLog[9], c.code);
    } else {
      EXPECT_NE(KeyLog[9], c.code);
    }
  }
  // The newest entry sits at index 9 and older ones move towards 0. With five logged, the first,
  // 13, is at 5, and index 4 is still 0, so the refused codes pushed nothing.
  EXPECT_EQ(KeyLog[9 - logged + 1], 13);
  EXPECT_EQ(KeyLog[9 - logged], 0);
}

TEST(KeyLog, KeyDownLogsOnlyWithKeyPreviewOnAndOutsidePlay) {
  for (auto& k : KeyLog) k = 0;
  KeyPreview = True;
  ScreenMode = 1;
  // Mode 1 is play: the key is dropped even with KeyPreview on.
  KeyDown(32, 0);
  EXPECT_EQ(KeyLog[9], 0);
  ScreenMode = 0;
  KeyDown(32, 1);  // the shift state does not matter
  EXPECT_EQ(KeyLog[9], 32);
  KeyPreview = False;
  KeyDown(13, 0);
  EXPECT_EQ(KeyLog[9], 32);
}

// Letters match in either case. A single digit names its key, so "7" is 55, while "114" is taken
// as the code itself; unknown and empty names give -1.
TEST(KeyNames, ScriptNamesMapOntoVirtualKeys) {
  // clang-format off
  const struct { const char* name; int vk; } cases[] = {
    {"Enter", 13}, {"Esc", 27}, {"Space", 32}, {"Left", 37}, {"Down", 40}, {"Num2", 98},
    {"Num8", 104}, {"F1", 112}, {"F12", 123}, {"A", 65}, {"z", 90}, {"7", 55}, {"114", 114},
    {"F13", -1}, {"Nope", -1}, {"", -1},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
}
