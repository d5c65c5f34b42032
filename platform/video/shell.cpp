// The window's own keys: handled where the keyboard's events come in, before the game's key
// mapping, so that neither the rules nor a record ever sees them.
#include "platform/video/shell.h"
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include "platform/audio/audio.h"
#include "platform/video/window.h"

namespace fs = std::filesystem;

namespace {
// The Enter of an Alt+Enter: its release is the shell's too.
bool SwallowEnterUp = false;

constexpr int VolumeStep = 10;

// An unset variable and an empty one both give "", so callers test only for empty. The null test
// must come first, as a string cannot be built from a null pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : "";
}

void Kept() { WindowKept(); }

std::string Percent(const char* what, int v) {
  return std::string(what) + " " + std::to_string(v) + "%";
}

// Callers pass one non-zero step and one 0; a non-zero music step decides which volume the note
// names. Changing either volume also ends a mute.
void ChangeVolume(int music, int effects) {
  MediaVolume v = MediaVolumeNow();
  v.music += music;
  v.effects += effects;
  v.muted = false;
  MediaSetVolume(v);
  // Read back after the set, so that the note shows the volume now in force rather than the sum
  // asked for.
  const MediaVolume& now = MediaVolumeNow();
  WindowNote(music ? Percent("music", now.music) : Percent("effects", now.effects));
  Kept();
}

void ToggleFullscreen() {
  WindowToggleFullscreen();
  Kept();
}

void ToggleMute() {
  MediaVolume v = MediaVolumeNow();
  v.muted = !v.muted;
  MediaSetVolume(v);
  WindowNote(v.muted ? "sound off" : "sound on");
  Kept();
}

void Screenshot() {
  std::string error, file = TakeScreenshot(error);
  if (file.empty()) {
    std::fprintf(stderr, "type5806: no screenshot: %s\n", error.c_str());
    WindowNote("no screenshot");
    return;
  }
  WindowNote("saved " + fs::path(file).filename().string());
}

// $HOME/Pictures from a line XDG_PICTURES_DIR="$HOME/Pictures" of user-dirs.dirs.
std::string PicturesFromUserDirs(const std::string& config, const std::string& home) {
  // A file that cannot be opened needs no test of its own: the first getline fails and the result
  // is "".
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    // The key ends in the opening quote, so the length test keeps a line that stops there from
    // having that same quote taken as its closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    // With home /home/u, "$HOME/Pictures" loses its first five characters and becomes
    // /home/u/Pictures.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // Only an absolute path is accepted; after any other value the search goes on with the next
    // line.
    if (!v.empty() && v[0] == '/') return v;
  }
  return "";
}
}  // namespace

bool ShellKey(const SDL_KeyboardEvent& k) {
  SDL_Keycode key = k.keysym.sym;
  bool down = k.type == SDL_KEYDOWN;
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    // Tested without looking at Alt, which the player may let go before Enter. The flag is cleared
    // here, so the next plain Enter reaches the game whole.
    if (!down && SwallowEnterUp) {
      SwallowEnterUp = false;
      return true;
    }
    if (!down || !(k.keysym.mod & KMOD_ALT)) return false;
    SwallowEnterUp = true;
    // Repeats of a held Enter are swallowed as well, but only the first press toggles, or the
    // window would flip back and forth.
    if (!k.repeat) ToggleFullscreen();
    return true;
  }
  // Each case returns true for the release too, so the game never gets half a keystroke. The
  // volume steps accept repeats, so holding a key keeps changing the volume; the toggles and the
  // screenshot act once per press.
  switch (key) {
    // clang-format off
    case SDLK_F11: if (down && !k.repeat) ToggleFullscreen(); return true;
    case SDLK_F12: if (down && !k.repeat) Screenshot(); return true;
    case SDLK_MINUS: if (down) ChangeVolume(-VolumeStep, 0); return true;
    case SDLK_EQUALS: if (down) ChangeVolume(VolumeStep, 0); return true;
    case SDLK_LEFTBRACKET: if (down) ChangeVolume(0, -VolumeStep); return true;
    case SDLK_RIGHTBRACKET: if (down) ChangeVolume(0, VolumeStep); return true;
    case SDLK_BACKSPACE:
    case SDLK_AUDIOMUTE: if (down && !k.repeat) ToggleMute(); return true;
    // clang-format on
    default: return false;
  }
}

std::string ScreenshotFolder() {
  std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string pictures = Env("XDG_PICTURES_DIR");
  // The file is read only when the environment names no pictures folder.
  if (pictures.empty() && !config.empty()) pictures = PicturesFromUserDirs(config, home);
  if (!pictures.empty()) return pictures + "/type5806";
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty() && !home.empty()) data = home + "/.local/share";
  return data.empty() ? "" : data + "/type5806/screenshots";
}

std::string TakeScreenshot(std::string& error) {
  std::string folder = ScreenshotFolder();
  if (folder.empty()) {
    error = "no home folder";
    return "";
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code is tested, not the return value, which is false also when the folder already
  // exists.
  if (ec) {
    error = "cannot make " + folder + ": " + ec.message();
    return "";
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp is 19 characters and a terminator, well within the buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return SaveByFreeName(folder + "/type5806_" + stamp, WindowSavePicture, error);
}

std::string SaveByFreeName(const std::string& stem,
                           const std::function<Saved(const std::string&, std::string&)>& save,
                           std::string& error) {
  // Two in the same second get a number after the time; so does a name something else took.
  for (int n = 1; n <= 100; ++n) {
    // The first try has no number, so the names run stem.png, stem-2.png and so on to
    // stem-100.png.
    std::string path = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    Saved saved = save(path, error);
    if (saved == Saved::Written) return path;
    // A failure ends the search at once and leaves the reason save gave; any result other than
    // Written or Failed moves on to the next number.
    if (saved == Saved::Failed) return "";
  }
  error = "no free name for " + stem + ".png";
  return "";
}
