// The game's window and its surfaces: a 384 x 250 picture, centred, in a window the player may
// resize or make fullscreen, scaled by whole factors (or to fit) with black margins. In the
// headless run the same calls keep their state in memory and nothing is shown.
#pragma once
#include <cstdint>
#include <string>
#include "platform/draw/draw.h"
#include "platform/measure/measure.h"

extern Surface Main_p;      // the display, 384 x 384 at top -8; all text goes here
extern Surface Mk_p;        // the work surface, 192 x 136, copied doubled each tick
extern Surface Mm;          // ship sheet
extern Surface Mt;          // enemy sheet
extern Surface Mb;          // boss sheet
extern int16_t KeyPreview;  // boolean: key-down events reach the KeyDown handler
extern int DisplayMoves;    // how often Main_p has been moved (the shake), for tests

// The sprite sheets by the file each is loaded from: the start loads these, and the asset
// folder is the one that holds any of them.
struct SpriteSheet {
  Surface* surface;
  const char* file;
};
inline constexpr SpriteSheet SpriteSheets[] = {
    {&Mm, "my.bmp"}, {&Mt, "zako.bmp"}, {&Mb, "boss.bmp"}};

// Places the display, the work surface and the three sheets, blank, as set-up does.
void PlaceSurfaces();
void PlaceSurface(Surface& s, int16_t left, int16_t top, int16_t width, int16_t height,
                  int16_t visible, uint32_t backColour);
void MoveDisplay(int16_t left, int16_t top);
void PrintAt(const std::string& text, int16_t x, int16_t y, int16_t size, uint32_t colour);
void SetCaption(const std::string& caption);
// Loads a sprite sheet of exactly the surface's size; false, with why, when it cannot be used.
bool LoadSheet(Surface& s, const std::string& path, std::string* why = nullptr);

constexpr int ClientWidth = 384;
constexpr int ClientHeight = 250;

enum class ScaleMode { Whole, Fit };
struct WindowLook {
  int scale = 1;            // the window's first size, in multiples of 384 x 250
  bool fullscreen = false;  // desktop fullscreen
  ScaleMode mode = ScaleMode::Whole;
};
// Before WindowCreate; later changes come through F11 or WindowChangeLook.
void WindowConfigure(const WindowLook& look);
// The look changed in play (the options screen): the window goes fullscreen or back, or takes
// the new scale's size, at once.
void WindowChangeLook(const WindowLook& look);
const WindowLook& WindowLookNow();

// The video system and the pads; with T5_SCRIPTED_PAD=FILE in the environment a scripted
// pad is plugged in (for tests).
bool VideoInit();
// False, with SDL's reasons, when the video system came up on a driver that shows nothing
// (SDL's offscreen or dummy one) only because no display could be reached; a driver named in
// SDL_VIDEODRIVER is the user's choice and is kept.
bool VideoShowsWindows(std::string& why);

// In the window run only; until then, and in the headless run, nothing is shown.
bool WindowCreate(std::string& error);  // created hidden
void WindowShow();
void WindowSetCaption(const std::string& caption);
// The window's icon from a BMP with alpha; without the file the window keeps the default.
void WindowSetIcon(const std::string& bmpPath);
const std::string& WindowCaption();
bool WindowMinimized();
void WindowSetMinimized(bool minimized);  // the window's events report its state here
// Shows the client area's view of the display surface (from its left/top), if it changed,
// when the window loop next waits for something.
void WindowPresent(Surface& display);
// A layer over the picture as the window shows it, composed at present and never drawn into
// the display: the layer's pixels at its left/top in the client area, the picture around it
// dimmed when dim. nullptr takes it away. Its version tells the present that it changed.
void WindowSetLayer(const Surface* layer, bool dim);
// The client area's pixel under (wx, wy) of a window of width x height; false off the picture.
bool WindowPictureAt(int wx, int wy, int width, int height, int& x, int& y);
// The 384 x 250 client area as the window would show it.
void ComposeClient(const Surface& display, Surface& client);
// The moment the first picture was shown: NowNs (-1 before it) and the CPU used by then.
struct FirstPicture {
  int64_t ns = -1;
  CpuUsage use;
};
const FirstPicture& WindowFirstPicture();

// A bar of text with a position line under it (permille of its length), for watching a record:
// drawn in a margin where the window has room for it, else over the picture's foot only while
// over is true. The picture itself is never changed. "" takes the bar down.
void WindowSetBar(const std::string& text, int permille, bool over);

// Called after the player changed something worth keeping with the window's own keys
// (fullscreen, a volume).
void ShellOnChange(void (*changed)());
// From now on a lost connection to the display calls lost, which must not return and must
// not touch the window, instead of the window system's default (where the program can tell:
// under X with Xlib built in): an exit() that runs the destructors of globals under the threads
// still playing.
void OnDisplayLost(void (*lost)());
