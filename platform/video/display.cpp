// The window's surfaces, their placing, and text on the display.
#include "platform/draw/draw.h"
#include "platform/text/text.h"
#include "platform/video/video.h"

Surface Main_p, Mk_p, Mm, Mt, Mb;
int16_t KeyPreview;
int DisplayMoves;

// Any non-zero visible counts as shown, so -1 works as true. The persistent flag and fillColour
// are not parameters; PlaceSurfaces sets them afterwards where they matter.
void PlaceSurface(Surface& s, int16_t left, int16_t top, int16_t width, int16_t height,
                  int16_t visible, uint32_t backColour) {
  s.left = left;
  s.top = top;
  s.visible = visible != 0;
  s.backColour = backColour;
  SurfaceResize(s, width, height);
}

void MoveDisplay(int16_t left, int16_t top) {
  Main_p.left = left;
  Main_p.top = top;
  // Counts calls, so a move to the position it already has counts too.
  ++DisplayMoves;
}

void SetCaption(const std::string& caption) { WindowSetCaption(caption); }

void PrintAt(const std::string& text, int16_t x, int16_t y, int16_t size, uint32_t colour) {
  DrawText(Main_p, text, x, y, size, colour);
}

bool LoadSheet(Surface& s, const std::string& path, std::string* why) {
  return LoadBmp(s, path, why);
}

void PlaceSurfaces() {
  constexpr int16_t Shown = -1, Hidden = 0;
  // With its top at -8 the display's first eight rows lie above the client area, whose 250 rows
  // show display rows 8 to 257.
  PlaceSurface(Main_p, 0, -8, 384, 384, Shown, RGB(0, 0, 0));
  Main_p.persistent = false;
  PlaceSurface(Mk_p, 0, 0, 192, 136, Hidden, RGB(0, 0, 0));
  Mk_p.persistent = true;
  Mk_p.fillColour = RGB(255, 255, 255);
  PlaceSurface(Mm, 0, 0, 128, 32, Hidden, RGB(255, 255, 255));
  PlaceSurface(Mt, 0, 0, 144, 32, Hidden, RGB(255, 255, 255));
  PlaceSurface(Mb, 0, 0, 192, 128, Hidden, RGB(255, 255, 255));
}
