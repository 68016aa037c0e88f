// Throws, knocked-off hats, splats on the glass and sparkles.
//
// A throw starts here (the director's fights and the lingering pointer, and a grudge
// paid back); the scoop and the windup that carry it out come with the snowballs.
// Until then a resident sent to scoop gives its throw up at once, the way a throw
// with nothing left to aim at is given up.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>
#include <string>

using namespace castmath;

namespace {
using Act = Snowman::Act;

std::string describe(const Target& t) {
    if (t.isGlass()) return "glass";
    const auto b = t.resident();
    return "snowman(" + (b ? std::to_string(b->id) : std::string("gone")) + ")";
}

int columnUnder(const Surface& s, float x) {
    const int c = roundToInt(static_cast<double>(x - s.x0));
    return c >= 0 && c < s.n ? c : -1;
}
} // namespace

// ============================================================================
// [SECTION] Throws
// ============================================================================

void Cast::startThrow(Snowman& m, const Target& target, int chain) {
    if (debugLog) debugLine("startThrow " + std::to_string(m.id) + " -> " + describe(target) + " chain " + std::to_string(chain));
    dropProject(m);
    m.target = target;
    m.chain = chain;
    if (!target.isGlass()) {
        if (const auto b = target.resident()) {
            m.side = b->x >= m.x ? 1.f : -1.f;
            if (b->isFree()) {
                // The target stops and turns to face the thrower.
                if (b->act == Act::walk) {
                    b->hopT = -1;
                    b->lift = 0;
                }
                b->act = Act::idle;
                b->t = 0;
                b->timer = 3.2f;
                b->side = m.x >= b->x ? 1.f : -1.f;
                b->facing.target = 0.55f * b->side;
            }
        }
    } else {
        m.side = world_.cursor.x >= m.x ? 1.f : -1.f;
    }
    m.facing.target = 0.8f * m.side;
    m.act = Act::scoop;
    m.t = 0;
}

void Cast::scoop(Snowman& m, float) {
    // Given up quietly until snowballs fly.
    becomeIdle(m, 1);
    m.held = 0;
    m.target.reset();
}

void Cast::windup(Snowman& m, float) {
    becomeIdle(m, 1);
    m.held = 0;
    m.target.reset();
}

void Cast::recoil(Snowman& m, float) {
    m.squint = 1;
    m.mouth = -0.6f;  // a wince
    if (m.t > 0.75f) {
        becomeIdle(m, 0.3f + 0.6f * rng.unit());
        m.lean.target = 0;
    }
}

// ============================================================================
// [SECTION] Hats
// ============================================================================

void Cast::knockHat(Snowman& m, float dir) {
    if (!m.hatOn || m.hat <= 0) return;
    m.hatOn = false;
    Hat h;
    h.p = m.world(m.headTopLocal());
    const float u1 = rng.unit();
    const float u2 = rng.unit();
    h.v = {(60 + 80 * u1) * dir, -(160 + 90 * u2)};
    h.rot = m.lean.x;
    h.vr = (5 + 6 * rng.unit()) * dir;
    h.type = m.hat;
    h.headR = m.headR;
    h.owner = m.weak_from_this();
    hats.push_back(h);
}

void Cast::updateHats(float dt) {
    for (Hat& h : hats) {
        h.age += dt;
        if (h.resting) {
            // It rides its pile as the pile grows, shrinks or moves.
            const auto s = h.surf.lock();
            if (!s || !s->alive || columnUnder(*s, h.p.x) < 0) {
                h.resting = false;
            } else {
                h.p.y = s->topAt(h.p.x) + 0.6f;
            }
            h.rot = h.rot + (0 - h.rot) * std::min(1.f, 6 * dt);
            continue;
        }
        h.v.y = h.v.y + 700 * dt;
        h.rot = h.rot + h.vr * dt;
        const float y0 = h.p.y;
        h.p.x = h.p.x + h.v.x * dt;
        h.p.y = h.p.y + h.v.y * dt;
        if (h.v.y > 0) {
            if (const auto landing = world_.landing(h.p.x, y0 - 2, h.p.y + 1, true)) {
                h.p.y = landing->top + 0.6f;
                h.resting = true;
                h.surf = ledgeOf(landing->surface);
                h.rot = std::remainder(h.rot, 2 * kPi) * 0.25f;
                world_.burst({h.p.x, landing->top}, 3, 25, 2.5f, 0.6f);
            }
        }
    }
    const float bottom = world_.maxY + 60;
    std::erase_if(hats, [&](const Hat& h) {
        const auto owner = h.owner.lock();
        return h.p.y > bottom || !owner || (owner->hatOn && h.resting);
    });
}

// ============================================================================
// [SECTION] Splats and sparkles
// ============================================================================

void Cast::updateSplats(float dt) {
    for (Splat& s : splats) {
        s.age += dt;
        s.life -= dt;
        if (s.age > 0.9f) {
            s.vy = std::min(s.vy + 5 * dt, 9.f);
            s.p.y = s.p.y + s.vy * dt;
        }
    }
    std::erase_if(splats, [](const Splat& s) { return s.life <= 0; });

    const float drag = 1 - std::min(0.5f, 2 * dt);
    for (Star& s : stars) {
        s.life -= dt;
        s.p.x = s.p.x + s.v.x * dt;
        s.p.y = s.p.y + s.v.y * dt;
        s.v.x = s.v.x * drag;
        s.v.y = s.v.y * drag;
    }
    std::erase_if(stars, [](const Star& s) { return s.life <= 0; });
}

void Cast::sparkle(float2 p, int n, bool warm) {
    const float4 c = warm ? float4{1, 0.85f, 0.45f, 1} : float4{0.9f, 0.96f, 1, 1};
    for (int i = 0; i < n; ++i) {
        const float a = kPi * rng.unit() - kPi;  // upward: y grows downward
        const float speed = 20 + 40 * rng.unit();
        Star s;
        s.v = {speed * std::cos(a), speed * std::sin(a)};
        const float dx = 12 * rng.unit() - 6;
        const float dy = 8 * rng.unit() - 4;
        s.p = {p.x + dx, p.y + dy};
        s.r = 2.5f + 2 * rng.unit();
        s.life = 0.5f + 0.4f * rng.unit();
        s.maxLife = 0.9f;
        s.c = c;
        stars.push_back(s);
    }
}
