// The one random generator of the game: PCG32 (XSH RR), r = (u >> 8) * 2^-24 in [0, 1).
#pragma once
#include <cstdint>

void Randomize(uint64_t seed);
double Rnd();
uint64_t RandomState();
void SetRandomState(uint64_t state);
