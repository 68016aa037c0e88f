// Small numeric helpers the cast's files share.
#pragma once

#include "render/GpuRecords.h"

#include <algorithm>
#include <cmath>

namespace castmath {

constexpr float kPi = 3.14159265f;

// Clamp that tolerates lo > hi (the result is then hi), as a ledge's short span needs.
inline float clampLoose(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

inline float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }

inline float smoothstep01(float p) {
    const float s = clamp01(p);
    return s * s * (3 - 2 * s);
}

inline float length(float2 d) { return std::sqrt(d.x * d.x + d.y * d.y); }
inline float distance(float2 a, float2 b) { return length({a.x - b.x, a.y - b.y}); }

// sin of an angle that grows with a long-running clock: reduced in double before it
// becomes a float, so a sway stays smooth after days of running.
inline float sinOfClock(double angle) { return std::sin(static_cast<float>(std::fmod(angle, 6.283185307179586))); }

} // namespace castmath
