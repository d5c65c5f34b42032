// The game window: fixed 384 x 250 client area, centred, not resizable. In the headless
// run the same calls keep their state in memory and nothing is shown.
#pragma once
#include <string>
#include "platform/surface.h"
#include "platform/usage.h"

constexpr int ClientWidth = 384;
constexpr int ClientHeight = 250;

bool WindowCreate(std::string& error);  // created hidden
void WindowShow();
void WindowDestroy();
void WindowSetCaption(const std::string& caption);
const std::string& WindowCaption();
bool WindowMinimized();
void WindowSetMinimized(bool minimized);  // backends report the window's state here
// The window's picture was lost (uncovered, restored): the next present draws it again.
void WindowExposed();
// Shows the client area's view of the display surface (from its left/top), if it changed,
// when the window loop next waits for something (WindowFlush).
void WindowPresent(const Surface& display);
void WindowFlush();
// The 384 x 250 client area as the window would show it.
void ComposeClient(const Surface& display, Surface& client);
// The same into width x height pixels of 0x00RRGGBB, pitch pixels apart: the client area's
// view of the display (from its left/top), its background colour around it.
void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height);
// Pictures shown in the window so far, and the moment the first one was: NowNs (-1 before
// it) and the CPU used by then.
uint64_t WindowPresents();
struct FirstPicture {
  int64_t ns = -1;
  CpuUsage use;
};
const FirstPicture& WindowFirstPicture();
