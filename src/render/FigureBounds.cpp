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
    case 2:  // lion dancers
        box = {{-40, -4}, {40, 2 * bodyR + 2.2f * headR + 30}};
        break;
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
    default:  // snowman, child, rabbit, white-eye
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
