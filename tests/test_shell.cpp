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
#include "platform/draw/draw.h"
#include "platform/video/shell.h"
#include "platform/video/video.h"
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

// F12's picture goes into a new file: a name taken by a file or a planted link (dangling or
// not) is passed over for the next, and nothing is written where a link points. A picture that
// cannot be written names its file and the system's reason, and leaves nothing behind.
TEST(ShellKeys, PicturesGoToANewFileNeverThroughALink) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("t5shots-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Surface picture;
  SurfaceResize(picture, 4, 3);
  auto save = [&](const std::string& path, std::string& why) {
    return SavePng(picture, path, why);
  };
  const std::string stem = (dir / "type5806_2027-01-03_21-40-12").string();
  fs::create_symlink(dir / "elsewhere.png", stem + ".png");  // dangling: libpng made its target
  Spit(stem + "-2.png", "the player's own\n");
  fs::create_symlink(stem + "-2.png", stem + "-3.png");
  std::string why;
  EXPECT_EQ(SaveByFreeName(stem, save, why), stem + "-4.png") << why;
  EXPECT_FALSE(fs::exists(dir / "elsewhere.png")) << "written through the dangling link";
  EXPECT_EQ(Slurp(stem + "-2.png"), "the player's own\n");
  EXPECT_EQ(Slurp(stem + "-4.png").substr(1, 3), "PNG");

  const std::string gone = (dir / "gone" / "shot").string();
  EXPECT_EQ(SaveByFreeName(gone, save, why), "");
  EXPECT_NE(why.find(gone + ".png: No such file or directory"), std::string::npos) << why;
  fs::remove_all(dir);
}
