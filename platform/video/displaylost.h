// The X server gone from under the program.
#pragma once

// From now on a lost connection to the X server calls lost, which must not return and must
// not touch the window, instead of Xlib's default: an exit() that runs the destructors of
// globals under the threads still playing.
void OnDisplayLost(void (*lost)());
