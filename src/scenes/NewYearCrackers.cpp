// Firecracker strings: hung at a click or by themselves, popping from the bottom up
// with a flash, red paper bits and a puff of smoke each.
#include "scenes/NewYear.h"

#include "audio/SoundEffects.h"
#include "core/Random.h"
#include "residents/Cast.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPopEvery = 0.075f;  // seconds between pops
constexpr float kLinger = 0.3f;      // the empty fuse stays this long after the last pop
} // namespace

void NewYear::firecrackers(float2 at) {
    const int n = static_cast<int>(14 + 8 * rng.unit());
    crackers.push_back({at, n, 0, 0, static_cast<float>(n) * kPopEvery});
    if (SoundEffects* s = world_.sound()) s->crackle(at.x, n);
    world_.cast().startle(at);
}

void NewYear::stepCrackers(float dt) {
    for (size_t j = 0; j < crackers.size(); ++j) {
        Cracker& c = crackers[j];
        c.t += dt;
        const int target = static_cast<int>(static_cast<float>(c.n) * std::min(1.f, c.t / c.dur));
        // A long step pops several, in order, each with its own flash, paper and smoke.
        for (int i = c.popped; i < target; ++i) pop(c, i);
        c.popped = std::max(c.popped, target);
    }
    std::erase_if(crackers, [](const Cracker& c) { return c.popped >= c.n && c.t > c.dur + kLinger; });
}

void NewYear::pop(const Cracker& c, int i) {
    const float2 p{c.top.x + (i % 2 == 0 ? -2.4f : 2.4f), c.top.y + 8 + static_cast<float>(c.n - 1 - i) * 3.4f};
    const float fx = 6 * rng.unit() - 3;
    const float fy = 6 * rng.unit() - 3;
    flashes.push_back({{p.x + fx, p.y + fy}, 0});

    const int bits = static_cast<int>(4 + 4 * rng.unit());
    for (int b = 0; b < bits; ++b) {
        // The draws of direction, speed and size are taken even for a bit the full list refuses.
        const float a = 6.283f * rng.unit();
        const float s = 40 + 110 * rng.unit();
        const float size = 2.8f + 1.6f * rng.unit();
        world_.scatter(p, {std::cos(a) * s, std::sin(a) * s * 0.7f - 70}, 3, size, std::nullopt, false);
    }
    const float r = 5 + 4 * rng.unit();
    world_.fireworks().addSmoke(p, r);
}

void NewYear::hangString() {
    // A wide window below the top band takes it near one of its upper corners.
    for (const Win& w : world_.desk.windows) {
        if (!(w.rect.w > 240 && w.rect.minY() > world_.minY + 60)) continue;
        const float offset = 28 + 36 * rng.unit();
        const bool right = rng.unit() >= 0.5f;
        const float x = static_cast<float>(right ? w.rect.maxX() - offset : w.rect.minX() + offset);
        firecrackers({x, static_cast<float>(w.rect.minY()) + 1});
        return;
    }
    if (hangs.empty()) return;
    // Else from under a lantern's tassel cap.
    const Hanging& h = hangs[static_cast<size_t>(rng.below(hangs.size()))];
    const float k = h.style == 0 ? 0.84f : 1.3f;
    const float d = h.len + 1.3f * h.r + 2 * k * h.r;
    firecrackers({h.x + std::sin(h.shownAng) * d, h.top + std::cos(h.shownAng) * d});  // under the tassel as drawn
}
