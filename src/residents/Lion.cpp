// The lion dancers: their director (the lettuce dangled under the pointer, the
// pounce at a pointer lingering above a lion), their four acts (qing, chew, pounce,
// shake) and the per-step overlay that keeps the lion's own pose (rearing, gait,
// tail, jaw) and its idle head bob, jaw snaps and head shakes.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/NewYear.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

constexpr float kQingReach = 420;  // a lion farther than this sideways leaves the lettuce alone

// World size of one local unit of the lion.
float unit(const Snowman& m) { return 1.3f * m.scale; }

// The lettuce as the lions see it: only while it hangs there uneaten.
NewYear::Qing* liveQing(World& world) {
    auto& q = world.newYear().qing;
    return q && !q->eaten ? &*q : nullptr;
}
} // namespace

void Cast::directLions(float dt) {
    // The lettuce: one lion at a time, the nearest free one.
    if (NewYear::Qing* q = liveQing(world_)) {
        const bool taken = std::any_of(men.begin(), men.end(), [](const auto& m) { return m->act == Act::qing || m->act == Act::chew; });
        if (!taken) {
            Snowman* best = nullptr;
            float bestD = 0;
            for (const auto& m : men) {
                if (m->species != Species::lion || !m->standing()) continue;
                if (!(m->act == Act::idle || m->act == Act::walk || m->act == Act::shake || m->act == Act::wave)) continue;
                const float d = std::fabs(m->x - q->ball.x);
                if (!best || d < bestD) best = m.get(), bestD = d;
            }
            if (best && bestD < kQingReach) {
                best->act = Act::qing;
                best->t = 0;
                best->hopT = -1;
                best->lift = 0;
            }
        }
    }

    // A pointer lingering just above a lion, slow and without the gesture, sets it pouncing.
    inviteCooldown -= dt;
    const float2 P = world_.cursor;
    Snowman* first = nullptr;
    for (const auto& m : men) {
        if (!m->standing() || m->act != Act::idle) continue;
        const float above = m->y - P.y;
        if (std::fabs(m->x - P.x) < 150 && 10 < above && above < 140) {
            first = m.get();
            break;
        }
    }
    if (!first || !(length(world_.cursorV) < 40) || world_.playMode) {
        still = 0;
        return;
    }
    still += dt;
    if (still > 1 && inviteCooldown <= 0) {
        inviteCooldown = 6;
        still = 0;
        first->act = Act::pounce;
        first->t = 0;
        first->side = first->x <= P.x ? 1.f : -1.f;
    }
}

void Cast::lionQing(Snowman& m, float dt) {
    NewYear::Qing* q = liveQing(world_);
    if (!q) {
        becomeIdle(m, 1);
        m.headDy.target = 0;
        return;
    }
    const auto [lo, hi] = span(m);
    const float tx = std::min(hi, std::max(lo, q->ball.x));
    const float d = std::fabs(tx - m.x);
    if (d > 5 && m.rear.x < 0.4f) {
        m.walkTo = tx;
        walk(m, dt, 8);
        m.rear.target = 0;
        m.headDy.target = 0;
        m.jaw = std::max(m.jaw, 0.3f);
        return;
    }
    if (d > 18) {
        // Still reared, and the lettuce has moved on: come down before walking.
        m.rear.target = 0;
        return;
    }

    const float g = unit(m);
    m.side = m.x <= q->ball.x ? 1.f : -1.f;
    m.facing.target = 0.3f * m.side;
    const float2 M = m.lionMouth();
    const float2 H = m.headCenter();
    // How far the lettuce hangs above the resting mouth.
    const float gap = H.y + 0.45f * m.headR * g - q->ball.y;
    m.rear.target = std::min(1.5f, std::max(0.f, gap / (15 * g)));
    m.headDy.target = 0;
    m.jaw = 0.8f;

    if (distance(M, q->ball) < 13 * g) {
        q->eaten = true;
        m.act = Act::chew;
        m.t = 0;
        m.squash.v -= 2;
        return;
    }
    // Fully reared and still short: a jump on the spot, at most every 0.7 s.
    if (m.hopT < 0 && gap > 23 * g && m.t > 0.9f && m.rear.x > 1.3f) {
        m.t = 0.2f;
        m.hopFrom = m.hopTo = m.x;
        m.hopH = std::min(0.7f * gap, 40.f);
        m.hopDur = 0.55f;
        m.hopT = 0;
    }
    if (m.hopT >= 0) {
        m.hopT += dt;
        const float f = std::min(1.f, m.hopT / m.hopDur);
        m.lift = 4 * m.hopH * f * (1 - f);
        if (f >= 1) {
            m.hopT = -1;
            m.lift = 0;
            m.squash.v -= 2.5f;
        }
    }
}

void Cast::lionChew(Snowman& m, float dt) {
    const float t = m.t;
    m.headDy.target = t < 2.2f ? 6.f : 0.f;
    if (t < 2) m.jaw = 0.45f * std::fabs(std::sin(11 * t));
    // Reared high to show the scroll, which the frame draws from the mouth.
    m.rear.target = 2.4f < t && t < 7 ? 1.5f : 0.f;
    if (2.6f < t && t < 7) {
        m.jaw = 0.55f;
        m.facing.target = 0.15f * m.side;
    }
    if (t >= 2 && t - dt < 2) {
        m.jaw = 1;
        // The greens fly out toward the side it faces; a negative seed draws them green.
        const float2 M = m.lionMouth();
        for (int i = 0; i < 26; ++i) {
            const float u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit();
            const float2 v{m.side * (60 + 180 * u1), -260 + 180 * u2};
            const float size = 3 + 2.2f * u3;
            world_.scatter(M, v, 3, size, -1.f, false);
        }
        sparkle({M.x, M.y - 6}, 4, true);
        for (const auto& o : men) {
            if (o->act != Act::idle) continue;
            o->squash.v -= 3;
            o->jaw = 1;
        }
    }
    if (7.3f < t && t < 8.2f) {
        m.headDy.target = -5;
        m.lean.target = 0.12f * m.side;
    } else {
        m.lean.target = 0;
    }
    if (t > 8.4f) {
        becomeIdle(m, 1 + rng.unit());
        m.headDy.target = 0;
    }
}

void Cast::lionPounce(Snowman& m, float dt) {
    if (m.t < 0.7f) {
        // Crouch and aim; the aim follows the pointer.
        m.squash.target = 0.8f;
        m.facing.target = 0.85f * m.side;
        m.headDy.target = -2;
        m.walkTo = world_.cursor.x;
        return;
    }
    if (m.t < 0.75f && m.hopT < 0) {
        const auto [lo, hi] = span(m);
        m.hopFrom = m.x;
        m.hopTo = std::min(hi, std::max(lo, m.x + std::min(60.f, std::max(-60.f, m.walkTo - m.x))));
        m.hopH = 16;
        m.hopDur = 0.5f;
        m.hopT = 0;
    }
    if (m.hopT < 0) return;
    m.hopT += dt;
    const float f = clamp01(m.hopT / m.hopDur);
    m.x = m.hopFrom + (m.hopTo - m.hopFrom) * f * f * (3 - 2 * f);
    m.lift = 4 * m.hopH * f * (1 - f);
    m.squash.target = f < 0.5f ? 1.15f : 1.f;
    m.jaw = f > 0.6f ? 1.f : 0.4f;
    m.headDy.target = 3;
    if (f >= 1) {
        m.hopT = -1;
        m.lift = 0;
        m.squash.v -= 3;
        becomeIdle(m, 1 + 1.5f * rng.unit());
        m.headDy.target = 0;
    }
}

void Cast::lionShake(Snowman& m, float) {
    const float s = std::sin(13 * m.t);
    m.facing.target = 0.75f * s;
    m.headDx.target = 2.2f * s;
    m.headDy.target = 1.5f;
    if (m.t < 0.15f) m.blink = 1;
    if (m.t > 1.3f) {
        becomeIdle(m, 1 + 2 * rng.unit());
        m.facing.target = 0.3f * m.side;
        m.headDx.target = 0;
    }
}

void Cast::lionOverlay(Snowman& m, float dt) {
    m.rear.step(dt);
    // Acts that want the lion reared set the target again before every overlay.
    if (m.act != Act::qing) m.rear.target = 0;

    if (m.act == Act::qing || m.act == Act::walk) {
        if (m.hopT >= 0) m.gait += 16 * dt;
    } else {
        // The legs settle in a standing pose.
        const float rest = std::round(m.gait / kPi) * kPi;
        m.gait += (rest - m.gait) * std::min(1.f, 8 * dt);
    }
    const double w = m.act == Act::idle ? 4 : 9;
    m.tailWag = 0.6f * sinOfClock(w * clock + static_cast<double>(m.seed));
    m.jaw = std::max(0.f, m.jaw - 2.5f * dt);

    if (Snowman::isBusy(m.act)) {
        m.jaw = 0.8f;  // the mouth hangs open
        return;
    }
    if (m.act == Act::wave) {
        // A lion answers a fast pointer with a head shake.
        m.act = Act::shake;
        m.t = 0;
        return;
    }
    if (m.act == Act::walk) {
        m.headDy.target = 0;
        return;
    }
    if (m.act != Act::idle) return;
    m.headDy.target = 1.3f * sinOfClock(6.2 * clock + static_cast<double>(m.seed));
    if (clock > m.nextChomp) {
        m.nextChomp = clock + 2.5 + 3.5 * static_cast<double>(rng.unit());
        m.jaw = 0.75f;
    }
    if (clock > m.nextShake) {
        m.nextShake = clock + 7 + 7 * static_cast<double>(rng.unit());
        m.act = Act::shake;
        m.t = 0;
    }
}
