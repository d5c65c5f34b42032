// Shared by the game window and the dialog window: a surface onto an SDL window.
#pragma once
#include "platform/draw/draw.h"

struct SDL_Window;

SDL_Window* GameWindow();
// Copies the surface's top-left corner into the window and shows it.
void PresentSurface(SDL_Window* window, const Surface& s);
// Raises a window just shown and gives it the keyboard once the server shows it: a window
// manager that maps its frame after the window would refuse the focus before.
void FocusWhenViewable(SDL_Window* window);
// Another client destroyed the window, whose close was then sent as its close button's. SDL
// would wait for ever to see such a window hidden or destroyed: it is left alone.
bool WindowGone(SDL_Window* window);
