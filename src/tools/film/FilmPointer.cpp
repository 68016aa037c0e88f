#include "tools/film/FilmPointer.h"

#include "tools/film/FilmFailure.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Film {

int frameCount(double seconds) {
    // A script's durations are constants; anything else is a fault in the script,
    // and a huge one would render for ever.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
        char text[96];
        std::snprintf(text, sizeof text, "a pointer move of %g s: expected 0 to 86400 s", seconds);
        fail(text);
    }
    const int n = static_cast<int>(60 * seconds);
    return n < 1 ? 1 : n;
}

float easeInOut(double u) {
    if (u < 0.5) return static_cast<float>(4 * u * u * u);
    const double rest = 2 - 2 * u;
    return static_cast<float>(1 - rest * rest * rest / 2);
}

float lift(float arc, float e) {
    return 4 * arc * e * (1 - e);
}

PointerMoves::PointerMoves(ScriptPointer& pointer, double& length, FrameStep step)
    : pointer_(pointer), length_(length), step_(std::move(step)) {}

void PointerMoves::move(const PointerTarget& to, double seconds, float arc, const During& during) const {
    const int n = frameCount(seconds);
    const float sx = pointer_.x, sy = pointer_.y;
    for (int i = 1; i <= n; ++i) {
        const float e = easeInOut(static_cast<double>(i) / n);
        const float2 t = to();
        pointer_.x = sx + (t.x - sx) * e;
        pointer_.y = sy + (t.y - sy) * e - lift(arc, e); // y grows downward: the path bulges up
        // The target was read before the action moves what it reads: a dragged
        // window's title bar is reached one frame late.
        if (during) during(static_cast<double>(e));
        step_();
    }
    length_ += seconds;
}

void PointerMoves::follow(const PointerTarget& to, double seconds) const {
    const int n = frameCount(seconds);
    for (int i = 0; i < n; ++i) {
        const float2 t = to();
        pointer_.x = t.x;
        pointer_.y = t.y;
        step_();
    }
    length_ += seconds;
}

} // namespace Film
