// The simulation's one source of randomness, and two small numeric tools.
//
// Every random decision of the world, the residents and the scenes draws from the
// global `rng`, so a film with a fixed seed replays exactly. Draws use our own
// formulas (never std distributions) so the sequence is the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Seeded xorshift generator (shifts 13, 7, 17), drawn as 24-bit fractions.
struct RNG {
    uint64_t s = 1;  // a state of 0 would stay 0 forever

    // Advances the state and returns it.
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }

    // u in [0, 1) with 24 random bits.
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }

    // U(a, b) = a + (b - a) * u: never returns b, even when the sum rounds up to it.
    float U(float a, float b);

    // Uniform integer in [0, n), n > 0: unbiased multiply-and-reject.
    uint64_t below(uint64_t n);

    // Uniform integer in [a, b), a < b.
    int64_t intIn(int64_t a, int64_t b) {
        return a + static_cast<int64_t>(below(static_cast<uint64_t>(b) - static_cast<uint64_t>(a)));
    }

    // Fisher-Yates from the front: for i, draw j below n - i and swap i with i + j.
    template <class T> void shuffle(std::vector<T>& list) {
        const size_t n = list.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            const size_t j = static_cast<size_t>(below(n - i));
            std::swap(list[i], list[i + j]);
        }
    }

    // A state from the wall clock in milliseconds, lowest bit set so it never is 0.
    static RNG fromClock();
};

// The one generator of the simulation; main thread only.
extern RNG rng;

// One-dimensional value noise in [-1, 1].
float noise1(float x);

// Damped spring, stepped by semi-implicit Euler (two half steps above 1/90 s).
struct Spring {
    float x = 0;       // current value
    float v = 0;       // velocity, units/s
    float target = 0;  // value pulled toward
    float k = 0;       // stiffness, 1/s^2
    float d = 0;       // damping, 1/s

    void step(float dt);
};
