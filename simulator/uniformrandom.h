#pragma once

#include <cstdint>

// A linear congruential generator: the same numbers from the same seed on every platform. A
// number from Low to High, both included.
inline int NextUniform(uint64_t& State, int Low, int High)
{
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return Low + static_cast<int>((State >> 33) % static_cast<uint64_t>(High - Low + 1));
}
