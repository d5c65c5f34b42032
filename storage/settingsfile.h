// The player's settings file, $XDG_CONFIG_HOME/type5806/settings.ini (or
// ~/.config/type5806/): how the window looks, the pause on focus loss, the volumes and the
// keys of the keyboard and the pad. The format is documented in storage/settingsfile.cpp;
// app/settings.h hands what it holds to the window run (the headless run and the replays never
// read it).
#pragma once
#include <array>
#include <string>
#include <vector>
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/sys/sys.h"
#include "storage/replays.h"

// What a player may rebind: the keys the game reads, by what they do.
struct KeyAction {
  const char* name;  // the setting's name in [keys]
  int vk;            // the game's key
};
// clang-format off
inline constexpr KeyAction KeyActions[] = {
  {"left", VK_LEFT},    {"right", VK_RIGHT},   {"up", VK_UP},        {"down", VK_DOWN},
  {"charge", 'X'},      {"beam", 'C'},         {"dash", 'Z'},        {"pause", VK_F3},
  {"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"space", VK_SPACE},  {"start", VK_F2},
  {"speed", VK_F5},     {"scores", VK_F8},
};
// clang-format on
// The pad's buttons a setting of [pad] may name, as SDL's mappings spell them.
// clang-format off
inline constexpr const char* PadButtons[] = {
  "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
  "rightshoulder", "dpup", "dpdown", "dpleft", "dpright",
};
// clang-format on

struct Settings {
  int scale = 1;
  bool fit = false;
  bool fullscreen = false;
  bool pauseOnFocusLoss = true;
  int music = 100, effects = 100;
  bool muted = false;
  int buffer = MediaDefaultFrames;                // the audio device's frames a turn
  int keep = KeptGamesDefault;                    // games kept as replays
  std::string language = "auto";                  // one of LanguageWords
  std::array<int, std::size(KeyActions)> keys{};  // the key pressed for each action
  std::array<int, std::size(PadButtons)> pad{};   // the game key of each button, -1 for none
};

Settings DefaultSettings();
// Reads the text over s: every good line is taken; each bad or unknown one is skipped and
// named, with its line number, in complaints ("LINE: why").
void ParseSettings(const std::string& text, Settings& s, std::vector<std::string>& complaints);
// The whole file for s, every setting with a word on its values.
std::string SettingsText(const Settings& s);

// The file's path, or "" with no home to put it in.
std::string SettingsPath();
// Reads the file at path over s as ParseSettings does. A missing file leaves s; so does
// anything but a regular file of a settings file's size (a pipe, a device, a folder, one the
// player may not read), which is never waited on, is named in why and answers Refused: such a
// file is the player's and is never written over.
// Removes first what saves of processes now gone left beside it.
FileRead ReadSettingsFile(const std::string& path, Settings& s,
                          std::vector<std::string>& complaints, std::string& why);
// Writes s to the file whole, making its folder, through ReplaceFile (platform/sys/sys.h): a
// crash leaves the old file or the new, and nothing by any other name is written to or waited
// on. False with why when it cannot.
bool WriteSettingsFile(const std::string& path, const Settings& s, std::string& why);

// The settings by name ("section.name"), for writing back only what one copy changed.
std::vector<std::string> SettingNames();
// The names of the settings whose values differ between a and b.
std::vector<std::string> SettingsDiffer(const Settings& a, const Settings& b);
// to, with the named settings taken from from.
Settings MergeSettings(Settings to, const Settings& from, const std::vector<std::string>& names);

// Saves in the background, so that a change in play never waits for the disk: a thread of its
// own writes the latest settings handed to it, and says why on standard error ("type5806: WHY")
// when a save fails. A save writes back only the settings named as changed, over the file as it
// is on disk at that moment, so that another copy's changes since are kept; a file there that
// cannot be read is left as it is, said once. A burst of changes while a save is on its way is
// written once, as the last of them. A thread inherits its maker's priority, so it is started
// before the window's thread asks for a higher one.
void StartSettingsSaver();
// Hands s over to be saved at path and returns at once (starting the saver if need be); the
// changed names add to those handed over before. Without names, every setting is s's.
void SaveSettingsLater(const std::string& path, const Settings& s,
                       const std::vector<std::string>& changed);
void SaveSettingsLater(const std::string& path, const Settings& s);
// Returns when everything handed over has been written or has failed: the way out calls it,
// so that the last change is on disk before the process ends; an exit() waits for it too.
void FinishSettingsSaves();
