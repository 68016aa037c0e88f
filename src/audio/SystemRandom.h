// The audio's randomness: the operating system's secure generator, never the
// simulation's seeded `rng`, so every play of a carol is a little different.
#pragma once

#include <cstdint>

struct RandomSource {
    virtual ~RandomSource() = default;
    virtual uint64_t bits() = 0; // 64 uniformly random bits
};

// getrandom(2); the process-wide default of the synthesisers.
RandomSource& systemRandom();

// Uniform over the closed range [a, b]: both ends can come out.
double uniformClosed(RandomSource& r, double a, double b);
float uniformClosed(RandomSource& r, float a, float b);

// Uniform integer from 1 to 2^32 - 1 (never 0).
uint32_t nonZero32(RandomSource& r);
