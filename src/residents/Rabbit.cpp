// The jade rabbits: their director (the mortar's place, the mooncakes, the lantern,
// pounding, moon viewing and the sniff at a lingering pointer), their four acts
// (pound, nibble, gaze, binky) and the per-step overlay of ears, nose, gaze and the
// idle poses. The scene (scenes/MidAutumn) owns the mortar, cakes and lantern.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/MidAutumn.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace castmath;

namespace {
using Act = Snowman::Act;

float unit(const Snowman& m) { return 1.3f * m.scale; }

float sign(bool positive) { return positive ? 1.f : -1.f; }

// Keeps the first candidate on equal distances.
template <class Pick, class Dist>
Snowman* nearest(const std::vector<std::shared_ptr<Snowman>>& men, Pick pick, Dist dist) {
    Snowman* best = nullptr;
    float bestD = 0;
    for (const auto& m : men) {
        if (m->species != Species::rabbit || !pick(*m)) continue;
        const float d = dist(*m);
        if (!best || d < bestD) best = m.get(), bestD = d;
    }
    return best;
}

// Lets go of the cake a rabbit went for; one in its paws drops.
void letGoOfCake(MidAutumn& ma, Snowman& m) {
    if (MidAutumn::Cake* c = m.cakeId ? ma.cake(*m.cakeId) : nullptr; c && c->held) {
        c->held = false;
        c->surf.reset();
        c->v = {0, -40};
    }
    m.cakeId.reset();
}

// Sends a rabbit into an act from its start: no hop under way, not started.
void send(Snowman& m, Act act) {
    m.act = act;
    m.t = 0;
    m.hopT = -1;
    m.poundT = -1;
}
} // namespace

// ============================================================================
// [SECTION] Director
// ============================================================================

void Cast::directRabbits(float dt) {
    MidAutumn& ma = world_.midAutumn();
    const bool anyRabbit = std::any_of(men.begin(), men.end(), [](const auto& m) { return m->species == Species::rabbit; });
    auto isFree = [](const Snowman& m) { return m.standing() && (m.act == Act::idle || m.act == Act::walk); };

    // The mortar: about a third of the way in from either end of the Dock (or the first ground).
    if (!ma.mortar) {
        std::shared_ptr<Surface> ledge = world_.dockSurf;
        if (!ledge && !world_.grounds.empty()) ledge = world_.grounds.front();
        if (ledge && anyRabbit) {
            const float f = rng.unit() < 0.5f ? 0.36f : 0.64f;
            MidAutumn::Mortar mo;
            mo.x = ledge->x0 + static_cast<float>(ledge->n - 1) * f;
            mo.surf = ledge;
            ma.mortar = mo;
        }
    }

    // Mooncakes: each cake lying on a ledge calls the nearest rabbit standing there.
    for (const MidAutumn::Cake& c : ma.cakes) {
        const auto s = c.surf.lock();
        if (!s || c.bites > 3) continue;
        const bool claimed = std::any_of(men.begin(), men.end(), [&](const auto& m) { return m->cakeId == c.id; });
        if (claimed) continue;
        Snowman* r = nearest(
            men,
            [&](const Snowman& m) {
                return m.standing() && !m.cakeId &&
                       (m.act == Act::idle || m.act == Act::walk || m.act == Act::pound || m.act == Act::gaze) &&
                       m.surf.lock() == s;
            },
            [&](const Snowman& m) { return std::fabs(m.x - c.p.x); });
        if (!r) continue;
        r->cakeId = c.id;
        send(*r, Act::nibble);
        r->prop = 0;
    }

    // The lantern: at most two gaze at it, one sent per step, on either side of it.
    if (ma.lantern) {
        int gazing = 0;
        Snowman* first = nullptr;
        for (const auto& m : men) {
            if (m->act != Act::gaze) continue;
            if (!first) first = m.get();
            ++gazing;
        }
        if (gazing < 2) {
            const float lx = ma.lantern->ball.x;
            Snowman* r = nearest(
                men,
                [](const Snowman& m) {
                    return m.standing() && (m.act == Act::idle || m.act == Act::walk || m.act == Act::pound);
                },
                [&](const Snowman& m) { return std::fabs(m.x - lx); });
            if (r) {
                send(*r, Act::gaze);
                r->prop = 0;
                r->gazeSlot = first ? -first->gazeSlot : (lx > r->x ? -1.f : 1.f);
            }
        }
    }

    // Pounding, every 25 to 45 s, by the free rabbit nearest to the mortar.
    const bool pounding = std::any_of(men.begin(), men.end(), [](const auto& m) { return m->act == Act::pound; });
    if (clock > nextPound && clock > moonViewing && !ma.lantern && !pounding) {
        nextPound = clock + 25 + 20 * static_cast<double>(rng.unit());
        if (ma.mortar) {
            const auto ledge = ma.mortar->surf.lock();
            const float mx = ma.mortar->x;
            Snowman* r = nearest(
                men, [&](const Snowman& m) { return isFree(m) && ledge && m.surf.lock() == ledge; },
                [&](const Snowman& m) { return std::fabs(m.x - mx); });
            if (r) send(*r, Act::pound);
        }
    }

    // Moon viewing: every free rabbit stops where it is; the overlay sits it up.
    if (clock > nextMoonViewing && !ma.lantern && ma.rise >= 1) {
        nextMoonViewing = clock + 70 + 50 * static_cast<double>(rng.unit());
        moonViewing = clock + 9 + 3 * static_cast<double>(rng.unit());
        for (const auto& m : men) {
            if (m->species == Species::rabbit && isFree(*m) && m->act == Act::walk) m->walkTo = m->x;
        }
    }

    // A pointer lingering by a rabbit's head makes it sniff.
    inviteCooldown -= dt;
    Snowman* near = nullptr;
    for (const auto& m : men) {
        if (m->species != Species::rabbit || !m->standing() || m->act != Act::idle) continue;
        if (distance(m->headCenter(), world_.cursor) < 90) {
            near = m.get();
            break;
        }
    }
    if (!near || !(length(world_.cursorV) < 40) || world_.playMode) {
        still = 0;
        return;
    }
    still += dt;
    if (still > 0.8f && inviteCooldown <= 0) {
        inviteCooldown = 5;
        still = 0;
        near->sniffUntil = clock + 2.6;
        near->side = sign(world_.cursor.x >= near->x);
    }
}

// ============================================================================
// [SECTION] Acts
// ============================================================================

void Cast::rabbitPound(Snowman& m, float dt) {
    MidAutumn& ma = world_.midAutumn();
    const auto ledge = ma.mortar ? ma.mortar->surf.lock() : nullptr;
    if (!ledge || !ledge->alive || m.surf.lock() != ledge) {
        becomeIdle(m, 2);
        return;
    }
    const float S = unit(m);
    const float mx = ma.mortar->x;
    const float d = (0.45f * m.bodyR + 4.2f) * S;
    const auto [lo, hi] = span(m);
    float X = m.x <= mx ? mx - d : mx + d;
    if (X < lo || X > hi) X = m.x <= mx ? mx + d : mx - d;

    if (m.poundT < 0) {
        if (std::fabs(X - m.x) > 1.5f || m.hopT >= 0) {
            m.walkTo = X;
            walk(m, dt, 16);
            return;
        }
        m.poundT = 0;
        m.timer = 14 + 6 * rng.unit();
    }
    const float k6 = std::min(1.f, 6 * dt);
    m.poundT += dt;
    m.x += (X - m.x) * k6;
    m.side = sign(mx >= m.x);
    m.facing.target = 0.45f * m.side;
    m.prop = 2;
    m.look.x += (0.5f * m.side - m.look.x) * k6;
    m.look.y += (-0.6f - m.look.y) * k6;
    if (m.poundT < 0.4f) {
        m.propAng = 0;
        return;
    }

    // A stroke of 0.9 s: raise, hold high, strike, down.
    const float p = m.poundT - 0.4f;
    const float c = std::fmod(p, 0.9f) / 0.9f;
    const float c0 = std::fmod(std::max(p - dt, 0.f), 0.9f) / 0.9f;
    if (c < 0.42f) {
        const float r = 1 - c / 0.42f;
        m.propAng = 1 - r * r;
        m.squash.target = 1 + 0.07f * m.propAng;
        m.headDy.target = 0.8f * m.propAng;
    } else if (c < 0.58f) {
        m.propAng = 1;
        m.squash.target = 1.07f;
        m.headDy.target = 0.8f;
    } else if (c < 0.7f) {
        const float r = (c - 0.58f) / 0.12f;
        m.propAng = 1 - r * r;
        m.squash.target = 1.02f;
        m.headDy.target = -0.6f;
    } else {
        m.propAng = 0;
        m.squash.target = 0.95f;
        m.headDy.target = -0.6f;
    }
    m.lean.target = m.side * (c >= 0.58f && c < 0.8f ? 0.1f : 0.04f);
    if (c0 < 0.7f && c >= 0.7f) {
        // The strike: the mochi flattens and the rabbit's ears fly.
        ma.mortar->squash = 1;
        m.squash.v -= 1.4f;
        m.earA.v -= 7;
        m.earB.v += 7;
    }
    if (c > 0.9f && m.poundT > m.timer) {
        m.poundT = -1;
        m.prop = 0;
        m.propAng = 0;
        m.walkTo = clampLoose(m.x - 34 * m.side, lo, hi);
        m.act = Act::walk;
        m.t = 0;
    }
}

void Cast::rabbitNibble(Snowman& m, float dt) {
    MidAutumn& ma = world_.midAutumn();
    MidAutumn::Cake* c = m.cakeId ? ma.cake(*m.cakeId) : nullptr;
    const bool sameLedge = c && c->surf.lock() == m.surf.lock();
    if (!c || (!c->held && !sameLedge) || Snowman::isBusy(m.act)) {
        letGoOfCake(ma, m);
        becomeIdle(m, 1);
        m.poundT = -1;
        return;
    }
    const float S = unit(m);
    const auto [lo, hi] = span(m);
    const bool right = c->p.x >= m.x;
    float X = right ? c->p.x - 10.5f * S : c->p.x + 10.5f * S;
    if (X < lo || X > hi) X = right ? c->p.x + 10.5f * S : c->p.x - 10.5f * S;

    if (m.poundT < 0) {
        if (std::fabs(X - m.x) > 2 || m.hopT >= 0) {
            m.walkTo = X;
            walk(m, dt, 18);
            return;
        }
        m.timer = 1.2f;
        m.side = sign(c->p.x >= m.x);
        m.poundT = 0;
    }
    m.poundT += dt;
    m.facing.target = 0.3f * m.side;
    m.squash.target = 1.04f;
    if (m.poundT > 0.35f) {
        // In the paws, chewing.
        m.prop = 1.25f;
        c->held = true;
        const float2 paws = m.world({m.side * 0.45f * m.bodyR, 0.75f * m.bodyR * m.squash.x + 3.6f});
        const float k = std::min(1.f, 12 * dt);
        c->p = {c->p.x + (paws.x - c->p.x) * k, c->p.y + (paws.y - c->p.y) * k};
        c->rot = 0.08f * std::sin(2.3f * m.poundT);
        m.headDy.target = 0.4f * std::sin(20 * m.poundT) - 1;
    } else {
        m.prop = 1;
        m.headDy.target = -1.5f;
    }
    const float k6 = std::min(1.f, 6 * dt);
    m.look.x += (0.3f * m.side - m.look.x) * k6;
    m.look.y += (-0.8f - m.look.y) * k6;

    m.timer -= dt;
    if (m.timer <= 0 && m.poundT > 0.6f) {
        m.timer = 1;
        c->bites += 1;
        sparkle({c->p.x, c->p.y - 6}, 2, true);
        if (c->bites >= 4) {
            // Eaten: the scene removes it; a joyful leap.
            m.cakeId.reset();
            m.poundT = -1;
            m.prop = 0;
            m.act = Act::binky;
            m.t = 0;
        }
    }
}

void Cast::rabbitGaze(Snowman& m, float dt) {
    const MidAutumn& ma = world_.midAutumn();
    if (!ma.lantern) {
        becomeIdle(m, 1.5f);
        m.prop = 0;
        return;
    }
    const float S = unit(m);
    const auto [lo, hi] = span(m);
    const float lx = ma.lantern->ball.x;
    const float X = clampLoose(lx + 16 * S * m.gazeSlot, lo, hi);
    const float d = std::fabs(X - m.x);
    if (d > 24 || m.hopT >= 0) {
        m.walkTo = X;
        m.rest = std::min(m.rest, 0.05f);
        walk(m, dt, d > 80 ? 30.f : 20.f);
        m.prop = 0;
        return;
    }
    // Sits up at it, paws raised.
    m.side = sign(lx >= m.x);
    m.facing.target = 0.3f * m.side;
    m.prop = 1;
    m.squash.target = 1.08f;
    m.headDy.target = 1;
}

void Cast::rabbitBinky(Snowman& m, float) {
    const float k = m.t / 0.62f;
    if (k < 0.18f) {
        m.squash.target = 0.8f;  // crouch
        return;
    }
    if (k < 1) {
        const float e = (k - 0.18f) / 0.82f;
        m.lift = 60 * e * (1 - e);
        m.squash.target = e < 0.5f ? 1.14f : 1.f;
        const float s = std::sin(kPi * e);
        m.lean.target = 0.55f * s * m.side;
        m.facing.target = -0.7f * s * m.side;  // a twist in the air
        m.earA.target = 1.1f;
        m.earB.target = -0.4f;
        m.squint = 1;
        return;
    }
    m.lift = 0;
    m.squash.x = std::min(m.squash.x, 0.88f);
    m.squash.v -= 2.5f;
    m.lean.target = 0;
    becomeIdle(m, 1.5f + 1.5f * rng.unit());
}

// ============================================================================
// [SECTION] Overlay
// ============================================================================

void Cast::rabbitOverlay(Snowman& m, float dt) {
    MidAutumn& ma = world_.midAutumn();
    // Taken out of its nibbling (picked up, startled), it lets go of the cake, which
    // would otherwise hang where it was, claimed by nobody who eats it.
    if (m.cakeId && m.act != Act::nibble) letGoOfCake(ma, m);
    m.earA.step(dt);
    m.earB.step(dt);

    // A pointer sweeping past fast: it hops away instead of waving.
    if (m.act == Act::wave) {
        const auto [lo, hi] = span(m);
        const float d = 70 + 50 * rng.unit();
        m.walkTo = clampLoose(world_.cursor.x <= m.x ? m.x + d : m.x - d, lo, hi);
        m.act = Act::walk;
        m.t = 0;
        m.hopT = -1;
        m.squash.v -= 4;
        m.earA.v -= 20;
        m.earB.v += 20;
    }
    if (m.act != Act::pound && m.act != Act::nibble && m.act != Act::gaze) m.prop = 0;
    if (m.act != Act::pound) m.propAng = 0;

    const bool sniffing = clock < m.sniffUntil;
    if (m.act != Act::binky) {
        // The ears sweep back during a hop, stand together while listening, splay while nibbling.
        float u = m.lift > 0.5f ? -0.55f * m.side * std::min(1.f, m.lift / 5) : 0.f;
        float w = sniffing || m.act == Act::gaze ? 0.08f : (m.lift > 0.5f ? 0.12f : 0.2f);
        if (m.act == Act::nibble) {
            u = -0.15f * m.side;
            w = 0.34f;
        }
        m.earA.target = u + w;
        m.earB.target = u - w;
    }
    const bool busy = Snowman::isBusy(m.act);
    if (!busy && clock > m.nextTwitch) {
        m.nextTwitch = clock + 1.4 + 3.1 * static_cast<double>(rng.unit());
        if (rng.unit() < 0.5f) m.earA.v -= 16;
        else m.earB.v += 16;
    }
    m.nose = sniffing || m.act == Act::nibble || m.act == Act::gaze
                 ? 0.5f * sinOfClock(30 * clock)
                 : 0.12f * sinOfClock(2.6 * clock + static_cast<double>(m.seed));
    if (busy) return;

    // What it looks at: the lantern, a sniffed pointer, or the moon now and then.
    const auto moon = ma.moon();
    std::optional<float2> point;
    if (ma.lantern) point = ma.lantern->ball;
    else if (sniffing) point = world_.cursor;
    else if (m.act == Act::idle && moon) {
        if (clock > m.moonUntil + 6 && rng.unit() < 0.12f * dt) m.moonUntil = clock + 2.5 + 1.5 * static_cast<double>(rng.unit());
        if (clock < m.moonUntil || clock < moonViewing) point = moon->p;
    }
    if (m.act == Act::pound || m.act == Act::nibble) return;
    if (point) {
        const float2 H = m.headCenter();
        const float2 D{point->x - H.x, point->y - H.y};
        const float k = std::max(1.f, length(D));
        const float k6 = std::min(1.f, 6 * dt);
        m.look.x += (D.x / k - m.look.x) * k6;
        m.look.y += (-D.y / k - m.look.y) * k6;
        if (m.act == Act::idle) m.facing.target = 0.3f * clampLoose(D.x / k, -1, 1);
    }

    if (m.act != Act::idle) return;
    if (sniffing) {
        m.prop = 1;
        m.squash.target = 1.06f;
        m.facing.target = 0.4f * m.side;
    } else if (clock < moonViewing && moon && !ma.lantern) {
        // Every idle rabbit sits up facing the moon, paws raised, ears together.
        m.side = sign(moon->p.x >= m.x);
        m.facing.target = 0.75f * m.side;
        m.prop = 1;
        m.squash.target = 1.08f;
        m.headDy.target = 1;
        m.earA.target = 0.08f;
        m.earB.target = -0.08f;
    }
}
