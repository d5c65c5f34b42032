// Shared by the game window and the dialog window: a surface onto an SDL window.
#pragma once
#include "platform/draw/draw.h"

struct SDL_Window;

SDL_Window* GameWindow();
// Copies the surface's top-left corner into the window and shows it.
void PresentSurface(SDL_Window* window, const Surface& s);
