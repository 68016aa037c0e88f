/*
 * Works out on the CPU a conservative world box for a firework star at one clock time.
 * starPosition solves the motion in closed form, starSegmentBox applies it to both ends of a
 * segment and pads the result, starBox unites the segments, and starShownBox drops a star hidden
 * by an occluder. No state is kept between calls. The radii and timings must match the star
 * program's vertex stage, or drawn pixels could fall outside the box.
 */
#include "render/StarBounds.h"

#include <algorithm>
#include <cmath>

namespace {
// The tail divisions below spell this count as a literal 8, so the two must change together.
constexpr int kSegments = 8;

// GLSL's smoothstep for e0 < e1.
float smooth(float e0, float e1, float x) {
    const float t = std::min(1.f, std::max(0.f, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// The occluder mask's rounded rectangle (occluderDist): under 0 inside.
float occluderDistance(float px, float py, const float4& r) {
    constexpr float corner = 11;
    // Distance to the rectangle shrunk by the corner radius, less that radius: for 100 by 100, the
    // centre gives -39 - 11 = -50 and the sharp corner 15.6 - 11 = 4.6, outside.
    const float qx = std::fabs(px - (r.x + r.z / 2)) - r.z / 2 + corner;
    const float qy = std::fabs(py - (r.y + r.w / 2)) - r.w / 2 + corner;
    const float mx = std::max(qx, 0.f), my = std::max(qy, 0.f);
    return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.f) - corner;
}

bool finiteRecord(const StarGPU& s) {
    for (const float4& v : {s.a, s.b, s.c, s.d, s.e})
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return false;
    return true;
}
} // namespace

float2 starPosition(const StarGPU& s, float wind, float t) {
    // The floor keeps the divisions by k finite for a star without drag.
    const float k = std::max(s.b.z, 1e-3f);
    const float gx = wind / k, gy = s.b.w / k;
    const float e = (1 - std::exp(-k * t)) / k;
    return {s.a.x + gx * t + (s.a.z - gx) * e, s.a.y + gy * t + (s.a.w - gy) * e};
}

WorldBox starSegmentBox(const StarGPU& s, int segment, float now, float wind) {
    if (segment < 0 || segment >= kSegments || !finiteRecord(s) || !std::isfinite(now) || !std::isfinite(wind)) return {};
    const float age = now - s.b.x;
    if (!(age >= 0) || !(age <= s.b.y)) return {};
    const float life = std::max(s.b.y, 1e-4f);
    const float tail = std::max(s.e.x, 0.f);
    const float fs = static_cast<float>(segment);
    // Ages at the segment's two ends, clamped at birth: with age 0.5 and tail 0.8, segment 4 spans
    // 0.1 to 0, while segment 5 starts at 0 and is dropped.
    const float ta = std::max(age - tail * fs / 8, 0.f);
    const float tb = std::max(age - tail * (fs + 1) / 8, 0.f);
    if (segment > 0 && ta <= 0) return {};
    const float2 A = starPosition(s, wind, ta), B = starPosition(s, wind, tb);

    const int flags = static_cast<int>(std::floor(std::min(1000.f, std::max(0.f, s.e.w))));
    const float width = (flags & 4) ? 1.9f : (flags & 8) ? 1.45f : (flags & 16) ? 0.55f : 1.f;
    const bool hand = flags >= 32, cool = (flags & 2) != 0;
    const float x = std::min(1.f, std::max(0.f, age / life));
    const float r = (0.85f + 0.55f * (1 - x)) * (1 - 0.55f * fs / 8) * width;
    // Bloom passes 0.5 at age 0.3, where the head's radius factor jumps from 5 to 11.
    const float bloom = (segment == 0 && !hand && !cool) ? smooth(0.1f, 0.5f, age) : 0.f;
    const float Rq = r * (bloom > 0.5f ? 11.f : 5.f);
    // The quad is the capsule's box turned along the segment; its corners lie within
    // Rq (plus the half-diagonal) of the end points. A small margin covers rounding.
    const float pad = Rq * 1.4143f + 0.5f;
    return {std::min(A.x, B.x) - pad, std::min(A.y, B.y) - pad, std::max(A.x, B.x) + pad, std::max(A.y, B.y) + pad};
}

WorldBox starBox(const StarGPU& s, float now, float wind) {
    WorldBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    for (int i = 0; i < kSegments; ++i) {
        const WorldBox b = starSegmentBox(s, i, now, wind);
        if (b.empty()) continue;
        any = true;
        box.x0 = std::min(box.x0, b.x0), box.y0 = std::min(box.y0, b.y0);
        box.x1 = std::max(box.x1, b.x1), box.y1 = std::max(box.y1, b.y1);
    }
    return any ? box : WorldBox{};
}

WorldBox starShownBox(const StarGPU& s, float now, float wind, const std::vector<float4>& occluders) {
    const WorldBox box = starBox(s, now, wind);
    if (box.empty() || box.all || s.e.w >= 32) return box;
    // The rounded rectangle is convex: a box whose corners lie inside it lies inside.
    // A point to spare for the pixels' rounding.
    constexpr float margin = 1;
    // Each occluder is tested alone, so a star hidden only by two together keeps its box: a
    // needless draw, but no visible star is lost.
    for (const float4& o : occluders) {
        bool inside = true;
        for (const float x : {box.x0, box.x1})
            for (const float y : {box.y0, box.y1}) inside = inside && occluderDistance(x, y, o) < -margin;
        if (inside) return {};
    }
    return box;
}
