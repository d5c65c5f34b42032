// The game window: a 384 x 250 picture, centred, in a window the player may resize or make
// fullscreen; the picture is scaled by whole factors (or to fit) with black margins. In the
// headless run the same calls keep their state in memory and nothing is shown.
#pragma once
#include <string>
#include "platform/draw/image.h"
#include "platform/draw/surface.h"
#include "platform/measure/measure.h"

constexpr int ClientWidth = 384;
constexpr int ClientHeight = 250;

enum class ScaleMode { Whole, Fit };
struct WindowLook {
  int scale = 1;            // the window's first size, in multiples of 384 x 250
  bool fullscreen = false;  // desktop fullscreen
  ScaleMode mode = ScaleMode::Whole;
};
// Before WindowCreate; later changes come through the toggle below.
void WindowConfigure(const WindowLook& look);
const WindowLook& WindowLookNow();
void WindowToggleFullscreen();
// How pictures reach the window: scaled by the X server from one shared-memory upload of the
// picture (the default where the server has the render extension), scaled by us into a
// shared-memory image of the window's size, or through SDL's window surface (the fallback
// everywhere else). For the benchmark, which compares them.
enum class PresentPath { Surface, SharedMemory, ServerScaled };
void WindowUsePresentPath(PresentPath path);
// Sets the window's size and waits (a second at most) until the window system has it.
void WindowSetSize(int width, int height);

bool WindowCreate(std::string& error);  // created hidden
void WindowShow();
void WindowDestroy();
void WindowSetCaption(const std::string& caption);
// The window's icon from a BMP with alpha; without the file the window keeps the default.
void WindowSetIcon(const std::string& bmpPath);
const std::string& WindowCaption();
bool WindowMinimized();
void WindowSetMinimized(bool minimized);  // backends report the window's state here
// The window's picture was lost (uncovered, restored): the next present draws it again.
void WindowExposed();
// Shows the client area's view of the display surface (from its left/top), if it changed,
// when the window loop next waits for something (WindowFlush).
void WindowPresent(Surface& display);
void WindowFlush();
// Memory for the display's pixels that the window can show without copying it (nullptr: the
// heap); set before the display is first sized.
const PixelLender* WindowPixelLender();
// Before anything draws again after a flush: the window system may still be reading the
// picture from the display's pixels, and then the drawing goes on in a copy.
void WindowBeforeDrawing();
// The 384 x 250 client area as the window would show it.
void ComposeClient(const Surface& display, Surface& client);
// The same into width x height pixels of 0x00RRGGBB, pitch pixels apart: the client area's
// view of the display (from its left/top), its background colour around it.
void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height);
// Where the picture goes in a drawable of width x height pixels: the largest whole factor
// that fits (at least 1), or with Fit the largest size of the same shape; centred.
struct PictureRect {
  int x = 0, y = 0, w = ClientWidth, h = ClientHeight;
  bool operator==(const PictureRect&) const = default;
};
PictureRect PicturePlace(int width, int height, ScaleMode mode);
// The client area's view of the display scaled into rect of a buffer (pitch pixels a row),
// each pixel the nearest client pixel; nothing outside rect is written.
void ComposeScaledRows(const Surface& display, uint32_t* px, int pitch, const PictureRect& rect);
// A short text (a volume) shown for a moment in a margin, or in the caption where there is
// none.
void WindowNote(const std::string& text);
// The client area as the window showed it last, 384 x 250, as a PNG file.
Saved WindowSavePicture(const std::string& path, std::string& error);
// The moment the first picture was shown in the window: NowNs (-1 before it) and the CPU used
// by then.
struct FirstPicture {
  int64_t ns = -1;
  CpuUsage use;
};
const FirstPicture& WindowFirstPicture();
