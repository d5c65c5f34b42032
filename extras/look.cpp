// The panels' look, through platform/draw and platform/text only.
#include "extras/look.h"
#include "platform/text/text.h"
#include "platform/video/video.h"

void BeginPanel(Surface& layer, int w, int h) {
  layer.backColour = PanelBack;
  layer.fillColour = PanelBack;
  if (layer.width != w || layer.height != h) SurfaceResize(layer, w, h);
  ClearSurface(layer);
  FramedBox(layer, 0, 0, w - 1, h - 1, PanelFrame);
  layer.left = (ClientWidth - w) / 2;
  layer.top = (ClientHeight - h) / 2;
}

int RowHeight() { return TextLineSkip(PanelPt); }

void DrawRow(Surface& layer, const std::string& text, int x, int y, bool chosen, uint32_t colour) {
  // The mark is drawn, not a glyph: a small triangle pointing at the row.
  int mid = y + RowHeight() / 2;
  if (chosen)
    for (int i = 0; i < 5; ++i) Line(layer, x + i, mid - 4 + i, x + i, mid + 4 - i, ChosenColour);
  DrawText(layer, text, x + 12, y, PanelPt, chosen ? ChosenColour : colour);
}

int RowUnder(const Surface& layer, int x, int y, int firstY, int rows) {
  int lx = x - layer.left, ly = y - layer.top - firstY;
  if (lx < 0 || lx >= layer.width || ly < 0) return -1;
  int row = ly / RowHeight();
  return row < rows ? row : -1;
}
