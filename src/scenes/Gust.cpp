/*
 * Writes the wind into world_.gust and feeds particles into the world, driven by one clock. While
 * active, update() starts a gust once the clock passes next, shapes it with a half sine and calls
 * flurry() during its first three quarters. The sign of amp sets the side the particles enter from
 * and the way they fly, so they agree with the wind. A negative t means calm, and each path that
 * ends a gust also zeroes world_.gust, since no later step would do it.
 */
#include "scenes/Gust.h"

#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr size_t kFlakeLimit = 9000;
}

void Gust::update(float dt, bool active) {
    clock += dt;
    if (!active) {
        // Only a running gust is cut off here, so an idle owner writes world_.gust once and then
        // leaves it alone.
        if (t >= 0) {
            t = -1;
            world_.gust = 0;
        }
        return;
    }
    if (t < 0 && clock > next) {
        t = 0;
        const float m = 150 + 80 * rng.unit();
        amp = rng.unit() < 0.5f ? -m : m;
        next = clock + 24 + 18 * rng.unit();  // measured from this gust's start
    }
    if (t < 0) return;
    t += dt;
    const float f = t / kLength;
    world_.gust = std::sin(std::min(1.0f, f) * kPi) * amp;
    // The flurry has its own shorter half sine, 3.75 s of the 5, so the last particles enter while
    // the wind is still dying down.
    if (f < 0.75f) flurry(dt, std::sin(std::min(1.0f, f / 0.75f) * kPi));
    if (f >= 1) {
        t = -1;
        world_.gust = 0;
    }
}

void Gust::rearm() {
    t = -1;
    world_.gust = 0;
    next = clock + kFirstDelay;
}

void Gust::flurry(float dt, float swell) {
    const float x0 = amp > 0 ? world_.minX - 20 : world_.maxX + 20;

    // The fraction is carried between steps: at rate 20, 60 steps a second and full swell, each
    // step adds a third of a particle.
    debt += rate * dt * swell;
    while (debt >= 1) {
        debt -= 1;
        const bool near = rng.unit() < 0.08f;
        const float y = world_.minY + rng.unit() * (world_.maxY - 60 - world_.minY);
        const float vx = amp * (1.2f + 0.8f * rng.unit()) * (near ? 1.5f : 1.0f);
        const float vy = -40 + 60 * rng.unit();
        const Range r = near ? nearSize : size;
        const float s = r.lo + rng.unit() * (r.hi - r.lo);
        world_.scatter({x0, y}, {vx, vy}, kind, s, std::nullopt, near);
    }

    for (const auto& surf : world_.surfaces) {
        Surface& ledge = *surf;
        if (!ledge.alive || ledge.n < 5) continue;
        // The chance scales with dt, so the step rate doesn't matter: about nine tries a second
        // for each ledge at full swell.
        if (!(rng.unit() < 9 * dt * swell)) continue;
        const float cx = ledge.x0 + rng.unit() * float(ledge.n);
        const long c = std::lround(cx - ledge.x0);  // halves away from zero
        // Rounding can reach n itself: with n = 5, an offset of 4.7 gives column 5, past the last
        // one.
        if (c < 0 || c >= ledge.n || !ledge.vis[size_t(c)] || !(ledge.h[size_t(c)] > 0.6f)) continue;
        ledge.h[size_t(c)] = std::max(0.0f, ledge.h[size_t(c)] - 0.8f);
        for (int i = 0; i < 2; ++i) {
            const float dx = 8 * rng.unit() - 4;
            const float top = ledge.topAt(cx);
            const float vx = amp * (0.6f + 0.5f * rng.unit());
            const float vy = -90 + 60 * rng.unit();
            const float s = size.lo + rng.unit() * (size.hi - size.lo);
            if (world_.flakes.size() >= kFlakeLimit) continue;
            Flake f;
            f.p = {cx + dx, top - 2};
            f.v = {vx, vy};
            f.size = s;
            f.layer = 1;
            f.kind = kind;
            f.alpha = 1;
            switch (kind) {
            case 4: f.fall = 24 + 16 * rng.unit(); break;
            case 5: f.fall = 30 + 22 * rng.unit(); break;
            case 8:
                f.fall = 560;
                f.alpha = 0.45f + 0.25f * rng.unit();
                break;
            default: f.fall = 45 + 30 * rng.unit(); break;
            }
            f.phase = 6.28f * rng.unit();
            f.sway = 8 + 10 * rng.unit();
            f.swayF = 0.6f + 0.7f * rng.unit();
            f.rot = 6.28f * rng.unit();
            f.spin = 18 * rng.unit() - 9;
            f.seed = rng.unit();
            world_.flakes.push_back(f);
        }
    }
}
