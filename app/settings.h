// The player's settings (storage/settingsfile.h) as the window run takes them.
#pragma once

// Reads the settings file (a missing one is the defaults), says what it skipped on standard
// error, lets the command line's choices override it and hands it all to the window, the sound,
// the keyboard and the pads; changes the player makes later are written back.
void LoadSettings();
struct Settings;
// How many games the window run keeps as replays ([replays] keep; 0 keeps none).
int KeptGamesSetting();
// The keys and pad buttons as s binds them: a key bound to an action does it, and the action's
// default key then does nothing, unless it is bound to an action too.
void BindKeys(const Settings& s);
// Hands the settings as they are now (fullscreen, volumes) to be written back to the file in
// the background; the way out waits for the write.
void SaveSettings();
