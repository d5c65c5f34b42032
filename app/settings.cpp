// The settings file's values handed to the window, the sound, the keyboard and the pads, and
// the player's changes written back.
#include "app/settings.h"
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include "app/startup.h"
#include "platform/audio/media.h"
#include "platform/input/keys.h"
#include "platform/input/pad.h"
#include "platform/video/shell.h"
#include "platform/video/window.h"
#include "storage/settingsfile.h"

namespace {
Settings Loaded;
bool Active = false;  // settings were read for this run, so changes are written back

// Keys and buttons as the settings bind them.
void Bind(const Settings& s) {
  KeyRemapClear();
  for (size_t i = 0; i < std::size(KeyActions); ++i)
    if (s.keys[i] != KeyActions[i].vk) KeyRemap(s.keys[i], KeyActions[i].vk);
  for (size_t i = 0; i < std::size(PadButtons); ++i) PadBind(PadButtons[i], s.pad[i]);
}
}  // namespace

void LoadSettings() {
  Loaded = DefaultSettings();
  Active = true;
  std::string path = SettingsPath();
  std::vector<std::string> complaints;
  std::string why;
  ReadSettingsFile(path, Loaded, complaints, why);
  if (!why.empty())
    std::fprintf(stderr, "type5806: %s: %s; no settings read\n", path.c_str(), why.c_str());
  for (const auto& c : complaints)
    std::fprintf(stderr, "type5806: %s:%s; skipped\n", path.c_str(), c.c_str());
  WindowLook look{Loaded.scale, Loaded.fullscreen, Loaded.fit ? ScaleMode::Fit : ScaleMode::Whole};
  if (Opts.scale > 0) look.scale = Opts.scale;
  if (Opts.fit) look.mode = ScaleMode::Fit;
  if (Opts.fullscreen) look.fullscreen = true;
  WindowConfigure(look);
  Opts.pauseOnFocusLoss = Loaded.pauseOnFocusLoss;
  MediaSetVolume({Loaded.music, Loaded.effects, Loaded.muted});
  MediaSetBufferFrames(Loaded.buffer);  // the device opens after this, once
  Bind(Loaded);
  StartSettingsSaver();
  ShellOnChange(SaveSettings);
}

void SaveSettings() {
  if (!Active) return;
  Loaded.fullscreen = WindowLookNow().fullscreen;
  const MediaVolume& v = MediaVolumeNow();
  Loaded.music = v.music;
  Loaded.effects = v.effects;
  Loaded.muted = v.muted;
  // Off the window's thread: a save's flushes may take longer than a tick.
  if (std::string path = SettingsPath(); !path.empty()) SaveSettingsLater(path, Loaded);
}
