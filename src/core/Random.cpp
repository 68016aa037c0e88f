/*
 * Implements the seeded generator's bounded draws, a smooth noise curve and a spring integrator.
 * The global generator starts from the clock; giving it a fixed state makes its draws repeat. The
 * noise is a pure function of its argument and leaves that state alone.
 */
#include "core/Random.h"

#include <chrono>
#include <cmath>

RNG rng = RNG::fromClock();

RNG RNG::fromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double>(now).count() * 1000.0;
    return RNG{static_cast<uint64_t>(ms) | 1u};
}

float RNG::U(float a, float b) {
    const float v = a + (b - a) * unit();
    // Rounding can land exactly on the upper bound; a half-open draw never does.
    if (v == b && a != b) return std::nextafter(b, a);
    return v;
}

uint64_t RNG::below(uint64_t n) {
    unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < n) {
        // Computed only when low < n, which avoids most divisions. For n = 3 the threshold is 1,
        // so only low = 0 is redrawn.
        const uint64_t threshold = (0 - n) % n;  // (2^64 - n) mod n
        while (low < threshold) {
            m = static_cast<unsigned __int128>(next()) * n;
            low = static_cast<uint64_t>(m);
        }
    }
    return static_cast<uint64_t>(m >> 64);
}

namespace {
float fract(float y) { return y - std::floor(y); }
float hash1(float n) { return fract(std::sin(n * 127.1f + 311.7f) * 43758.547f); }
} // namespace

float noise1(float x) {
    const float i = std::floor(x);
    const float f = x - i;
    const float h0 = hash1(i);
    const float h1 = hash1(i + 1.0f);
    // Smoothstep: the slope is zero at whole numbers, so neighbouring segments join without a
    // kink.
    const float u = f * f * (3.0f - 2.0f * f);
    return (h0 + (h1 - h0) * u) * 2.0f - 1.0f;
}

void Spring::step(float dt) {
    const bool split = dt > 1.0f / 90.0f;
    const float h = split ? dt * 0.5f : dt;
    for (int i = 0; i < (split ? 2 : 1); ++i) {
        // Velocity goes first because the position below must use the new value.
        v = v + ((target - x) * k - v * d) * h;
        x = x + v * h;
    }
}
