// The window's surfaces and the drawing conventions every drawing step follows.
#pragma once
#include <cstdint>
#include <string>
#include "platform/draw/surface.h"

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
