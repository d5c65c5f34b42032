// The roundings and the angle conversion the rules use.
#pragma once
#include <cmath>
#include <cstdint>

// Nearest integer, halves to even.
inline double Nearest(double v) { return std::nearbyint(v); }
inline double Floor(double v) { return std::floor(v); }
inline int Sign(double v) { return (v > 0) - (v < 0); }
// Degrees to radians by the game's own factor, not pi / 180.
inline double Rad(double degrees) { return degrees * 0.0175; }
// Stores a computed value into a 16-bit field, wrapping like the field does.
inline int16_t To16(double v) { return static_cast<int16_t>(static_cast<int32_t>(v)); }
