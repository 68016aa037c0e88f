// The fireworks' light and sprites: light(at:) for the residents, smoke and window
// tops; and every frame the dusk veil, burst flashes and glows, smoke, the streaks of
// climbing shells, the charge glow of a press-and-hold launch and the edge light.
// Stars are not drawn here: the renderer draws `stars` directly.
#include "scenes/Fireworks.h"
#include "scenes/SkyVeil.h"

#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
float smooth01(float x) {
    const float c = std::min(1.f, std::max(0.f, x));
    return (3 - 2 * c) * c * c;
}
float dist(float2 a, float2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
constexpr float kGlow = 4, kSmoke = 8, kBeam = 9;
} // namespace

float4 Fireworks::light(float2 at) const {
    float4 sum{0, 0, 0, 0};
    for (const std::optional<Light>* o : {&handLight, &kidLight}) {
        if (!*o) continue;
        const Light& L = **o;
        const float d = dist(L.p, at) / L.radius;
        const float k = L.peak / (4 * d * d + 1);
        sum.x += L.col.x * k, sum.y += L.col.y * k, sum.z += L.col.z * k;
    }
    for (const Light& L : lights) {
        const float age = static_cast<float>(clock - L.t0);
        const float d = dist(L.p, at) / L.radius;
        const float k = L.peak * (std::exp(-7 * age) + 0.22f * std::exp(-1.1f * age)) / (1 + 2.5f * d * d);
        sum.x += L.col.x * k, sum.y += L.col.y * k, sum.z += L.col.z * k;
    }
    return sum;
}

void Fireworks::addSmoke(float2 p, float r) {
    const float vx = rng.U(-8, 8);
    const float vy = rng.U(-22, -8);
    const float life = rng.U(2.5f, 4.0f);
    const float a = rng.U(0.16f, 0.26f);
    smoke.push_back({p, {vx, vy}, r, clock, life, a, true, {}});
}

SpriteGPU Fireworks::smokeLook(const Smoke& s, float fade) const {
    const float age = static_cast<float>(clock - s.t0);
    const float k1 = std::min(1.f, age / 1.2f);
    const float o = std::min(1.f, std::max(0.f, (age - 0.55f * s.life) / (0.45f * s.life)));
    const float alpha = k1 * (1 - (3 - 2 * o) * o * o) * s.a;
    const float seed = static_cast<float>(std::fmod(s.t0, 97.0));
    const float curl = gpuTime(world_.time);
    if (s.front) return {{s.p.x, s.p.y, s.r, alpha * fade}, {kSmoke, curl, seed, 1}, {0.62f, 0.6f, 0.6f, 1}};
    const float4 L = light(s.p);
    return {{s.p.x, s.p.y, s.r, alpha * fade},
            {kSmoke, curl, seed, 1},
            {0.16f + 0.9f * L.x, 0.17f + 0.9f * L.y, 0.21f + 0.9f * L.z, 1}};
}

bool Fireworks::smokeMoved(const SpriteGPU& shown, const SpriteGPU& now) {
    // Each lane may lag by a third of a level, so that all of them together stay
    // within one. Place and size may lag by a fifth of the radius over the puff's
    // strength in levels: at its steepest a puff changes by about a third of a
    // level over that (twice as much first shows two levels).
    constexpr float kLevel = 0.33f / 255;
    constexpr float kSteepest = 0.2f;
    const float opacity = std::max(shown.a.w, now.a.w);
    const float strength = 255 * opacity * std::max({1.f, now.c.x, now.c.y, now.c.z});
    const float shift = kSteepest * std::min(shown.a.z, now.a.z) / strength;
    const float light = std::max({std::fabs(shown.c.x - now.c.x), std::fabs(shown.c.y - now.c.y),
                                  std::fabs(shown.c.z - now.c.z)});
    // Anything not a number is never held.
    return !(std::fabs(shown.a.x - now.a.x) < shift && std::fabs(shown.a.y - now.a.y) < shift &&
             std::fabs(shown.a.z - now.a.z) < shift && std::fabs(shown.a.w - now.a.w) < kLevel &&
             light * opacity < kLevel && shown.b.z == now.b.z);
}

void Fireworks::emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, float fade, float dt) {
    // 1. Dusk and its veil, one per screen.
    const bool on = active || showing;
    dusk += ((on ? 1.f : 0.f) - dusk) * std::min(1.f, 0.6f * dt);
    if (!on && dusk < 0.002f) dusk = 0;
    // Full dusk is reached, not approached forever: the last steps change the veil
    // over every screen by invisible amounts, and each change redraws whole screens.
    if (on && dusk > 0.998f) dusk = 1;
    if (dusk > 0) addSkyVeil(sky, world_.desk.screens, dusk * veilStrength * fade, 0.012f, 0.016f, 0.045f, 1);

    // 2. Burst flashes and lingering glows.
    for (const Light& L : lights) {
        const float age = static_cast<float>(clock - L.t0);
        const float f = std::exp(-9 * age);
        if (f > 0.02f) sky.push_back({{L.p.x, L.p.y, 0.55f * L.radius, 0.55f * f * L.peak * fade}, {kGlow, 0, 0, 1}, {L.col.x, L.col.y, L.col.z, 1}});
        const float g = smooth01(4 * age) * 0.1f * std::exp(-1.3f * age);
        if (g > 0.01f) {
            const float size = (0.3f + 0.32f * (1 - std::exp(-2.4f * age))) * L.radius;
            sky.push_back({{L.p.x, L.p.y + 6 * age, size, std::min(1.2f, L.peak) * g * fade},
                           {kGlow, 0, 0, 1},
                           {L.col.x, L.col.y, L.col.z, 1}});
        }
    }

    // 3. Smoke: front puffs grey over the scene, burst puffs in the sky, lit by the bursts.
    // A burst puff is wide and faint and drifts a few points a second: its look is
    // taken anew only once the change would show, and held between.
    for (Smoke& s : smoke) {
        const SpriteGPU now = smokeLook(s, fade);
        if (s.front) {
            front.push_back(now);
            continue;
        }
        if (!s.shown || smokeMoved(*s.shown, now)) s.shown = now;
        sky.push_back(*s.shown);
    }

    // 4. Climbing shells: a tapering streak and a head glow.
    for (const Rising& r : rising) {
        const double u = (clock - r.t0) / r.dur;
        const float2 head = climbAt(r, clock);
        const double back = std::max(0.0, u - (r.shaku ? 0.16 : 0.09));
        const float2 tail = climbAt(r, r.t0 + back * r.dur);
        const float phi = 0.75f + 0.25f * std::sin(static_cast<float>(std::fmod(47 * clock, 6.283185307179586)) + r.from.x);
        sky.push_back({{tail.x, tail.y, r.shaku ? 1.6f : 1.0f, 0.8f * phi * fade}, {kBeam, 1, 0.66f, 0.36f}, {head.x, head.y, 1, 0}});
        sky.push_back({{head.x, head.y, r.shaku ? 14.f : 8.f, 0.45f * phi * fade}, {kGlow, 0, 0, 1}, {1, 0.72f, 0.42f, 1}});
    }

    // 5. The charge glow of a press-and-hold launch.
    if (hand) {
        const float c = charge(clock - hand->t0);
        const float pulse = c >= 0.98f ? 0.8f + 0.2f * std::sin(static_cast<float>(std::fmod(12 * clock, 6.283185307179586))) : 1.f;
        const float2 h = hand->at;
        front.push_back({{h.x, h.y, (60 * c + 20) * pulse, (0.4f * c + 0.3f) * fade}, {kGlow, 0, 0, 1}, {1, 0.46f, 0.16f, 1}});
        front.push_back({{h.x, h.y, 9 * c + 6, (0.25f * c + 0.7f) * fade}, {kGlow, 0, 0, 1}, {1, 0.7f, 0.36f, 1}});
        front.push_back({{h.x, h.y, (2.6f * c + 2) * pulse, fade}, {kGlow, 0, 0, 1}, {1, 0.95f, 0.82f, 1}});
    }

    // 6. Window tops and the Dock catch the colour of nearby light.
    if (lights.empty() && !handLight && !kidLight) return;
    auto edge = [&](float x0, float x1, float y) {
        const float len = x1 - x0;
        if (!(len > 0)) return;
        const int n = std::max(1, static_cast<int>(len / 40));
        const float step = len / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            const float a = x0 + step * static_cast<float>(i), b = a + step;
            const float4 E = light({(a + b) / 2, y});
            const float F = std::max(E.x, std::max(E.y, E.z));
            if (!(F > 0.03f)) continue;
            front.push_back({{a, y, 1.2f, std::min(0.7f, 0.6f * F) * fade}, {kBeam, E.x / F, E.y / F, E.z / F}, {b, y, 0, 0}});
        }
    };
    for (const Win& w : world_.desk.windows)
        edge(static_cast<float>(w.rect.minX()) + 8, static_cast<float>(w.rect.maxX()) - 8, static_cast<float>(w.rect.minY()) + 0.5f);
    if (world_.desk.dock) {
        const Rect& d = *world_.desk.dock;
        edge(static_cast<float>(d.minX()) + 14, static_cast<float>(d.maxX()) - 14, static_cast<float>(d.minY()) + 0.5f);
    }
}
