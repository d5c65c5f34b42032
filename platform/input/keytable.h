// SDL's key events as the game's virtual keys.
#pragma once

// The virtual-key code of an SDL key event (scancode and keycode packed by the caller), or -1.
int VirtualKeyFromSdl(int scancode, int keycode);
