// The window's surfaces, their set-up, and text on the display.
#include "app/window.h"
#include "app/startup.h"
#include "game/state.h"
#include "platform/image.h"
#include "platform/text.h"
#include "platform/window.h"

// Gives each global surface its place, size and colours, fills three of them from sprite sheets,
// then shows the window. SetUpWindow runs this in order: surfaces are placed first, sheets are
// loaded into them, and WindowShow comes last. Text drawn later through PrintAt lands on Main_p.
Surface Main_p, Mk_p, Mm, Mt, Mb;
int16_t KeyPreview;
int DisplayMoves;

void PlaceSurface(Surface& s, int16_t left, int16_t top, int16_t width, int16_t height,
                  int16_t visible, uint32_t backColour) {
  s.left = left;
  s.top = top;
  s.visible = visible != 0;
  s.backColour = backColour;
  SurfaceResize(s, width, height);
}

// Shifts only the offset; no pixels are redrawn here. The counter rises even when the position is
// unchanged.
void MoveDisplay(int16_t left, int16_t top) {
  Main_p.left = left;
  Main_p.top = top;
  ++DisplayMoves;
}

void SetCaption(const std::string& caption) { WindowSetCaption(caption); }

void PrintAt(const std::string& text, int16_t x, int16_t y, int16_t size, uint32_t colour) {
  DrawText(Main_p, text, x, y, size, colour);
}

bool LoadSheet(Surface& s, const std::string& path) { return LoadBmp(s, path); }

namespace {
// A sheet that is present but unusable ends start-up as a missing one does, before the
// window is shown.
void LoadSheetOrEnd(Surface& s, const char* name) {
  // The path is joined without a separator, so AppPath must already end in one.
  if (!LoadSheet(s, AppPath + name)) Fail(6, std::string("cannot use sprite sheet ") + AppPath + name);
}
}  // namespace

void PlaceSurfaces() {
  // With top at -8, client row 0 shows display row 8, which is row 4 of Mk_p after doubling.
  PlaceSurface(Main_p, 0, -8, 384, 384, True, RGB(0, 0, 0));
  Main_p.persistent = false;
  PlaceSurface(Mk_p, 0, 0, 192, 136, False, RGB(0, 0, 0));
  Mk_p.persistent = true;
  Mk_p.fillColour = RGB(255, 255, 255);
  PlaceSurface(Mm, 0, 0, 128, 32, False, RGB(255, 255, 255));
  PlaceSurface(Mt, 0, 0, 144, 32, False, RGB(255, 255, 255));
  PlaceSurface(Mb, 0, 0, 192, 128, False, RGB(255, 255, 255));
}

void SetUpWindow() {
  SetCaption("Shoot");
  KeyPreview = False;
  PlaceSurfaces();
  LoadSheetOrEnd(Mm, "my.bmp");
  LoadSheetOrEnd(Mt, "zako.bmp");
  LoadSheetOrEnd(Mb, "boss.bmp");
  WindowShow();
}
