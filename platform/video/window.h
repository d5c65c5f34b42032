// Inside platform/: the window's two backends behind one table, what the present paths share,
// and the verbs the window loop, the shell's keys, the tests and the benchmark use.
#pragma once
#include <cstdint>
#include <string>
#include "platform/draw/draw.h"
#include "platform/video/video.h"

// One backend of the window: SDL's, or the headless run's, which shows nothing. WindowCreate
// picks one for the rest of the run; until then nothing is shown.
struct WindowBackend {
  bool shows;  // pictures reach a screen
  bool (*create)(std::string& error);
  void (*show)();
  void (*destroy)();
  void (*setTitle)(const std::string& title);
  void (*setIcon)(const std::string& bmpPath);
  void (*fullscreen)();  // WindowLookNow().fullscreen changed
  void (*setSize)(int width, int height);
  void (*present)(const Surface& display);
  // Whether the window manager has the window fullscreen; false while it has said nothing.
  bool (*managerFullscreen)(bool& on);
};
extern const WindowBackend SdlWindow;
extern const WindowBackend HeadlessWindow;

void WindowToggleFullscreen();
// Tells the one ShellOnChange named that something worth keeping changed.
void WindowKept();
// Sets the window's size and waits (a second at most) until the window system has it.
void WindowSetSize(int width, int height);
void WindowDestroy();
// The window's picture was lost (uncovered, restored, resized): the next present draws it
// again, margins and all.
void WindowExposed();
// Shows what WindowPresent asked for; the loop calls it before it waits.
void WindowFlush();
// A short text (a volume) shown for a moment in a margin, or in the caption where there is
// none.
void WindowNote(const std::string& text);
// The client area as the window showed it last, 384 x 250, as a PNG file.
Saved WindowSavePicture(const std::string& path, std::string& error);

// The bar over the foot of the client area's width x height pixels, pitch apart, when it is up
// and has no margin to go in (WindowMargins decides, so it is called after them).
void ComposeBar(uint32_t* px, int pitch, int width, int height);

// Where the picture goes in a drawable of width x height pixels: the largest whole factor
// that fits (at least 1), or with Fit the largest size of the same shape; centred.
struct PictureRect {
  int x = 0, y = 0, w = ClientWidth, h = ClientHeight;
  bool operator==(const PictureRect&) const = default;
};
PictureRect PicturePlace(int width, int height, ScaleMode mode);
// The picture's place in a window of width x height pixels for the present under way and,
// when the margins changed since the last one (exposed, resized, a note came or went), the
// text to write in them (none: the margins are black); the window's title follows.
struct Margins {
  PictureRect picture;
  bool changed = false;  // the margins must be drawn again
  const Surface* text = nullptr;
  int textX = 0, textY = 0;
};
Margins WindowMargins(int width, int height);
// Width x height pixels of 0x00RRGGBB, pitch pixels apart: the client area's view of the
// display (from its left/top), its background colour around it.
void ComposeClientRows(const Surface& display, uint32_t* px, int pitch, int width, int height);

// How pictures reach the window under X: by SDL's renderer, or through shared memory with the
// X server scaling (the default where the server has MIT-SHM and RENDER). For the benchmark,
// which compares them.
enum class PresentPath { Renderer, X11 };
void WindowUsePresentPath(PresentPath path);
