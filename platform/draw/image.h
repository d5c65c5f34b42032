// BMP files in and out through SDL; PNG out through libpng.
#pragma once
#include <string>
#include "platform/draw/surface.h"

// Loads a BMP of exactly the surface's size into it. False when it cannot be read or has
// another size, with the reason in why when asked for.
bool LoadBmp(Surface& s, const std::string& path, std::string* why = nullptr);
// Writes a surface as a 24-bit BMP.
bool SaveBmp(const Surface& s, const std::string& path);
// Writes a surface as an 8-bit RGB PNG into a new file, never through a link nor over what is
// there (NameTaken then); Failed, with a reason naming the file, leaves no file behind.
enum class Saved { Written, NameTaken, Failed };
Saved SavePng(const Surface& s, const std::string& path, std::string& error);
