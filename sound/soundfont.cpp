// The sound font the music is played with: the user's list, the fonts Debian installs, then
// FluidSynth's own default.
#include <algorithm>
#include <cstdlib>
#include "platform/sys/sys.h"
#include "sound/engine/music.h"
#include "sound/media.h"

namespace {
constexpr const char* SoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
}  // namespace

std::string ChooseSoundFont(const char* fromEnvironment, std::string (*fluidDefault)(),
                            bool (*exists)(const std::string& path)) {
  if (fromEnvironment && *fromEnvironment) {
    std::string list = fromEnvironment;
    for (size_t at = 0; at <= list.size();) {
      size_t end = std::min(list.find_first_of(":;", at), list.size());
      std::string f = list.substr(at, end - at);
      if (!f.empty() && exists(f)) return f;
      at = end + 1;
    }
  }
  for (const char* f : SoundFonts)
    if (exists(f)) return f;
  // Last, so that another system's own font setting still gives music.
  std::string last = fluidDefault();
  return !last.empty() && exists(last) ? last : "";
}

std::string FindSoundFont() {
  return ChooseSoundFont(std::getenv("SDL_SOUNDFONTS"), MusicDefaultSoundFont, FileExists);
}
