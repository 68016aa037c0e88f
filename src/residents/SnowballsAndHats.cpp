// Throws, knocked-off hats, splats on the glass and sparkles.
//
// A fight runs idle -> scoop (0.8 s) -> windup (0.42 s) -> release -> idle. A thrown
// ball flies in one of three ways: an arc under gravity at another resident, a ball
// toward the viewer that bursts on the glass, and the user's ball flying into the
// scene (its flight and arrival are with the pointer). A hit resident recoils, may
// lose its hat and usually bears a grudge that it pays back at its next idle step.
//
// Index: [SECTION] Throws, Shots, Hits, Hats, Splats and sparkles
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
    if (m.t < 0.38f) {
        // Bend down.
        m.lean.target = -0.42f * m.side;
        m.armF.target = -1.25f;
        m.squash.target = 0.9f;
    } else if (m.t < 0.5f) {
        if (m.held == 0) {
            // Once: a handful of snow from beside the feet.
            m.held = 2.7f;
            const float sx = m.x + 18 * m.side;
            if (const auto s = m.surf.lock()) s->dig(sx, 10, 1.6f);
            if (world_.puffs.size() <= 1600) world_.puffs.push_back({{sx, m.groundY - 1}, {0, -14}, 2.5f, 0.5f, 0.5f, 0.5f});
        }
    } else if (m.t < 0.8f) {
        // Straighten up.
        m.lean.target = 0;
        m.armF.target = 0.25f;
        m.squash.target = 1;
    } else {
        auto giveUp = [&] {
            becomeIdle(m, 1);
            m.held = 0;
            m.target.reset();
        };
        if (!m.target) {
            giveUp();
            return;
        }
        if (!m.target->isGlass()) {
            // A target that has gone, is in the air or stands on nothing is let be.
            const auto b = m.target->resident();
            if (!b || Snowman::isBusy(b->act) || b->surf.expired()) {
                giveUp();
                return;
            }
        }
        m.act = Act::windup;
        m.t = 0;
    }
}

void Cast::windup(Snowman& m, float) {
    if (!m.target) {
        m.act = Act::idle;
        m.t = 0;
        return;
    }
    const Target target = *m.target;
    const auto b = target.isGlass() ? nullptr : target.resident();
    if (!target.isGlass() && !b) {
        // The target left the cast during the windup.
        becomeIdle(m, 1);
        m.held = 0;
        m.target.reset();
        return;
    }
    float2 A = world_.cursor;
    if (b) {
        const float2 c = b->bodyCenter();
        A = {c.x, c.y - 0.3f * b->bodyR};
    }
    m.side = A.x >= m.x ? 1.f : -1.f;
    m.facing.target = 0.8f * m.side;
    if (m.t < 0.42f) {
        // Draw back.
        m.armF.target = 2.55f;
        m.lean.target = 0.14f * m.side;
        m.squash.target = 0.95f;
        m.mouth = 0.2f;
        return;
    }

    // Release.
    const float2 H = m.hand(m.side);
    m.held = 0;
    m.armF.target = 0.05f;
    m.armF.v -= 26;
    m.lean.target = -0.18f * m.side;
    m.lean.v -= 2 * m.side;
    m.lastThrow = clock;

    Shot s;
    s.p = s.start = H;
    s.r = 2.7f;
    s.thrower = m.weak_from_this();
    s.chain = m.chain;
    if (b) {
        A.x += 14 * rng.unit() - 7;
        const float2 D{A.x - H.x, A.y - H.y};
        const float T = clampLoose(length(D) / 250, 0.5f, 1.0f);
        // Under a gravity of 620 points/s^2 the ball passes through A after T seconds.
        s.kind = Shot::Kind::arc;
        s.v = {D.x / T, D.y / T - 310 * T};
        s.T = T;
    } else {
        s.kind = Shot::Kind::toGlass;
        s.T = clampLoose(distance(A, H) / 520, 0.42f, 0.8f);
    }
    s.end = A;
    shots.push_back(s);

    m.target.reset();
    m.act = Act::idle;
    m.timer = 0.8f + 0.8f * rng.unit();
    m.t = 0;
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
// [SECTION] Shots
// ============================================================================

namespace {
// Does a ball of radius r at p touch the resident's body or head?
bool touches(const Snowman& m, float2 p, float r) {
    const float S = 1.3f * m.scale;
    return distance(p, m.bodyCenter()) < S * m.bodyR + r || distance(p, m.headCenter()) < S * m.headR + r;
}
} // namespace

void Cast::updateShots(float dt) {
    // A removal swaps the last shot in, which is stepped next in the same pass.
    size_t i = 0;
    while (i < shots.size()) {
        Shot& s = shots[i];
        s.t += dt;
        bool done = false;
        switch (s.kind) {
        case Shot::Kind::arc: {
            s.v.y += 620 * dt;
            const float y0 = s.p.y;
            s.p.x = s.p.x + s.v.x * dt;
            s.p.y = s.p.y + s.v.y * dt;
            s.rot += 9 * dt;
            const auto thrower = s.thrower.lock();
            std::shared_ptr<Snowman> struck;
            for (const auto& m : men) {
                if (Snowman::isBusy(m->act)) continue;
                if (m == thrower && s.t <= 0.3f) continue;  // just left the hand
                if (touches(*m, s.p, s.r)) {
                    struck = m;
                    break;
                }
            }
            if (struck) {
                const std::optional<Target> by = thrower ? std::optional<Target>(Target::snowman(thrower)) : std::nullopt;
                const float2 at = s.p;
                const float dir = s.v.x >= 0 ? 1.f : -1.f;
                const int chain = s.chain;
                done = true;
                hit(*struck, at, dir, by, chain);
                break;
            }
            if (s.v.y > 0) {
                if (const auto landing = world_.landing(s.p.x, y0, s.p.y + s.r, true)) {
                    landing->surface->deposit(s.p.x, kPi * s.r * s.r, 6);
                    world_.burst({s.p.x, landing->top}, 6, 45, 3, 0.6f);
                    done = true;
                    break;
                }
            }
            done = s.p.y > world_.maxY + 30;
            break;
        }
        case Shot::Kind::toGlass: {
            const float k = std::min(s.t / s.T, 1.f);
            const float H = std::min(0.35f * distance(s.end, s.start), 120.f);
            s.p.x = s.start.x + (s.end.x - s.start.x) * k;
            s.p.y = s.start.y + (s.end.y - s.start.y) * k - H * std::sin(kPi * k);
            s.r = 2.7f * (1 + 5.2f * k * k * k);  // grows as it comes toward the viewer
            s.rot += 7 * dt;
            if (k >= 1) {
                Splat sp;
                sp.p = s.end;
                sp.r = 40 + 8 * rng.unit();
                sp.life = sp.maxLife = 5.5f;
                sp.seed = 100 * rng.unit();
                splats.push_back(sp);
                world_.burst(s.end, 16, 120, 6, 1);
                done = true;
            }
            break;
        }
        case Shot::Kind::fromViewer: done = flyFromViewer(s, dt); break;
        }
        if (done) {
            std::swap(shots[i], shots.back());
            shots.pop_back();
        } else {
            ++i;
        }
    }
}

// ============================================================================
// [SECTION] Hits
// ============================================================================

void Cast::hit(Snowman& m, float2 P, float d, const std::optional<Target>& by, int chain) {
    if (debugLog) {
        debugLine("hit " + std::to_string(m.id) + " by " + (by ? describe(*by) : std::string("none")) + " chain " +
                  std::to_string(chain));
    }
    world_.burst(P, 9, 60, 3.4f, 1);
    if (m.project) cancel(m);
    if (grabbed.get() == &m) return;  // splashed in the hand, nothing more
    m.held = 0;
    m.lean.v += -7 * d;
    m.lean.target = 0;
    m.squash.v -= 4;
    m.headDx.v += 55 * d;
    if (m.hatOn && rng.unit() < 0.5f) knockHat(m, d);
    m.act = Act::recoil;
    m.t = 0;
    m.side = -d;
    m.facing.target = -0.7f * d;
    // Each further exchange is less likely to be answered.
    if (by && rng.unit() < 0.92f - 0.18f * static_cast<float>(chain)) {
        m.grudge = by;
        m.chain = chain;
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
    h.scarf = m.scarf;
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
