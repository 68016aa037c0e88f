// The frogs: their director (the row under the umbrella, the tongue flicked at a
// lingering pointer) and the per-step overlay that keeps their own habits: a croak
// instead of a wave, calls with a swelling throat sac, the tongue and its catch, eyes
// on the nearest firefly, and contentment under the umbrella.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/Rain.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

constexpr float kShelterReach = 420;  // a frog farther sideways from the shaft keeps to itself
constexpr float kSlotUnits = 22;      // local units between neighbours under the umbrella
constexpr float kLingerReach = 85;
constexpr float kCroakLength = 0.42f;
constexpr float kTongueOut = 0.08f, kTongueHeld = 0.14f, kTongueBack = 0.12f, kTongueDone = 0.3f;
constexpr float kCatchReach = 14;

float unit(const Snowman& m) { return 1.3f * m.scale; }

float smooth(float s) { return s * s * (3 - 2 * s); }

void easeLook(Snowman& m, float2 dir, float k) {
    m.look.x += (dir.x - m.look.x) * k;
    m.look.y += (dir.y - m.look.y) * k;
}
} // namespace

void Cast::directFrogs(float dt) {
    std::vector<Snowman*> frogs;
    for (const auto& m : men) {
        if (m->species == Species::frog) frogs.push_back(m.get());
    }

    // The row under the open umbrella, nearest frog leftmost, centred on the shaft.
    if (const std::optional<Rain::Canopy> c = world_.rain().canopy) {
        std::vector<Snowman*> under;
        for (Snowman* m : frogs) {
            if (Snowman::isBusy(m->act)) continue;
            if (std::fabs(m->x - c->x) < kShelterReach && m->y > c->y) under.push_back(m);
        }
        std::stable_sort(under.begin(), under.end(),
                         [&](const Snowman* a, const Snowman* b) { return std::fabs(a->x - c->x) < std::fabs(b->x - c->x); });
        const float n = static_cast<float>(under.size());
        for (size_t i = 0; i < under.size(); ++i) {
            Snowman& m = *under[i];
            if (m.act != Act::idle && m.act != Act::walk) continue;
            const auto [lo, hi] = span(m);
            const float slot = std::min(hi, std::max(lo, c->x + (static_cast<float>(i) - (n - 1) / 2) * kSlotUnits * unit(m)));
            if (std::fabs(slot - m.x) > 8) {
                m.walkTo = slot;
                m.act = Act::walk;
                m.t = 0;
            }
            m.sheltering = true;
        }
    } else {
        for (Snowman* m : frogs) {
            if (!m->sheltering) continue;
            m->sheltering = false;
            m->timer = 1 + 2 * rng.unit();
        }
    }

    // A pointer lingering still just above a frog's head: the tongue flicks at it.
    inviteCooldown -= dt;
    const float2 P = world_.cursor;
    std::vector<Snowman*> near;
    for (Snowman* m : frogs) {
        if (m->act != Act::idle || m->tongueT >= 0) continue;
        if (distance(m->headCenter(), P) < kLingerReach && m->y > P.y) near.push_back(m);
    }
    if (near.empty()) {
        still = 0;
        return;
    }
    if (length(world_.cursorV) < 40 && !world_.playMode) still += dt;
    else still = 0;
    for (Snowman* m : near) {
        m->timer = std::max(1.5f, m->timer);
        const float2 head = m->headCenter();
        const float2 d{P.x - head.x, P.y - head.y};
        const float k = std::max(1.f, length(d));
        const float2 dir{d.x / k, -d.y / k};
        easeLook(*m, dir, std::min(1.f, 8 * dt));
        m->facing.target = 0.4f * std::min(1.f, std::max(-1.f, dir.x));
    }
    if (still > 0.9f && inviteCooldown <= 0) {
        near.front()->tongueTgt = P;
        near.front()->tongueT = 0;
        inviteCooldown = 4;
        still = 0;
    }
}

void Cast::frogOverlay(Snowman& m, float dt) {
    // A frog does not wave: it croaks once instead.
    if (m.act == Act::wave) {
        m.act = Act::idle;
        m.squash.v -= 3;
        m.croakN = 1;
        m.croakT = 0;
    }
    if (m.act == Act::idle && m.t <= dt && !m.sheltering) m.timer = 5 + 7 * rng.unit();

    // Calls: two or three croaks of a swelling and emptying sac; between them it breathes.
    if (m.croakN > 0) {
        m.croakT += dt;
        const float p = m.croakT / kCroakLength;
        if (p < 0.45f) m.croak = smooth(std::min(1.f, std::max(0.f, p / 0.45f)));
        else if (p < 0.65f) m.croak = 1;
        else m.croak = std::max(0.f, 1 - (p - 0.65f) / 0.35f);
        if (p >= 1) {
            m.croakT = 0;
            m.croakN -= 1;
        }
    } else {
        m.croak = 0.06f + 0.05f * sinOfClock(3.1 * clock + static_cast<double>(m.seed));
        if (m.act == Act::idle && clock > m.nextCroak && m.tongueT < 0) {
            m.nextCroak = clock + 9 + 11 * static_cast<double>(rng.unit());
            m.croakN = static_cast<int>(2 + 2 * rng.unit());
            m.croakT = 0;
        }
    }

    // The tongue: out, held, back; a catch only at the moment of full reach.
    if (m.tongueT >= 0) {
        const float before = m.tongueT;
        m.tongueT += dt;
        if (m.tongueT < kTongueOut) m.tongue = m.tongueT / kTongueOut;
        else if (m.tongueT < kTongueHeld) m.tongue = 1;
        else m.tongue = std::max(0.f, 1 - (m.tongueT - kTongueHeld) / kTongueBack);
        if (before < kTongueOut && m.tongueT >= kTongueOut && world_.rain().eatFirefly(m.tongueTgt, kCatchReach)) {
            m.squint = 1;
            m.squash.v -= 2;
        }
        if (m.tongueT > kTongueDone) {
            m.tongue = 0;
            m.tongueT = -1;
        }
    }

    if (Snowman::isBusy(m.act)) return;

    // Eyes on the nearest firefly; one just above the head gets the tongue.
    const float2 head = m.headCenter();
    if (const std::optional<float2> f = world_.rain().nearestFly(head)) {
        const float2 d{f->x - head.x, f->y - head.y};
        const float D = std::max(1.f, length(d));
        if (D < 260) {
            const float2 dir{d.x / D, -d.y / D};
            easeLook(m, dir, std::min(1.f, 6 * dt));
            if (m.act == Act::idle) m.facing.target = 0.4f * std::min(1.f, std::max(-1.f, dir.x));
            if (D < 60 * unit(m) && d.y < 0 && m.act == Act::idle && m.tongueT < 0 && rng.unit() < 3 * dt) {
                m.tongueTgt = *f;
                m.tongueT = 0;
            }
        }
    }

    // Under the umbrella: content, staying put, gazing up at the canopy.
    if (m.sheltering && m.act == Act::idle) {
        m.timer = std::max(1.f, m.timer);
        m.squint = std::max(0.5f, m.squint);
        if (world_.rain().canopy) easeLook(m, {0, 1}, std::min(1.f, 3 * dt));
    }
}
