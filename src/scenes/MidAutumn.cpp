/*
 * Steps the night scene while it is active: the moonrise first, then the clouds that are placed by
 * the moon, the cakes, the mortar and the lantern. The live sky is copied into shownRise and
 * shownClouds at intervals, and shownMoon() works from that copy while light() uses the live rise.
 * Cakes either fall or rest on a ledge through a weak pointer, so a ledge that disappears simply
 * lets its cake drop. Everything that needs the moon first asks moon(), which is empty when the
 * scene is off or there is no screen.
 */
#include "scenes/MidAutumn.h"

#include "core/Random.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
float smooth(float c) { return c * c * (3 - 2 * c); }
float len(float2 d) { return std::sqrt(d.x * d.x + d.y * d.y); }
} // namespace

// The clock and nextCake run on, so a cake id from before a reset can't match a later cake.
void MidAutumn::reset() {
    rise = 0;
    clouds.clear();
    shownRise = 0;
    shownClouds.clear();
    cakes.clear();
    mortar.reset();
    lantern.reset();
}

std::optional<MidAutumn::Moon> MidAutumn::moonAt(float risen) const {
    if (!active || world_.desk.screens.empty()) return std::nullopt;
    const Rect& s = world_.desk.screens.front();
    const float k = smooth(clamp01(risen));
    const float W = static_cast<float>(s.w), H = static_cast<float>(s.h);
    // On a 1440 by 900 screen at the origin the moon climbs from y = 468 to y = 225 at x = 1094,
    // with a radius of 76.5.
    return Moon{{static_cast<float>(s.x) + 0.76f * W, static_cast<float>(s.y) + (0.52f - 0.27f * k) * H},
                0.085f * std::min(W, H)};
}

// The pointer leads into the vector, so it is good only until a cake is added or removed.
MidAutumn::Cake* MidAutumn::cake(int id) {
    for (Cake& c : cakes)
        if (c.id == id) return &c;
    return nullptr;
}

float4 MidAutumn::light(float2 q) const {
    float4 l;
    if (const auto m = moon()) {
        // Moonlight halves from under the moon to 1200 points aside and stays at half beyond.
        const float e = 1 - std::min(0.5f, std::fabs(q.x - m->p.x) / 2400);
        // Full moonlight comes at a third of the rise, about 4.7 s in.
        const float f = smooth(clamp01(3 * rise));
        l = {0.18f * f * e, 0.2f * f * e, 0.26f * f * e, 0};
    }
    if (lantern) {
        const float d = len({lantern->ball.x - q.x, lantern->ball.y - q.y}) / 120;
        // The lantern gives 0.7 at its ball and a quarter of that, 0.175, at 120 points.
        const float g = 0.7f / (1 + 3 * d * d);
        l.x += g;
        l.y += 0.6f * g;
        l.z += 0.3f * g;
    }
    return l;
}

void MidAutumn::update(float dt, float2 pointer, bool held) {
    clock += dt;
    if (!active) {
        // Leaving the scene sets the moon down once; each return starts a new moonrise.
        if (rise > 0) reset();
        return;
    }
    rise = std::min(1.f, rise + dt / 14);
    stepClouds(dt);
    // A cloud come or gone is taken at once (they come and go beyond the screen's sides).
    if (std::floor(clock * kSkyTakes) != std::floor((clock - dt) * kSkyTakes) || shownClouds.size() != clouds.size())
        takeSky();
    updateCakes(dt);
    if (mortar) {
        mortar->t += dt;
        mortar->squash = std::max(0.f, mortar->squash - 6 * dt);
    }
    stepLantern(dt, pointer, held);
}

void MidAutumn::takeSky() {
    shownRise = rise;
    shownClouds = clouds;
}

void MidAutumn::stepClouds(float dt) {
    const auto m = moon();
    if (!m) return;
    const Rect& s = world_.desk.screens.front();
    const float left = static_cast<float>(s.minX()), right = static_cast<float>(s.maxX());
    // While there is room, a new cloud comes about every 6.7 s on average, whatever the step
    // length.
    if (clouds.size() < kMaxClouds && rng.unit() < 0.15f * dt) {
        Cloud c;
        const bool fromLeft = rng.unit() < 0.5f;
        const float speed = 6 + 6 * rng.unit();
        // Starts 120 points outside, within the 200 point limit below, or it would be erased in
        // the step that made it.
        c.p.x = fromLeft ? left - 120 : right + 120;
        c.v = fromLeft ? speed : -speed;
        // Between 1.4 radii above the moon's centre and 1.2 below, so the clouds drift across or
        // close by it.
        c.p.y = m->p.y + m->r * (-1.4f + 2.6f * rng.unit());
        c.r = m->r * (0.6f + 0.5f * rng.unit());
        c.seed = 50 * rng.unit();
        c.a = 0.25f + 0.2f * rng.unit();
        clouds.push_back(c);
    }
    for (Cloud& c : clouds) c.p.x += (c.v + 0.05f * world_.wind) * dt;
    std::erase_if(clouds, [&](const Cloud& c) { return c.p.x < left - 200 || c.p.x > right + 200; });
}

void MidAutumn::updateCakes(float dt) {
    for (Cake& c : cakes) {
        c.age += dt;
        if (c.held) continue;  // the rabbit moves it
        const auto s = c.surf.lock();
        if (!s) {
            c.v.y += 900 * dt;
            const float y0 = c.p.y;
            c.p = {c.p.x + c.v.x * dt, c.p.y + c.v.y * dt};
            c.rot += c.vr * dt;
            if (c.v.y > 0) {
                // Tests the whole stretch from the old centre to the new underside, so a fast cake
                // can't skip a thin ledge. The test on v.y lets a rising cake pass.
                if (const auto hit = world_.landing(c.p.x, y0, c.p.y + kCakeHalf, true)) {
                    c.p.y = hit->top - kCakeHalf;
                    // Above 260 points/s it bounces with a quarter of the speed, 400 becoming 100
                    // upward, and starts a point clear of its resting height. Slower cakes settle.
                    if (c.v.y > 260) {
                        c.p.y = hit->top - 5.6f;
                        c.v = {0.4f * c.v.x, -0.25f * c.v.y};
                    } else {
                        // The hit gives a plain pointer, so the owning entry is looked up to get
                        // something the weak pointer can follow.
                        for (const auto& sp : world_.surfaces)
                            if (sp.get() == hit->surface) c.surf = sp;
                        c.v = {0, 0};
                    }
                }
            }
            continue;
        }
        const int col = roundToInt(static_cast<double>(c.p.x - s->x0));
        if (s->alive && col >= 0 && col <= s->n - 1) {
            // It rides the pile as it grows, melts or moves with its window, and settles flat.
            c.p.y = s->topAt(c.p.x) - kCakeHalf;
            c.rot *= std::max(0.f, 1 - 10 * dt);
        } else {
            // Off the ledge's columns or on a dead ledge, it lets go and falls from the next step.
            c.surf.reset();
        }
    }
    const float floor = world_.maxY + 40;
    // Four bites finish a cake; one that missed every ledge goes 40 points below the world.
    std::erase_if(cakes, [&](const Cake& c) { return c.bites > 3 || c.p.y > floor; });
}

void MidAutumn::stepLantern(float dt, float2 pointer, bool held) {
    if (!held) {
        lantern.reset();  // it vanishes at once
        return;
    }
    // Starts 34 points below the string's upper end, a little more than its 32, so it hangs taut
    // from the first step.
    if (!lantern) lantern = Lantern{{pointer.x, pointer.y + 36}, {0, 0}};
    Lantern& l = *lantern;
    const float damp = std::max(0.f, 1 - 2 * dt);
    l.v = {l.v.x * damp, (l.v.y + 280 * dt) * damp};
    l.ball = {l.ball.x + l.v.x * dt, l.ball.y + l.v.y * dt};
    // The string: never longer than its length; taut, it takes the outward speed and never pushes.
    const float2 anchor{pointer.x, pointer.y + 2};
    const float2 d{l.ball.x - anchor.x, l.ball.y - anchor.y};
    const float dist = len(d);
    if (dist > kLanternString) {
        const float2 n{d.x / dist, d.y / dist};
        l.ball = {anchor.x + kLanternString * n.x, anchor.y + kLanternString * n.y};
        const float out = l.v.x * n.x + l.v.y * n.y;
        if (out > 0) l.v = {l.v.x - n.x * out, l.v.y - n.y * out};
    }
    // Between -40 and 40 the face stays as it was, so small pointer movements don't flip it.
    if (world_.cursorV.x > 40) lanternFace = 1;
    else if (world_.cursorV.x < -40) lanternFace = -1;
}

void MidAutumn::dropCake(float2 q) {
    if (cakes.size() >= kMaxCakes) return;  // clicks beyond six cakes are ignored
    Cake c;
    c.id = nextCake;
    c.p = q;
    // A small upward hop with a random drift, so cakes dropped at one spot spread out.
    c.v = {60 * rng.unit() - 30, -60};
    c.rot = 0.6f * rng.unit() - 0.3f;
    c.vr = 8 * rng.unit() - 4;
    cakes.push_back(c);
    nextCake += 1;
}
