/*
 * Runs the blossom scene: it steps the petal gust, swings a held sprig on a damped spring and
 * tosses petals into the world's flake list. update carries the sprig's angle and speed from step
 * to step while the hold lasts; perch and emit read that state and yield nothing without a sprig.
 */
#include "scenes/Sakura.h"

#include "core/Random.h"
#include "residents/Cast.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr size_t kFlakeLimit = 9000;

}

// gust is null until the first call, so reset and update reach it through here.
Gust& Sakura::petalGust() {
    if (!gust) gust = std::make_unique<Gust>(world_, 4, Gust::Range{6, 9.5f}, Gust::Range{13, 20}, 260);
    return *gust;
}

void Sakura::reset() {
    petalGust().rearm();
    sprig.reset();
    lastGrip.reset();
}

void Sakura::update(float dt, float2 pointer, bool held) {
    clock += dt;
    // Stepped before the early return, so the gust also hears that the scene is inactive.
    petalGust().update(dt, active);
    if (!active) {
        sprig.reset();
        return;
    }
    if (!held) {
        sprig.reset();
        lastGrip.reset();
        return;
    }
    // A new sprig starts at rest; only the pointer's horizontal speed swings it.
    float ang = sprig ? sprig->ang : kRestAngle;
    float angV = sprig ? sprig->angV : 0;
    // The first step of a hold has no earlier grip, so its speed is zero.
    const float2 g = lastGrip.value_or(pointer);
    const float vx = (pointer.x - g.x) / std::max(dt, 0.001f);
    // A steady 1000 points a second to the right shifts the balance by 0.9 / 30, from 0.1 to 0.07.
    angV += (-5 * angV - 30 * (ang - kRestAngle) - 0.0009f * vx) * dt;
    ang = std::clamp(ang + angV * dt, -0.6f, 0.7f);
    sprig = Sprig{pointer, ang, angV};
    lastGrip = pointer;
}

std::optional<float2> Sakura::perch() const {
    if (!sprig) return std::nullopt;
    const float c = std::cos(sprig->ang), s = std::sin(sprig->ang);
    const float2 o = kPerchOffset;
    // Turns the offset with the sprig. At the rest angle (22.5, 5.75) becomes about (23.0, 3.5): a
    // positive angle raises the perch.
    return float2{sprig->grip.x + o.x * c + o.y * s, sprig->grip.y + o.y * c - o.x * s};
}

void Sakura::toss(float2 p) {
    for (int i = 0; i < kTossPetals; ++i) {
        // A fan upward, from straight left through straight up to straight right.
        const float a = kPi * rng.unit() - kPi;
        const float speed = 60 + 200 * rng.unit();
        const float2 off{12 * rng.unit() - 6, 12 * rng.unit() - 6};
        // The sine is zero or less here, so petals start upward at 40 or more, even those thrown
        // sideways.
        const float2 v{std::cos(a) * speed, std::sin(a) * speed * 0.8f - 40};
        const float size = 4.5f + 3 * rng.unit();
        if (world_.flakes.size() >= kFlakeLimit) continue;
        Flake f;
        f.p = {p.x + off.x, p.y + off.y};
        f.v = v;
        f.size = size;
        f.fall = 24 + 16 * rng.unit();
        f.alpha = 1;
        f.layer = 1;
        f.kind = 4;
        f.phase = 6.28f * rng.unit();
        f.sway = 8 + 10 * rng.unit();
        f.swayF = 0.6f + 0.7f * rng.unit();
        f.rot = 6.28f * rng.unit();
        f.spin = 18 * rng.unit() - 9;
        f.seed = rng.unit();
        world_.flakes.push_back(f);
    }
    // Outside the loop, so birds startle even when the flake list had no room for petals.
    world_.cast().startleBirds(p, kStartleRadius);
}

void Sakura::emit(std::vector<SpriteGPU>& glass, float fade) {
    if (!active || !sprig) return;
    glass.push_back({{sprig->grip.x, sprig->grip.y, kSprigUnit, fade}, {rawValue(SK::sprig), sprig->ang, 0, 0}, {0, 0, 0, 0}});
}
