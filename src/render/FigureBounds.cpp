#include "render/FigureBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// The limits the vertex stage puts on the lanes it sizes the quad with
// (shaders/figure.glsl, [RECORD]).
constexpr float kMaxRadius = 1000;  // body and head radius, local units
constexpr float kMaxScale = 1000;   // points per local unit
constexpr float kMaxTurn = 10000;   // tilt, radians
constexpr float kMaxLane = 10000;   // the frog's tongue target

// min(hi, max(lo, v)), as GLSL's clamp for the finite values it is given here.
float clampTo(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

// GLSL's codeIn: a code lane as a whole number within lo..hi, range checked
// before the conversion.
int codeIn(float v, int lo, int hi) {
    const int c = recordCode(clampTo(v, float(lo) - 1, float(hi) + 1));
    return std::min(hi, std::max(lo, c));
}

// GLSL's lane: a lane clamped to its range, or `fallback` when not a number.
float lane(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? clampTo(v, lo, hi) : fallback; }

// Grows the box to hold the box c - h ... c + h.
void grow(FigureLocalBox& b, float2 c, float2 h) {
    b.lo = {std::min(b.lo.x, c.x - h.x), std::min(b.lo.y, c.y - h.y)};
    b.hi = {std::max(b.hi.x, c.x + h.x), std::max(b.hi.y, c.y + h.y)};
}

// shaders/figure.glsl's snowmanBox: the box close around a snowman's parts, from
// its lanes made safe as the vertex stage makes them; e is the soft edge.
FigureLocalBox snowmanLocalBox(const FigureGPU& f, float e) {
    const float facing = lane(f.f1.x, -1, 1, 0), sy = lane(f.f1.y, 0.05f, 10, 1);
    const float headDx = lane(f.f1.w, -kMaxLane, kMaxLane, 0), headDy = lane(f.f2.x, -kMaxLane, kMaxLane, 0);
    const float bodyR = std::max(clampTo(f.f6.x, 0, kMaxRadius), 0.1f);
    const float hr = std::max(clampTo(f.f6.y, 0, kMaxRadius), 0.1f);
    const float sx = 1 / std::sqrt(std::max(sy, 0.4f));
    const float rx = bodyR * sx, ry = bodyR * sy;
    const float2 ch{headDx, 2 * ry + 0.72f * hr + headDy};
    FigureLocalBox b{{-rx - e, -e}, {rx + e, 2 * ry + e}};
    grow(b, {facing * rx * 0.45f, ry * 1.29f}, {1.05f + e, 0.21f * ry + 1.05f + e});
    grow(b, ch, {hr + e, hr + e});
    const float ox = facing * 0.42f * hr;
    const float lookX = lane(f.f3.x, -100, 100, 0), lookY = lane(f.f3.y, -100, 100, 0);
    grow(b, {ch.x + ox + 0.45f * lookX, ch.y + 0.16f * hr + 0.45f * lookY}, {0.33f * hr + 1.375f + e, 1.375f + e});
    const float mouth = lane(f.f6.w, -kMaxLane, kMaxLane, 0);
    grow(b, {ch.x + 1.05f * ox, ch.y - 0.42f * hr}, {3.12f + e, 1.3f + 1.12f * std::fabs(mouth) + e});
    const float nose = 2.4f + 6.2f * std::fabs(facing) + e;
    grow(b, {ch.x + 0.62f * hr * facing, ch.y - 0.05f * hr}, {nose, nose});
    if (codeIn(lane(f.f4.x, -kMaxLane, kMaxLane, 0), 0, 5) > 0) {
        const float2 anchor{ch.x + 0.08f * hr * facing, ch.y + 0.8f * hr};
        const float lean = std::min(std::fabs(0.03f * headDx), 1.0f) * 3.3f * hr;
        grow(b, {anchor.x, anchor.y + 0.7f * hr}, {2 * hr + 1.5f + lean + e, 1.9f * hr + 1.5f + lean + e});
    }
    const float neck = 2 * ry + 0.3f;
    const float side = lane(f.f3.w, -kMaxLane, kMaxLane, 0) >= 0 ? 1.0f : -1.0f;
    if (lane(f.f4.z, -kMaxLane, kMaxLane, -1) >= 0) {
        grow(b, {0.6f * headDx, neck}, {0.98f * hr + e, 1.85f + 0.077f * hr + e});
        const float tail = 0.95f * bodyR + 3.55f + e;
        grow(b, {-side * 0.55f * hr + 0.5f * headDx, neck - 0.6f}, {tail, tail});
    }
    const float len = 1.35f * bodyR;
    const float held = lane(f.f3.z, -kMaxLane, kMaxLane, 0);
    for (const float sd : {-1.0f, 1.0f}) {
        const float a = sd > 0 ? lane(f.f2.y, -kMaxTurn, kMaxTurn, 0) : lane(f.f2.z, -kMaxTurn, kMaxTurn, 0);
        const float2 s0{sd * rx * 0.62f, 1.38f * ry};
        const float2 dir{sd * std::cos(a), std::sin(a)};
        auto turned = [&](float by, float length, float from) {
            const float c = std::cos(by), s = std::sin(by);
            return float2{s0.x + dir.x * from * len + (c * dir.x - s * dir.y) * length * len,
                          s0.y + dir.y * from * len + (s * dir.x + c * dir.y) * length * len};
        };
        const float2 tip{s0.x + dir.x * len, s0.y + dir.y * len};
        const float2 t1 = turned(0.7f * sd, 0.34f, 0.62f), t2 = turned(-0.55f * sd, 0.2f, 0.84f);
        const float x0 = std::min({s0.x, tip.x, t1.x, t2.x}), x1 = std::max({s0.x, tip.x, t1.x, t2.x});
        const float y0 = std::min({s0.y, tip.y, t1.y, t2.y}), y1 = std::max({s0.y, tip.y, t1.y, t2.y});
        grow(b, {0.5f * (x0 + x1), 0.5f * (y0 + y1)}, {0.5f * (x1 - x0) + 0.95f + e, 0.5f * (y1 - y0) + 0.95f + e});
        if (sd == side && held > 0.1f)
            grow(b, {s0.x + dir.x * len * 0.95f, s0.y + dir.y * len * 0.95f}, {held + e, held + e});
    }
    return b;
}

// shaders/figure.glsl's lionBox: the lion dancers' box close around their
// parts, in x toward the way they face, then mirrored; e is the soft edge.
FigureLocalBox lionLocalBox(const FigureGPU& f, float e) {
    const float s = lane(f.f3.w, -kMaxLane, kMaxLane, 0) >= 0 ? 1.0f : -1.0f;
    const float sy = clampTo(lane(f.f1.y, 0.05f, 10, 1), 0.3f, 2);
    const float L = 15 * clampTo(lane(f.f2.z, -kMaxTurn, kMaxTurn, 0), 0, 2);
    const float tail = clampTo(lane(f.f5.y, -kMaxLane, kMaxLane, 0), -2, 2);
    const float bodyR = clampTo(clampTo(f.f6.x, 0, kMaxRadius), 0.1f, 50);
    const float hr = clampTo(clampTo(f.f6.y, 0, kMaxRadius), 0.1f, 50);
    const float drop = 4.2f * clampTo(lane(f.f6.w, -kMaxLane, kMaxLane, 0), 0, 1.5f);
    const float m = e + 0.3f;
    FigureLocalBox b{{-27 - m, -0.6f - m}, {9.5f + m, std::max(9 * sy + L + 2.3f, 5.2f + 0.75f * L) + m}};
    const float2 c0{-36.4f - m, std::min(2.2f, 15 * sy + 2.5f * tail - 5.4f) - m};
    const float2 c1{m, std::max(20.93f * sy + 1.95f, std::max(21.1f * sy, 15 * sy + 2.5f * tail + 5.4f)) + m};
    const float2 pivot{-20, 9 * sy};
    const float t = std::atan2(L, 22.0f), ct = std::cos(t), st = std::sin(t);
    for (const float2 c : {c0, float2{c1.x, c0.y}, float2{c0.x, c1.y}, c1}) {
        const float dx = c.x - pivot.x, dy = c.y - pivot.y;  // rot2
        grow(b, {pivot.x + ct * dx - st * dy, pivot.y + st * dx + ct * dy}, {0, 0});
    }
    const float2 hc{clampTo(lane(f.f1.w, -kMaxLane, kMaxLane, 0), -20, 20) * s - 0.15f * L,
                    2 * bodyR * sy + 0.72f * hr + clampTo(lane(f.f2.x, -kMaxLane, kMaxLane, 0), -20, 20) + L};
    const float rx = std::max({1.32f * hr, 0.7f * hr + 4.2f, 0.748f * hr + 1.12f, 0.3f * hr + 3.8f});
    const float up = std::max(1.32f * hr, 0.18f * hr + 4.2f);
    const float down = std::max({1.32f * hr, 0.73f * hr + drop + 4.2f, 4.2f - 0.18f * hr});
    b.lo = {std::min(b.lo.x, hc.x - rx - m), std::min(b.lo.y, hc.y - down - m)};
    b.hi = {std::max(b.hi.x, hc.x + rx + m), std::max(b.hi.y, hc.y + up + m)};
    if (s < 0) b = {{-b.hi.x, b.lo.y}, {-b.lo.x, b.hi.y}};
    return b;
}

}  // namespace

bool figureLocalBox(const FigureGPU& f, FigureLocalBox& box) {
    box = {};
    if (!std::isfinite(f.f4.w)) return false;
    const float headR = clampTo(f.f6.y, 0, kMaxRadius);
    if (f.f4.w > 0.5f) {  // a hat alone
        if (!std::isfinite(f.f6.y)) return false;
        box = {{-2 * headR, -1.2f * headR}, {2 * headR, 2.6f * headR}};
        return true;
    }
    if (!std::isfinite(f.f4.y) || !std::isfinite(f.f6.x) || !std::isfinite(f.f6.y)) return false;
    const float bodyR = clampTo(f.f6.x, 0, kMaxRadius);
    switch (codeIn(f.f4.y, -1, 8)) {
    case 2: {  // lion dancers: close around their parts, within the box of their kind
        box = {{-40, -4}, {40, 2 * bodyR + 2.2f * headR + 30}};
        const float s = clampTo(std::isfinite(f.f0.z) ? f.f0.z : 1, 0.01f, kMaxScale);
        const FigureLocalBox close = lionLocalBox(f, 1.5f / s + 0.25f);
        box.lo = {std::max(box.lo.x, close.lo.x), std::max(box.lo.y, close.lo.y)};
        box.hi = {std::max(std::min(box.hi.x, close.hi.x), box.lo.x), std::max(std::min(box.hi.y, close.hi.y), box.lo.y)};
        break;
    }
    case 6:  // squirrel
        box = {{-3.8f * bodyR, -2}, {3.8f * bodyR, 4.8f * bodyR}};
        break;
    case 7:  // magpie
        box = {{-5 * bodyR, -2.6f * bodyR}, {5 * bodyR, 4.6f * bodyR}};
        break;
    case 5: {  // frog, widened to its tongue's target
        if (!std::isfinite(f.f6.z) || !std::isfinite(f.f6.w)) return false;
        const float tx = clampTo(f.f6.z, -kMaxLane, kMaxLane), ty = clampTo(f.f6.w, -kMaxLane, kMaxLane);
        box = {{std::min(-1.9f * bodyR, tx - 3), std::min(-1.3f * bodyR, ty - 3)},
               {std::max(1.9f * bodyR, tx + 3), std::max(2.2f * bodyR, ty + 3)}};
        break;
    }
    case 0: {  // snowman: close around its parts
        const float s = clampTo(std::isfinite(f.f0.z) ? f.f0.z : 1, 0.01f, kMaxScale);
        box = snowmanLocalBox(f, 1.5f / s + 0.25f);
        break;
    }
    default:  // child, rabbit, white-eye
        box = {{-bodyR - 20, -6}, {bodyR + 20, 2 * bodyR + 3.4f * headR + 12}};
        break;
    }
    return true;
}

WorldBox figureBox(const FigureGPU& f) {
    FigureLocalBox local;
    if (!figureLocalBox(f, local)) return {};
    if (!std::isfinite(f.f0.x) || !std::isfinite(f.f0.y) || !std::isfinite(f.f0.z) || !std::isfinite(f.f1.z))
        return {};
    const float s = clampTo(f.f0.z, 0.01f, kMaxScale);
    const float tilt = clampTo(f.f1.z, -kMaxTurn, kMaxTurn);
    const float c = std::cos(tilt), sn = std::sin(tilt);
    WorldBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const float2 l : {local.lo, float2{local.hi.x, local.lo.y}, float2{local.lo.x, local.hi.y}, local.hi}) {
        // rot2, then y up to world y down.
        const float rx = c * l.x - sn * l.y, ry = sn * l.x + c * l.y;
        const float wx = f.f0.x + rx * s, wy = f.f0.y - ry * s;
        b.x0 = std::min(b.x0, wx), b.y0 = std::min(b.y0, wy);
        b.x1 = std::max(b.x1, wx), b.y1 = std::max(b.y1, wy);
    }
    return b;
}
