// The window's own keys: the volumes move in steps within 0 to 100 and are kept, mute
// switches both, Alt+Enter is taken whole (its Enter never reaches the game) while a plain
// Enter is the game's, and F12's pictures go where the player's desktop keeps pictures.
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "platform/audio/audio.h"
#include "platform/video/shell.h"
#include "support/fixture.h"

namespace {
int Changes = 0;
void Changed() { ++Changes; }

SDL_KeyboardEvent Key(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_KeyboardEvent k{};
  k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  k.state = down ? SDL_PRESSED : SDL_RELEASED;
  k.repeat = repeat ? 1 : 0;
  k.keysym.sym = key;
  k.keysym.mod = mod;
  return k;
}

bool Press(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  bool down = ShellKey(Key(key, true, mod));
  bool up = ShellKey(Key(key, false, mod));
  EXPECT_EQ(down, up) << "a key's press and release go to the same side";
  return down;
}

}  // namespace

TEST(ShellKeys, VolumesMoveInStepsWithinTheirRangeAndEachChangeIsKept) {
  MediaSetVolume({100, 100, false});
  ShellOnChange(Changed);
  Changes = 0;
  EXPECT_TRUE(Press(SDLK_MINUS));
  EXPECT_TRUE(Press(SDLK_MINUS));
  EXPECT_EQ(MediaVolumeNow(), (MediaVolume{80, 100, false}));
  EXPECT_TRUE(Press(SDLK_EQUALS));
  EXPECT_TRUE(Press(SDLK_EQUALS));
  EXPECT_TRUE(Press(SDLK_EQUALS));
  EXPECT_EQ(MediaVolumeNow().music, 100) << "no louder than 100";
  for (int i = 0; i < 12; ++i)
    ShellKey(Key(SDLK_LEFTBRACKET, true, KMOD_NONE, i > 0));  // held: repeats count
  EXPECT_EQ(MediaVolumeNow().effects, 0) << "no quieter than 0";
  EXPECT_TRUE(Press(SDLK_BACKSPACE));
  EXPECT_TRUE(MediaVolumeNow().muted);
  EXPECT_TRUE(Press(SDLK_RIGHTBRACKET)) << "a volume key also ends the mute";
  EXPECT_EQ(MediaVolumeNow(), (MediaVolume{100, 10, false}));
  EXPECT_EQ(Changes, 19);
  ShellOnChange(nullptr);
}

TEST(ShellKeys, AltEnterIsTheWindowsWholeAndEveryOtherKeyTheGames) {
  EXPECT_FALSE(Press(SDLK_RETURN)) << "Enter starts a game";
  EXPECT_FALSE(Press(SDLK_x));
  EXPECT_FALSE(Press(SDLK_F3));
  EXPECT_FALSE(Press(SDLK_F10));
  // Alt+Enter: the Enter's release is the window's too, even when Alt was let go first.
  EXPECT_TRUE(ShellKey(Key(SDLK_RETURN, true, KMOD_LALT)));
  EXPECT_TRUE(ShellKey(Key(SDLK_RETURN, false, KMOD_NONE)));
  EXPECT_FALSE(ShellKey(Key(SDLK_RETURN, false, KMOD_NONE))) << "only that one release";
  EXPECT_TRUE(ShellKey(Key(SDLK_RETURN, true, KMOD_LALT)));  // back from fullscreen
  EXPECT_TRUE(ShellKey(Key(SDLK_RETURN, false, KMOD_LALT)));
}

TEST(ShellKeys, PicturesGoToThePicturesFolderOrTheDataFolder) {
  std::string home = MakeProgramFolder();
  ScopedEnv h("HOME", home.c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  {
    ScopedEnv pictures("XDG_PICTURES_DIR", "/pics");
    EXPECT_EQ(ScreenshotFolder(), "/pics/type5806");
  }
  ScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
  EXPECT_EQ(ScreenshotFolder(), home + "/.local/share/type5806/screenshots")
      << "no pictures folder known";
  std::filesystem::create_directories(home + "/.config");
  std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(ScreenshotFolder(), home + "/Bilder/type5806") << "the desktop's own name for it";
  std::filesystem::remove_all(home);
}
