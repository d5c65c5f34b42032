// The settings file's values handed to the window, the sound, the keyboard and the pads, and
// the player's changes written back.
#include "app/settings.h"
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include "app/options.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/video/video.h"
#include "storage/settingsfile.h"

namespace {
Settings Loaded;
bool Active = false;  // settings were read for this run, so changes are written back

bool BoundToAnAction(const Settings& s, int vk) {
  return std::find(s.keys.begin(), s.keys.end(), vk) != s.keys.end();
}
}  // namespace

void BindKeys(const Settings& s) {
  KeyRemapClear();
  // An action bound to another key leaves its default key, unless that key is bound too.
  for (size_t i = 0; i < std::size(KeyActions); ++i)
    if (s.keys[i] != KeyActions[i].vk && !BoundToAnAction(s, KeyActions[i].vk))
      KeyRemap(KeyActions[i].vk, KeyNone);
  for (size_t i = 0; i < std::size(KeyActions); ++i)
    if (s.keys[i] != KeyActions[i].vk) KeyRemap(s.keys[i], KeyActions[i].vk);
  for (size_t i = 0; i < std::size(PadButtons); ++i) PadBind(PadButtons[i], s.pad[i]);
}

void LoadLanguageSetting() {
  std::string path = SettingsPath(), why;
  if (path.empty()) return;
  Settings s = DefaultSettings();
  std::vector<std::string> complaints;
  if (ReadSettingsFile(path, s, complaints, why) == FileRead::Read) SetLanguage(s.language);
}

void LoadSettings() {
  Loaded = DefaultSettings();
  std::string path = SettingsPath();
  std::vector<std::string> complaints;
  std::string why;
  // A file there that is not read is the player's: it is never written over.
  Active = ReadSettingsFile(path, Loaded, complaints, why) != FileRead::Refused;
  if (!Active)
    std::fprintf(stderr, "type5806: %s: %s; no settings read, and none saved over it\n",
                 path.c_str(), why.c_str());
  for (const auto& c : complaints)
    std::fprintf(stderr, "type5806: %s:%s\n", path.c_str(), c.c_str());
  WindowLook look{Loaded.scale, Loaded.fullscreen, Loaded.fit ? ScaleMode::Fit : ScaleMode::Whole};
  if (Opts.scale > 0) look.scale = Opts.scale;
  if (Opts.fit) look.mode = ScaleMode::Fit;
  if (Opts.fullscreen) look.fullscreen = true;
  WindowConfigure(look);
  Opts.pauseOnFocusLoss = Loaded.pauseOnFocusLoss;
  MediaSetVolume({Loaded.music, Loaded.effects, Loaded.muted});
  MediaSetBufferFrames(Loaded.buffer);  // the device opens after this, once
  BindKeys(Loaded);
  SetLanguage(Loaded.language);
  StartSettingsSaver();
  ShellOnChange(SaveSettings);
}

int KeptGamesSetting() { return Loaded.keep; }

Settings SettingsNow() {
  Settings now = Loaded;
  now.fullscreen = WindowLookNow().fullscreen;
  const MediaVolume& v = MediaVolumeNow();
  now.music = v.music;
  now.effects = v.effects;
  now.muted = v.muted;
  now.language = LanguageSetting();
  return now;
}

namespace {
void Store(const Settings& now) {
  // Only what changed goes back, so that another copy's changes to the file are kept.
  std::vector<std::string> changed = SettingsDiffer(Loaded, now);
  if (changed.empty()) return;
  Loaded = now;
  if (!Active) return;
  // Off the window's thread: a save's flushes may take longer than a tick.
  if (std::string path = SettingsPath(); !path.empty()) SaveSettingsLater(path, Loaded, changed);
}
}  // namespace

void SaveSettings() { Store(SettingsNow()); }

void ChangeSettings(const Settings& s) {
  Settings was = SettingsNow();
  // Only what changed: the command line's --scale or --fit stay until the player changes them.
  if (s.scale != was.scale || s.fit != was.fit || s.fullscreen != was.fullscreen) {
    WindowLook look = WindowLookNow();
    if (s.scale != was.scale) look.scale = s.scale;
    if (s.fit != was.fit) look.mode = s.fit ? ScaleMode::Fit : ScaleMode::Whole;
    look.fullscreen = s.fullscreen;
    WindowChangeLook(look);
  }
  Opts.pauseOnFocusLoss = s.pauseOnFocusLoss;
  MediaSetVolume({s.music, s.effects, s.muted});
  if (s.keys != was.keys || s.pad != was.pad) BindKeys(s);
  if (s.language != was.language) SetLanguage(s.language);
  Store(s);
}
