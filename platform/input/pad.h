// Gamepads through SDL's game controller layer, plugged in and out at any time. A pad's
// buttons, d-pad and left stick come out as the virtual keys the keyboard gives, through
// the same key-down and key-up handlers, so the rules and a record cannot tell them apart.
#pragma once
#include <string>

union SDL_Event;

// Button names as SDL's mappings spell them: a, b, x, y, back, start, leftshoulder,
// rightshoulder, dpup, dpdown, dpleft, dpright, ...
struct PadBinding {
  std::string button;
  int vk;
};
// Default: d-pad and stick steer as the arrow keys; A charges (X), B fires the beam (C),
// X dashes (Z), Y pauses (F3), Start is Enter, Back is Esc, the shoulders are Space.
void PadSetBindings(const PadBinding* rows, int count);
void PadDefaultBindings();
// False (and the binding unchanged) for a button SDL does not know.
bool PadBind(const std::string& button, int vk);
// The key a button gives by default, or -1.
int PadDefaultKey(const std::string& button);

bool PadInit();
void PadShutdown();
// Handles a controller event: true when it was one.
bool PadEvent(const SDL_Event& e, void (*keyDown)(int vk, bool repeat), void (*keyUp)(int vk));
// Keys held by pads now (a pad pulled out releases its keys).
int PadKeysHeld();

// A pad made of nothing, for tests: attached through SDL's virtual joystick and driven by
// lines appended to a file ("button a down", "axis leftx -32767"), read when PadPollScript runs.
bool PadAttachScripted(const std::string& path, std::string& error);
void PadPollScript();
