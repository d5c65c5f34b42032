// Gamepads through SDL's game controller layer, plugged in and out at any time. A pad's
// buttons, d-pad and left stick come out as the virtual keys the keyboard gives, through
// the same key-down and key-up handlers, so the rules and a record cannot tell them apart.
#pragma once
#include <string>

union SDL_Event;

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
