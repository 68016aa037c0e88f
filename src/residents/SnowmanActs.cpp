// The acts every species shares: growing out of the ledge (rise), sinking away,
// standing and deciding (idle), being dazed, hanging from the pointer, flying and
// falling, waiting off screen, fetching a knocked-off hat and waving; and the
// snowmen's bobbing and cheering during the New Year's Eve countdown.
//
// `updateMan` has already added the step to the resident's `t` when a handler runs.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

bool sameLedge(const Snowman& a, const Snowman& b) {
    // Two residents without a ledge count as on the same one.
    return a.surf.lock() == b.surf.lock();
}
} // namespace

// ============================================================================
// [SECTION] Rise and sink
// ============================================================================

void Cast::rise(Snowman& m, float dt) {
    const float k = m.t / 1.35f;
    float s = 1;
    if (k < 1) {
        const float a = k - 1;
        s = 1 + 2.4f * a * a * a + 1.4f * a * a;  // eases in with an overshoot
    }
    m.scale = std::max(0.05f, s);
    if (m.species != Species::snowman) m.alpha = std::min(1.f, m.t / 0.4f);
    if (k > 0.62f && m.wake < 1) {
        if (m.wake == 0) {
            if (m.species == Species::snowman) world_.burst(m.headCenter(), 6, 40, 3.5f, 0.6f);
            sparkle(m.world(m.headTopLocal()), 5, false);
        }
        m.wake = std::min(1.f, m.wake + 3.5f * dt);
    }
    if (k >= 1) {
        m.scale = 1;
        m.wake = 1;
        becomeIdle(m, 0.6f + 1.2f * rng.unit());
        m.squash.v += -3;
        m.facing.target = 0;
    }
}

void Cast::sink(Snowman& m, float dt) {
    m.scale = std::max(0.02f, 1 - m.t * m.t);
    m.alpha = std::max(0.f, 1 - 0.7f * m.t);
    // On the first step of sinking only (its t was 0 before this step), whatever the
    // lengths of the steps that follow.
    if (m.species == Species::snowman && m.t <= dt) world_.burst(m.bodyCenter(), 6, 30, 3.5f, 0.6f);
}

// ============================================================================
// [SECTION] Idle: the next decision
// ============================================================================

void Cast::idle(Snowman& m, float dt) {
    m.timer -= dt;

    // Sway.
    const double T = world_.time;
    const double seed = m.seed;
    m.armF.target = 0.06f * sinOfClock(1.3 * T + seed) - 0.45f;
    m.armB.target = 0.06f * sinOfClock(1.1 * T + seed + 2) - 0.45f;
    m.squash.target = 1 + 0.012f * sinOfClock(2 * T + seed);
    m.lean.target = 0;
    if (m.t > 0.8f) m.facing.target = 0.18f * m.side;

    // Wave at a fast pointer.
    if (distance(world_.cursor, m.headCenter()) < 150 && length(world_.cursorV) > 700) {
        if (rng.unit() < 3 * dt) {
            m.act = Act::wave;
            m.t = 0;
            return;
        }
    }

    // Spacing: step away from a neighbour standing too close. A resident pinned at the
    // end of its stretch, whose step would not move it, stays for its other decisions.
    if (!m.watching) {
        for (const auto& o : men) {
            if (o.get() == &m || !sameLedge(m, *o)) continue;
            if (!(std::fabs(o->x - m.x) < 34) || Snowman::isBusy(o->act) || o->act == Act::senko) continue;
            const auto [lo, hi] = span(m);
            const float to = clampLoose(m.x >= o->x ? m.x + 44 : m.x - 44, lo, hi);
            if (std::fabs(to - m.x) >= 1.5f) {
                m.walkTo = to;
                m.act = Act::walk;
                m.t = 0;
                return;
            }
            break;  // only the first such neighbour counts
        }
    }

    // Fetch the own hat from this ledge.
    if (!m.hatOn) {
        const auto mine = m.weak_from_this().lock();
        for (const Hat& h : hats) {
            if (!mine || h.owner.lock() != mine || !h.resting || h.surf.lock() != m.surf.lock()) continue;
            m.walkTo = h.p.x;
            m.act = Act::fetchHat;
            m.t = 0;
            return;
        }
    }

    // Throw back at whoever hit it.
    if (m.grudge) {
        const Target g = *m.grudge;
        m.grudge.reset();
        startThrow(m, g, m.chain + 1);
        return;
    }

    // Wait.
    if (m.timer > 0) return;
    if (m.species == Species::rabbit && moonViewing > clock) return;

    // Restless on a window: the fourth expired timer there sends it off the end.
    if (const auto s = m.surf.lock(); s && s->kind == Surface::Kind::window) {
        m.homeTimer += 1;
        if (m.homeTimer > 3) {
            hopOff(m);
            return;
        }
    }

    // Wander 40 to 240 points, not onto anyone.
    const auto [lo, hi] = span(m);
    if (!(hi > lo)) {
        m.timer = 2;
        return;
    }
    const float u1 = rng.unit();
    const float u2 = rng.unit();
    const float d = 40 + 200 * u2;
    float tx = u1 < 0.5f ? m.x - d : m.x + d;
    if (tx < lo || tx > hi) tx = m.x - (tx - m.x);
    tx = clampLoose(tx, lo, hi);
    for (const auto& o : men) {
        if (o.get() == &m || !(std::fabs(o->x - tx) < 30)) continue;
        tx = clampLoose(tx > o->x ? tx + 30 : tx - 30, lo, hi);
    }
    m.walkTo = tx;
    m.act = Act::walk;
    m.t = 0;
}

// ============================================================================
// [SECTION] Dazed, carried, in the air, off stage
// ============================================================================

void Cast::dizzy(Snowman& m, float dt) {
    m.lean.target = 0.14f * std::sin(11 * m.t);
    m.squint = 0.7f;
    m.mouth = -0.4f;
    // Six warm sparkles a second circle the head.
    if (std::floor(6 * m.t) != std::floor(6 * (m.t - dt))) {
        const float2 top = m.world(m.headTopLocal());
        sparkle({top.x, top.y - 4}, 1, true);
    }
    if (m.t > 1.4f) {
        becomeIdle(m, 0.5f + 0.7f * rng.unit());
        m.lean.target = 0;
    }
}

void Cast::carried(Snowman& m, float dt) {
    if (grabbed.get() != &m) {
        // Nothing holds it any more: it falls.
        m.act = Act::air;
        m.t = 0;
        return;
    }
    const float2 goal{world_.cursor.x - grabOffset.x, world_.cursor.y - grabOffset.y};
    const float k = std::min(1.f, 22 * dt);
    const float2 next{m.x + (goal.x - m.x) * k, m.y + (goal.y - m.y) * k};
    const float step = std::max(0.001f, dt);
    m.v = {(next.x - m.x) / step, (next.y - m.y) / step};
    m.x = next.x;
    m.y = next.y;
    m.lean.target = clampLoose(-0.0022f * m.v.x, -0.9f, 0.9f);
    m.armF.target = 1.2f + 0.5f * std::sin(18 * m.t);
    m.armB.target = 1.2f + 0.5f * std::sin(18 * m.t + 1.6f);
    m.squash.target = 1.06f;
    m.mouth = -1;
    m.blink = 0;
}

void Cast::air(Snowman& m, float dt) {
    m.v.x = m.v.x * (1 - 0.3f * dt);
    m.v.y = m.v.y + 1000 * dt;
    const float y0 = m.y;
    m.x = m.x + m.v.x * dt;
    m.y = m.y + m.v.y * dt;
    m.lean.target = clampLoose(0.0011f * m.v.x, -0.8f, 0.8f);
    m.armF.target = m.armB.target = 1.4f;
    m.mouth = -1;

    if (m.v.y > 0) {
        if (const auto landing = world_.landing(m.x, y0 - 2, m.y + 1, true)) {
            const float vy = m.v.y;
            const float top = landing->top;
            Surface& s = *landing->surface;
            m.surf = ledgeOf(&s);
            m.y = m.groundY = top + 1.1f;
            m.lift = 0;
            m.squash.x = clampLoose(1 - 0.0007f * vy, 0.62f, 0.9f);
            m.squash.v = -2;
            m.headDy.v += -0.08f * vy;
            s.dig(m.x, 16, std::min(2.2f, 0.004f * vy));
            world_.burst({m.x, top}, 7 + truncToInt(vy / 150), 40 + 0.06f * vy, 4, 0.6f);
            if (m.species == Species::snowman && m.hatOn && vy > 520) {
                if (rng.unit() < 0.6f) knockHat(m, m.v.x >= 0 ? 1.f : -1.f);
            }
            m.v = {0, 0};
            m.lean.target = 0;
            m.act = vy > 300 ? Act::dizzy : Act::idle;
            m.t = 0;
            m.timer = 0.6f + 0.8f * rng.unit();
            return;
        }
    }
    if (m.y > world_.maxY + 60 || m.x < world_.minX - 120 || m.x > world_.maxX + 120) {
        m.act = Act::offstage;
        m.t = 0;
    }
}

void Cast::offstage(Snowman& m, float) {
    m.alpha = 0;
    if (!(m.t > 2.5f)) return;
    const auto h = home();
    if (!h) return;
    const float lo = h->x0 + 40;
    const float hi = h->x0 + static_cast<float>(h->n - 1) - 40;
    if (!(lo < hi)) return;  // no room on the home ledge: it waits
    m.x = lo + (hi - lo) * rng.unit();
    m.surf = h;
    m.scale = 0.05f;
    m.alpha = m.species == Species::snowman ? 1.f : 0.f;  // the others fade in as they rise
    m.wake = 0;
    m.v = {0, 0};
    m.y = m.groundY = h->topAt(m.x) + 1.1f;
    m.act = Act::rise;
    m.t = 0;
    if (m.species == Species::snowman) world_.burst({m.x, h->topAt(m.x)}, 8, 45, 4, 0.6f);
}

// ============================================================================
// [SECTION] Fetching the hat, waving
// ============================================================================

void Cast::fetchHat(Snowman& m, float dt) {
    const auto mine = m.weak_from_this().lock();
    auto it = hats.begin();
    for (; it != hats.end(); ++it) {
        if (mine && it->owner.lock() == mine && it->resting) break;
    }
    if (it == hats.end()) {
        becomeIdle(m, 1);
        return;
    }
    const float hatX = it->p.x;
    m.walkTo = hatX - 2 * m.side;
    const bool arrived = walk(m, dt, 16);
    if (m.act != Act::fetchHat) return;  // stepped off its ledge on the way
    if (arrived || std::fabs(hatX - m.x) < 5) {
        m.hatOn = true;
        hats.erase(it);
        m.squash.v -= 3;
        sparkle(m.world(m.headTopLocal()), 2, false);
        becomeIdle(m, 0.8f + 1.2f * rng.unit());
    }
}

void Cast::wave(Snowman& m, float) {
    m.side = world_.cursor.x >= m.x ? 1.f : -1.f;
    m.facing.target = 0.35f * m.side;
    m.armF.target = 1.7f + 0.45f * std::sin(16 * m.t);
    m.mouth = 1;
    if (m.t > 1.3f) becomeIdle(m, 1 + 1.5f * rng.unit());
}

// ============================================================================
// [SECTION] The countdown
// ============================================================================

void Cast::countdownOverlay(Snowman& m, float dt, const CountdownView& cd) {
    if (Snowman::isBusy(m.act)) return;
    m.watching = cd.running && cd.clock < cd.zeroAt + 6 && cd.box ? cd.box : std::nullopt;

    // Every snowman dips on each beat.
    if (cd.beat != m.countBeat) {
        m.countBeat = cd.beat;
        m.squash.v -= 1.6f;
    }

    // Cheering from zero on, fading out between 7 and 9 s.
    const double e = cd.clock - cd.zeroAt;
    const float f = e < 7 ? 1.f : static_cast<float>(1 - 0.5 * (e - 7));
    if (e < 0 || f <= 0 || (m.act != Act::idle && m.act != Act::wave)) {
        m.cheerUntil = 0;
        return;
    }
    m.timer = std::max(1.f, m.timer);
    const double P = 12 * clock + static_cast<double>(m.seed);
    m.armF.target = 1 + 0.28f * sinOfClock(P) * f;
    m.armB.target = 1.05f + 0.28f * sinOfClock(P + 1.7) * f;
    m.mouth = 1;

    if (m.cheerUntil <= 0 && clock > m.cheerAt && (e < 7 || f > 0.6f)) {
        m.cheerUntil = clock + 0.4;
        m.squash.v -= 2.4f;
    }
    if (m.cheerUntil > 0) {
        const float q = static_cast<float>(1 - (m.cheerUntil - clock) / 0.4);
        if (q >= 1) {
            m.cheerUntil = 0;
            m.lift = 0;
            m.squash.v -= 2.6f;
            m.cheerAt = clock + 0.15 + 0.4 * static_cast<double>(rng.unit());
        } else {
            // The extra 40 dt makes up for the settling the step applies after this.
            m.lift = 40 * q * (1 - q) + 40 * dt;
        }
    }
}
