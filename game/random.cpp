// PCG32 (XSH RR, 64-bit state, fixed stream). Every draw of the game goes through Rnd.
#include "game/random.h"

namespace {
constexpr uint64_t Multiplier = 6364136223846793005ULL;
constexpr uint64_t Increment = 1442695040888963407ULL;
uint64_t State = 0x853c49e6748fea9bULL;

uint32_t Next32() {
  uint64_t old = State;
  State = old * Multiplier + Increment;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  uint32_t rot = static_cast<uint32_t>(old >> 59);
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}
}  // namespace

void Randomize(uint64_t seed) {
  State = 0;
  Next32();
  State += seed;
  Next32();
}

double Rnd() { return static_cast<double>(Next32() >> 8) * (1.0 / 16777216.0); }

uint64_t RandomState() { return State; }
void SetRandomState(uint64_t state) { State = state; }
