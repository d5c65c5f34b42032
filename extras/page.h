// The menu's screens (replays, practice, options, controls): each one a page shown on the menu's
// layer in its place, given the keys, the pad and the mouse while it is up. The rules stand still
// under a page as under the menu.
#pragma once
#include "platform/draw/draw.h"
#include "platform/loop/loop.h"

struct MenuPage {
  void (*draw)(Surface& layer);      // the whole page, from BeginPanel on
  bool (*key)(int vk, bool repeat);  // a key pressed; false when the page leaves it to the menu
  void (*pointer)(int x, int y, int button) = nullptr;  // the picture's pixel; button 0 a move
  void (*left)() = nullptr;                             // the page was left, by any way
  // A page that takes every event of the window while it is up, Tab and the timers' firings
  // too, and draws nothing on the layer (watching a game in the picture's place).
  const EventHandlers* events = nullptr;
  void (*idle)() = nullptr;  // after each pass of the window loop's events, while it is up
};

// A menu row's way to a page; the page's own way back is BackToMenu. Esc, the pad's B and the
// mouse's right button go back when the page does not take them. The pad's A comes as X and its
// B as C, its stick and cross as the arrows.
void ShowPage(const MenuPage& page);
void BackToMenu();
// The page or the menu closed and the game going on where it stood.
void CloseMenu();
// The page drawn again after a change of its own.
void RedrawPage();
// The menu opened on a page from the start (a command line's screen): leaving the page closes it.
void OpenMenuOnPage(const MenuPage& page);
// The game's handlers behind the menu, for a page that acts for the player (the window's close).
const EventHandlers& HandlersBehindMenu();

// The pages' ways in, which the menu's rows call; each is defined with its page, which makes the
// menu and its pages one unit rather than a circle of includes.
void ShowReplays();       // extras/replays.cpp
void ShowPracticePage();  // extras/practice.cpp: the points, the choices and Start
void ShowOptions();       // extras/options.cpp
void ShowControls();      // extras/controls.cpp
