/*
 * Steps the rain scene: a shower that swells and fades on a timer, dolls swinging under the top
 * bars, fireflies, and an umbrella held at the pointer. update advances the clock first, because
 * the shower's start and the noise are read from it. layout then runs before swingTerus, so newly
 * hung dolls swing in the same step, and stepShower before updateDrops, which spawns beads by the
 * shower's strength. Drips and splashes are appended to the world's shared flake list and are not
 * moved here.
 */
#include "scenes/Rain.h"

#include "core/Random.h"
#include "residents/Cast.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kUmbrellaR = 40, kUmbrellaH = 15;
// emit adds the same 44 to the canopy's y to get back to the hand, so the two must change
// together.
constexpr float kRimAboveGrip = 44;  // the rim line above the hand
} // namespace

void Rain::reset() {
    drops.clear();
    flies.clear();
    terus.clear();
    layoutKey.clear();
    canopy.reset();
    shower = 0;
    showerT = -1;
    // Counted from the running clock, which is not rewound here. The emptied layout key makes the
    // next layout hang new dolls.
    showerAt = clock + 26;
}

void Rain::update(float dt, float2 pointer, bool held) {
    clock += dt;
    if (!active) {
        // Leaving the scene clears it once; the showers wait while away.
        if (!drops.empty() || !terus.empty() || !flies.empty()) reset();
        canopy.reset();
        return;
    }
    layout();
    stepShower(dt);
    swingTerus(dt);
    updateDrops(dt);
    updateFlies(dt);
    // Forgetting the pointer makes the next hold start at zero speed, so a jump between two holds
    // does not tilt the umbrella.
    if (!held) {
        canopy.reset();
        lastPointer.reset();
        tilt = 0;
        return;
    }
    holdUmbrella(dt, pointer);
}

void Rain::stepShower(float dt) {
    if (showerT < 0 && clock > showerAt) {
        showerT = 0;
        // The frogs greet a shower with a call soon after it starts.
        Cast& cast = world_.cast();
        for (const auto& m : cast.men) {
            // Frogs with a nonzero croakN keep their schedule. The new time is on the cast's
            // clock, not this scene's.
            if (m->species == Species::frog && m->croakN == 0) m->nextCroak = cast.clock + 0.6 + 2.2 * static_cast<double>(rng.unit());
        }
    }
    if (showerT < 0) return;
    showerT += dt;
    const float g = showerT / kShowerLength;
    // The power widens the half sine: 6 seconds into the 24, the sine is 0.71 but the shower is
    // already at 0.81. A negative base would give NaN here, which the negated test at the end also
    // turns into 0.
    shower = std::pow(std::sin(kPi * std::min(g, 1.f)), 0.6f);
    if (g >= 1) {
        shower = 0;
        showerT = -1;
        showerAt = clock + 80 + 70 * static_cast<double>(rng.unit());
    }
    // The sine rounds to a hair below 0 at the end; a shower is never negative.
    if (!(shower > 0)) shower = 0;
}

// Rehangs the dolls only when the text made from the screen rectangles changes, so they keep their
// swing from step to step. With no screens the key is empty and no dolls hang.
void Rain::layout() {
    std::string key;
    for (const Rect& r : world_.desk.screens) {
        char text[128];
        std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f,%.3f)", r.x, r.y, r.w, r.h);
        key += text;
    }
    if (key == layoutKey) return;
    layoutKey = key;
    terus.clear();
    const auto& screens = world_.desk.screens;
    for (size_t i = 0; i < screens.size(); ++i) {
        const Rect& s = screens[i];
        const float top = static_cast<float>(i < world_.desk.menuBarBottom.size() ? world_.desk.menuBarBottom[i] : s.minY() + 25);
        for (const float f : {0.1f, 0.86f}) {
            Teru t;
            // On a screen 1000 points wide starting at 0, the first doll hangs between 80 and 120.
            t.x = static_cast<float>(s.minX() + f * s.w) - 20 + 40 * rng.unit();
            t.top = top;
            t.len = 22 + 26 * rng.unit();
            t.r = 9 + 1.5f * rng.unit();
            t.ang = -0.05f + 0.1f * rng.unit();
            t.av = 0;
            t.seed = rng.unit();
            terus.push_back(t);
        }
    }
}

void Rain::swingTerus(float dt) {
    // A damped pendulum pushed by a slow noise and the wind.
    for (Teru& t : terus) {
        // String plus head diameter, at least 40 points, so the divisions below are by a positive
        // length. At 40 a small swing takes about 1.6 seconds.
        const float L = t.len + 2 * t.r;
        const float n = noise1(static_cast<float>(9 * static_cast<double>(t.seed) + 0.4 * clock));
        const float push = 40 * (30 / L) * (0.07f * n + 0.004f * world_.wind);
        const float acc = push - (588 / L) * std::sin(t.ang) - 1.2f * t.av;
        t.av += acc * dt;
        // The angle moves by the speed just updated; using the old speed would feed energy into
        // the swing.
        t.ang += t.av * dt;
    }
}

void Rain::holdUmbrella(float dt, float2 pointer) {
    const float prevX = lastPointer ? lastPointer->x : pointer.x;
    // Dragged to the right, it leans back to the left, against the air.
    const float target = std::min(kTiltLimit, std::max(-kTiltLimit, -0.0006f * (pointer.x - prevX) / std::max(dt, 0.001f)));
    // The cap at 1 keeps a step longer than a sixth of a second from overshooting the target.
    tilt += (target - tilt) * std::min(1.f, 6 * dt);
    lastPointer = pointer;
    const float rim = pointer.y - kRimAboveGrip;
    canopy = Canopy{pointer.x, rim, kUmbrellaR, kUmbrellaH};

    // About seven drips a second from the two ends of the rim, thrown a little outward.
    dripAcc += 7 * dt;
    while (dripAcc > 1) {
        // Paid before the check for room, so a full flake list leaves no backlog to burst out
        // later.
        dripAcc -= 1;
        // The place, speed and size are drawn whether or not the world has room.
        const float s = rng.unit() < 0.5f ? -1.f : 1.f;
        const float px = pointer.x + s * kUmbrellaR * (0.9f + 0.1f * rng.unit());
        const float vx = s * (5 + 15 * rng.unit());
        const float vy = 60 + 80 * rng.unit();
        const float size = 4 + 3 * rng.unit();
        if (world_.flakes.size() >= kMaxFlakes) continue;
        appendWater({px, rim + 2}, {vx, vy}, size);
    }
}

void Rain::splash(float2 p, int n) {
    for (int i = 0; i < n; ++i) {
        const float px = p.x - 1.5f + 3 * rng.unit();
        const float vx = -55 + 110 * rng.unit();
        // y points down, so the negative speed throws the droplet up.
        const float vy = -(80 + 55 * rng.unit());
        const float size = 2.2f + 1.4f * rng.unit();
        if (world_.flakes.size() >= kMaxFlakes) continue;
        appendWater({px, p.y - 0.5f}, {vx, vy}, size);
    }
}

// Appends without checking for room, so callers compare the list with kMaxFlakes first. The append
// may move the list's storage.
void Rain::appendWater(float2 p, float2 v, float size) {
    Flake f;
    f.p = p;
    f.v = v;
    f.fall = 560;
    f.size = size;
    f.alpha = 0.45f + 0.25f * rng.unit();
    f.layer = 1;
    f.kind = 8;
    f.phase = 6.28f * rng.unit();
    f.sway = 8 + 10 * rng.unit();
    f.swayF = 0.6f + 0.7f * rng.unit();
    f.rot = 6.28f * rng.unit();
    f.spin = -9 + 18 * rng.unit();
    f.seed = rng.unit();
    // The caller may be walking this very list by index: no reference into it is kept here.
    world_.flakes.push_back(f);
}

void Rain::fireflies(float2 c) {
    for (int i = 0; i < 6; ++i) {
        // With 22 flies alive, two are added and the other four are skipped.
        if (flies.size() >= kMaxFlies) continue;
        const float a = 6.28f * rng.unit();
        const float2 d{std::cos(a), std::sin(a)};
        Firefly f;
        const float out = 2 + 6 * rng.unit();
        f.p = {c.x + out * d.x, c.y + out * d.y};
        const float speed = 10 + 20 * rng.unit();
        // Place and speed share one direction, so the flies burst outward from the click.
        f.v = {speed * d.x, speed * d.y};
        f.phase = 6.28f * rng.unit();
        f.age = 0;
        f.life = 28 + 17 * rng.unit();
        f.seed = 50 * rng.unit();
        flies.push_back(f);
    }
}

void Rain::updateFlies(float dt) {
    const float minY = world_.minY, maxY = world_.maxY;
    for (Firefly& f : flies) {
        f.age += dt;
        const float w = static_cast<float>(0.5 * clock + static_cast<double>(f.seed));
        // The shifted second sample keeps the two axes from drifting in step.
        const float2 n{noise1(w), noise1(w + 17)};
        f.v.x += (40 * n.x - 0.6f * f.v.x) * dt;
        f.v.y += (40 * n.y - 0.6f * f.v.y) * dt;
        // A soft push back from the top and bottom edges.
        if (f.p.y > maxY - 60) f.v.y -= 30 * dt;
        if (f.p.y < minY + 60) f.v.y += 30 * dt;
        f.p.x += f.v.x * dt;
        f.p.y += f.v.y * dt;
    }
    const float lo = world_.minX - 40, hi = world_.maxX + 40;
    // Flies go by age or past the sides; the top and bottom edges only push them back.
    std::erase_if(flies, [&](const Firefly& f) { return f.age > f.life || f.p.x < lo || f.p.x > hi; });
}

std::optional<float2> Rain::nearestFly(float2 p) const {
    std::optional<float2> best;
    float bestD = 0;
    for (const Firefly& f : flies) {
        const float dx = f.p.x - p.x, dy = f.p.y - p.y;
        // Squared distances order the same as real ones, so no root is needed.
        const float d = dx * dx + dy * dy;
        if (!best || d < bestD) {
            best = f.p;
            bestD = d;
        }
    }
    return best;
}

bool Rain::eatFirefly(float2 p, float d) {
    for (size_t i = 0; i < flies.size(); ++i) {
        const float dx = flies[i].p.x - p.x, dy = flies[i].p.y - p.y;
        if (std::sqrt(dx * dx + dy * dy) < d) {
            // Erasing shifts the later flies down, so the loop ends here, with one fly eaten per
            // call.
            flies.erase(flies.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}
