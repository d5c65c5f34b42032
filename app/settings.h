// The player's settings (storage/settingsfile.h) as the window run takes them.
#pragma once
#include "storage/settingsfile.h"

// Reads the settings file (a missing one is the defaults), says what it skipped on standard
// error, lets the command line's choices override it and hands it all to the window, the sound,
// the keyboard and the pads; changes the player makes later are written back.
void LoadSettings();
// Takes the language from the settings file alone, quietly, for the boxes that may open before
// LoadSettings (a second copy, an unreadable score file).
void LoadLanguageSetting();
// How many games the window run keeps as replays ([replays] keep; 0 keeps none).
int KeptGamesSetting();
// The keys and pad buttons as s binds them: a key bound to an action does it, and the action's
// default key then does nothing, unless it is bound to an action too.
void BindKeys(const Settings& s);
// Hands the settings as they are now (fullscreen, volumes) to be written back to the file in
// the background; the way out waits for the write.
void SaveSettings();
// The settings as the file would hold them now: the file's, with the player's changes since
// (the window's own keys, the menu's screens).
Settings SettingsNow();
// The menu's screens' change: what differs from SettingsNow is handed on at once (the window's
// look, the pause on focus loss, the volumes, the keys and pad buttons) and written back as
// SaveSettings writes. The sound buffer and the games kept are read at start-up only: they are
// written back and count from the next run.
void ChangeSettings(const Settings& s);
