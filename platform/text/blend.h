// How text.cpp lays a line's coverage onto a surface.
#pragma once
#include <cstdint>
#include "platform/draw/draw.h"

// Blends w x h coverage values (0-255), stride apart, in colour onto dst with their top-left
// corner at (x, y), clipped at every edge. Much of a line's box is bare: eight or four pixels
// at a time, bare ones passed over.
void BlendCoverage(Surface& dst, const uint8_t* alpha, int stride, int w, int h, int x, int y,
                   uint32_t colour);
