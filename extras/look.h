// The look the menu's screens share: a panel in the game's colours, drawn on a layer that the
// window composes over the picture, and its rows of text in the game's font.
#pragma once
#include <cstdint>
#include <string>
#include "platform/draw/draw.h"

constexpr uint32_t PanelBack = RGB(0, 0, 0);
constexpr uint32_t PanelFrame = RGB(0, 255, 255);  // cyan, as the title's
constexpr uint32_t TitleColour = RGB(0, 255, 0);   // green, as the table's
constexpr uint32_t RowColour = RGB(255, 255, 255);
constexpr uint32_t ChosenColour = RGB(255, 255, 0);  // yellow: the row Enter takes
constexpr uint32_t MarkColour = RGB(255, 0, 0);
constexpr int PanelPt = 11;  // the rows' size
constexpr int PanelPad = 6;  // inside the frame

// The layer sized w x h, black in a cyan frame, centred on the 384 x 250 picture.
void BeginPanel(Surface& layer, int w, int h);
// The height of one row.
int RowHeight();
// A row's text at (x, y) inside the panel, marked when chosen.
void DrawRow(Surface& layer, const std::string& text, int x, int y, bool chosen,
             uint32_t colour = RowColour);
// The row under the picture's pixel (x, y) for rows starting at firstY inside the layer, or
// -1: what the mouse points at.
int RowUnder(const Surface& layer, int x, int y, int firstY, int rows);
