#pragma once
#include <string>
#include "platform/surface.h"

// Loads a BMP at the surface's top-left corner. False when it cannot be read or is smaller
// than the surface.
bool LoadBmp(Surface& s, const std::string& path);
// Writes a surface as a 24-bit BMP.
bool SaveBmp(const Surface& s, const std::string& path);
