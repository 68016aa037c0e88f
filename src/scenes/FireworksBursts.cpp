// Shell bursts: each kind is a recipe of star count, speed, drag, gravity, life,
// colours and tail; some add a core, a second ring or delayed secondary explosions
// (fireworks events). Every burst then adds a light, smoke, a boom and, when big,
// the children's cheer.
#include "scenes/Fireworks.h"

#include "audio/SoundEffects.h"
#include "core/Random.h"
#include "residents/Cast.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {

// A sphere star's recipe. Speed is S x m x f (f drawn per star when spread is set),
// intensity is `intensity` x the direction's brightness when facing is set.
struct SphereRecipe {
    // The recipes below fill this struct by position, so a field added or moved in the middle
    // shifts each value after it. New fields belong at the end, with a default.
    float m = 1;
    bool spread = true;
    float k = 2.2f, g = 30;
    float lifeLo = 1, lifeHi = 1;
    float4 colA, colB;
    float change = 2;
    float intensity = 1;
    bool facing = true;
    float tail = 0, grain = 0, strobe = 0;
    int flags = 0;
};

// Where a star is at age t without wind.
float2 starPoint(float2 p, float2 v, float k, float g, float t) {
    // Closed form of motion under drag k and gravity g, where e is the integral of exp(-k t).
    // Velocity tends to g / k downwards, and a sideways speed v covers v / k in the end. k must
    // not be zero.
    const float e = (1 - std::exp(-k * t)) / k;
    return {p.x + v.x * e, p.y + (g / k) * t + (v.y - g / k) * e};
}

} // namespace

void Fireworks::burst(Shell shell, float2 p, float s, int col, int col2) {
    const auto scr = mainScreen();
    const float W = scr ? scr->z - scr->x : 0, H = scr ? scr->w - scr->y : 0;
    // On a 1440 by 900 screen with s = 1, R is 180 and S is 396. Without a screen both are 0, so
    // stars start with no speed, yet the rest of the burst still runs.
    const float R = 0.2f * std::min(W, H) * s;
    // 2.2 is the usual drag, so a star leaving at S travels S / 2.2 = R before it stalls. That
    // makes m in a recipe the share of R reached, as long as its k stays 2.2.
    const float S = 2.2f * R;
    // col and col2 must not be negative: % keeps the sign, and the cast would turn it into a huge
    // index.
    const float4 A = palette[static_cast<size_t>(col % 9)];
    const float4 B = palette[static_cast<size_t>(col2 % 9)];

    // Flattens 3D directions onto the screen: x and y set the velocity, while z only shades the
    // star. With facing set, z = 1 gives full intensity and z = -1 gives 0.56 of it, which makes
    // the ball look round.
    auto sphere = [&](float2 at, int n, const SphereRecipe& r) {
        const std::vector<float4> dirs = sphereDirs(n);
        for (const float4& d : dirs) {
            // f and life are drawn in separate statements because C++ leaves the order of
            // evaluation of call arguments open.
            const float f = r.spread ? rng.U(0.95f, 1.04f) : 1.f;
            const float life = rng.U(r.lifeLo, r.lifeHi);
            const float I = r.facing ? r.intensity * (0.78f + 0.22f * d.z) : r.intensity;
            const float sp = S * r.m * f;
            addStar(at, {d.x * sp, d.y * sp}, life, r.k, r.g, r.colA, I, r.colB, r.change, r.tail, r.grain, r.strobe,
                    r.flags);
        }
    };
    // b is the floor for small shells: count(150, 50) gives 200 at s = 1 and 125 at s = 0.5.
    auto count = [s](float a, float b) { return static_cast<int>(a * s + b); };

    switch (shell) {
    case Shell::botan:
        sphere(p, count(150, 50), {1, true, 2.2f, 30, 1.7f, 2.2f, A, A, 2, 1, true, 0.07f, 0, 0, StarFlag::wider});
        break;
    case Shell::kiku:
        sphere(p, count(150, 50), {1, true, 2.2f, 34, 1.9f, 2.5f, A, A, 2, 1, true, 0.42f, 0, 0, 0});
        break;
    case Shell::yanagi:
        // Low drag and strong gravity make the droop: stars reach 0.85 x 2.2 / 1.6 = 1.17 R
        // sideways, and their fall tends to 52 / 1.6 = 32.5 a second, against 13.6 for the botan.
        sphere(p, count(90, 30), {0.85f, true, 1.6f, 52, 3.6f, 4.6f, gold, gold, 2, 0.9f, true, 2.2f, 0.35f, 0, 0});
        break;
    case Shell::kamuro: {
        const float4 warm{1, 0.7f, 0.34f, 1};
        sphere(p, count(120, 40), {0.95f, true, 1.45f, 60, 4.2f, 5.4f, warm, warm, 2, 1.05f, true, 2.6f, 0.85f, 0, 0});
        break;
    }
    case Shell::henka: {
        // The one recipe in this switch that passes two separate colours, and so the one with a
        // change other than 2.
        sphere(p, count(140, 40), {1, true, 2.2f, 34, 2.1f, 2.6f, A, B, 0.48f, 1, true, 0.38f, 0, 0, 0});
        // The core takes a third palette entry, wrapped round: col2 = 7 gives (7 + 4) % 9 = 2.
        const float4 C = palette[static_cast<size_t>((col2 + 4) % 9)];
        sphere(p, count(60, 20), {0.48f, true, 2.2f, 30, 1.6f, 2.0f, C, C, 2, 1, true, 0.1f, 0, 0, 0});
        break;
    }
    case Shell::ring: {
        // Draws a circle seen at an angle. cos(tilt) squashes it to between 0.99 and 0.36 of its
        // height, then spin turns the ellipse on the screen. Each call draws its own tilt and
        // spin, so two rings seldom line up.
        auto ring = [&](int n, float speed, float lifeLo, float lifeHi, float4 c, float tail) {
            const float tilt = rng.U(0.15f, 1.2f);
            const float spin = rng.U(0, 6.28f);
            const float cs = std::cos(spin), sn = std::sin(spin);
            for (int i = 0; i < n; ++i) {
                const float th = 6.283f * static_cast<float>(i) / static_cast<float>(n);
                const float x = std::cos(th), y = std::sin(th) * std::cos(tilt);
                // Speeds stay within 2 percent of each other, tighter than a sphere's spread, so
                // the ring keeps a thin outline.
                const float v = speed * rng.U(0.98f, 1.02f);
                const float life = rng.U(lifeLo, lifeHi);
                addStar(p, {(x * cs - y * sn) * v, (x * sn + y * cs) * v}, life, 2.2f, 30, c, 1.1f, c, 2, tail, 0, 0, 0);
            }
        };
        ring(count(70, 24), S, 1.8f, 2.3f, A, 0.18f);
        if (rng.unit() < 0.5f) ring(count(50, 16), 0.6f * S, 1.6f, 2.0f, B, 0.18f);
        break;
    }
    case Shell::palm: {
        // The cast drops the fraction: a draw of 0.5 gives 7.5 and so 7 arms.
        const int arms = static_cast<int>(6 + 3 * rng.unit());
        const float base = rng.U(0, 6.28f);
        for (int i = 0; i < arms; ++i) {
            const float th = 6.283f * static_cast<float>(i) / static_cast<float>(arms) + base;
            const float life = rng.U(2.2f, 2.8f);
            addStar(p, {std::cos(th) * 0.9f * S, std::sin(th) * 0.9f * S}, life, 1.7f, 70, gold, 1.6f, gold, 2, 0.75f,
                    0.3f, 0, StarFlag::wide);
        }
        // A fixed 40 stars, unlike the other cores that scale with s. Only their speed follows the
        // shell's size.
        sphere(p, 40, {0.35f, true, 2.2f, 30, 1.2f, 1.6f, A, A, 2, 1, true, 0.08f, 0, 0, 0});
        break;
    }
    case Shell::crossette: {
        const std::vector<float4> dirs = sphereDirs(count(14, 8));
        for (const float4& d : dirs) {
            // L is both the carrier star's life and the delay of its split, so the four children
            // appear just as it goes out.
            const float L = rng.U(0.9f, 1.1f);
            const float2 V{d.x * 0.8f * S, d.y * 0.8f * S};
            addStar(p, V, L, 2.2f, 40, A, 1.2f, A, 2, 0.3f, 0, 0, 0);
            // The drag and gravity here must match those given to addStar above, or the children
            // would start away from where the carrier ended. Wind is left out of this sum.
            const float2 q = starPoint(p, V, 2.2f, 40, L);
            // The event runs after burst has returned, so the locals are captured by value. Its
            // time is absolute on clock, not a delay.
            events.push_back({clock + static_cast<double>(L), [this, q, S, A] {
                                  const float a = rng.U(0, 6.28f);
                                  for (int j = 0; j < 4; ++j) {
                                      // 1.5708 is a quarter turn, so the children form a cross,
                                      // turned as a whole by a.
                                      const float th = a + 1.5708f * static_cast<float>(j);
                                      const float life = rng.U(0.8f, 1.1f);
                                      addStar(q, {std::cos(th) * 0.32f * S, std::sin(th) * 0.32f * S}, life, 2.2f, 40,
                                              A, 1.1f, A, 2, 0.25f, 0, 0, 0);
                                  }
                                  if (SoundEffects* snd = sound()) snd->crackle(q.x, 2);
                              }});
        }
        break;
    }
    case Shell::senrin: {
        sphere(p, 30, {0.5f, true, 2.2f, 30, 0.5f, 0.7f, gold, gold, 2, 0.6f, true, 0.1f, 0, 0, 0});
        const std::vector<float4> dirs = sphereDirs(count(9, 5));
        for (const float4& d : dirs) {
            const int c = static_cast<int>(rng.below(9));
            // Each small burst has its own delay, so events are not appended in time order.
            const float delay = rng.U(0.35f, 0.75f);
            // The centres are set directly at up to 0.75 R from p. They do not follow the gold
            // core stars, which have their own speed and life.
            const float2 q{p.x + d.x * 0.75f * R, p.y + d.y * 0.75f * R};
            events.push_back({clock + static_cast<double>(delay), [this, q, c, S, R] {
                                  const float4 C = palette[static_cast<size_t>(c)];
                                  const std::vector<float4> small = sphereDirs(26);
                                  for (const float4& e : small) {
                                      const float f = rng.U(0.95f, 1.04f);
                                      const float life = rng.U(0.9f, 1.3f);
                                      const float sp = S * 0.24f * f;
                                      addStar(q, {e.x * sp, e.y * sp}, life, 2.2f, 30, C, 1.1f * (0.78f + 0.22f * e.z), C,
                                              2, 0.05f, 0, 0, 0);
                                  }
                                  // clock is read when the event runs, so the flash starts with
                                  // the small burst and not with the parent shell.
                                  lights.push_back({q, C, clock, 0.25f, 0.5f * R});
                                  if (SoundEffects* snd = sound()) snd->crackle(q.x, 1);
                              }});
        }
        break;
    }
    case Shell::strobe: {
        // The stars ignore col here, but the shared light after the switch still takes its tint
        // from A.
        const float4 pale = palette[7];
        sphere(p, count(110, 30), {0.9f, true, 1.9f, 46, 2.6f, 3.4f, pale, pale, 2, 1, true, 0.05f, 0, 7, 0});
        break;
    }
    }

    // Light, smoke, boom, the latest burst and the cheer.
    lights.push_back({p, {0.4f + 0.6f * A.x, 0.4f + 0.6f * A.y, 0.4f + 0.6f * A.z, 1}, clock, 0.3f + 0.9f * s, 2.2f * R});
    // A size of 0.45 gives 4 puffs and a size of 1 gives 6.
    const int puffs = static_cast<int>(3 * s + 3);
    for (int i = 0; i < puffs; ++i) {
        const float ox = rng.unit(), oy = rng.unit();
        const float vx = rng.U(-4, 4), vy = rng.U(-6, 2);
        const float r = R * rng.U(0.3f, 0.55f);
        const float life = rng.U(9, 16);
        const float a = rng.U(0.05f, 0.09f);
        // 2 * ox - 1 maps a draw from 0..1 to -1..1, which scatters puffs over a square around p.
        // false puts them in the sky layer, where emit lights them by the bursts, and the empty
        // last field makes emit take a first look.
        smoke.push_back({{p.x + 0.45f * R * (2 * ox - 1), p.y + 0.45f * R * (2 * oy - 1)}, {vx, vy}, r, clock, life, a, false, {}});
    }
    if (SoundEffects* snd = sound())
        snd->boom(p.x, p.y, s, shell == Shell::kamuro || shell == Shell::senrin || shell == Shell::strobe);
    lastBurst = {p, clock};
    if (s > 1.12f || shell == Shell::senrin) world_.cast().cheer();
}

void Fireworks::shakuBurst(float2 p, int col, int col2) {
    const auto scr = mainScreen();
    const float W = scr ? scr->z - scr->x : 0, H = scr ? scr->w - scr->y : 0;
    // Twice the R of an ordinary shell with s = 1, and with no size factor: 360 on a screen 900
    // high.
    const float Rb = 0.4f * std::min(W, H);
    const float Sb = 2.2f * Rb;
    const float4 A = palette[static_cast<size_t>(col % 9)];
    const float4 B = palette[static_cast<size_t>(col2 % 9)];
    const float4 C = palette[static_cast<size_t>((col2 + 3) % 9)];

    // Like sphere in burst, but with drag fixed at 2.2, so m is directly the share of Rb that a
    // layer reaches.
    auto shell = [&](int n, float m, float intensity, float lifeLo, float lifeHi, float g, float4 a, float4 b,
                     float change, float tail, float grain) {
        const std::vector<float4> dirs = sphereDirs(n);
        for (const float4& d : dirs) {
            const float f = rng.U(0.95f, 1.04f);
            const float life = rng.U(lifeLo, lifeHi);
            const float sp = Sb * m * f;
            addStar(p, {d.x * sp, d.y * sp}, life, 2.2f, g, a, intensity * (0.78f + 0.22f * d.z), b, change, tail, grain,
                    0, 0);
        }
    };
    // Three nested layers reach about 1, 0.56 and 0.3 of Rb. The inner ones live at most 2.7
    // seconds and the outer at least 4.2, so the ball empties from the middle while the outer
    // stars last.
    shell(520, 1, 1.15f, 4.2f, 5.2f, 26, A, gold, 0.42f, 0.6f, 0.35f);
    shell(170, 0.56f, 1.05f, 2.2f, 2.7f, 28, B, B, 2, 0.2f, 0);
    shell(80, 0.3f, 1.1f, 1.8f, 2.2f, 26, C, C, 2, 0.08f, 0);

    lights.push_back({p, {0.5f + 0.5f * A.x, 0.5f + 0.5f * A.y, 0.5f + 0.5f * A.z, 1}, clock, 1.5f, 2.4f * Rb});
    for (int i = 0; i < 12; ++i) {
        const float ox = rng.unit(), oy = rng.unit();
        const float vx = rng.U(-4, 4), vy = rng.U(-6, 2);
        const float r = Rb * rng.U(0.25f, 0.45f);
        const float life = rng.U(12, 18);
        const float a = rng.U(0.05f, 0.08f);
        smoke.push_back({{p.x + 0.5f * Rb * (2 * ox - 1), p.y + 0.5f * Rb * (2 * oy - 1)}, {vx, vy}, r, clock, life, a, false, {}});
    }
    if (SoundEffects* snd = sound()) snd->boom(p.x, p.y, 2.4f, true);
    lastBurst = {p, clock};
    world_.cast().cheer();
}
