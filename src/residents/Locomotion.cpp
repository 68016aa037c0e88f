// Getting about on a ledge: hopping toward a point (every species, each with its own
// hop), the stretch of a ledge a resident may stand on, walking off a window's end,
// and keeping a standing resident on its ledge as the ledge moves, shrinks or goes.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>

using namespace castmath;

namespace {
// The column under world x, or -1 outside the ledge.
int columnUnder(const Surface& s, float x) {
    const int c = roundToInt(static_cast<double>(x - s.x0));
    return c >= 0 && c < s.n ? c : -1;
}

// Hop length, height and duration of the species that hop their own way.
struct Hop {
    float length, height, duration;
};
Hop speciesHop(Species species, float hopLen, float dx) {
    const float adx = std::fabs(dx);
    switch (species) {
    case Species::yukata: return {7, 1.2f + 0.8f * rng.unit(), 0.24f};
    case Species::lion: return {8, 1.5f + 1.5f * rng.unit(), 0.2f};
    case Species::rabbit: {
        const float h = 6 + 3 * rng.unit();
        return {1.4f * hopLen, adx < 6 ? h / 2 : h, 0.34f};
    }
    case Species::mejiro: return {8, 1.8f + rng.unit(), 0.13f};
    case Species::frog: {
        const float h = 10 + 6 * rng.unit();
        return {34, adx < 10 ? h / 2 : h, 0.38f};
    }
    case Species::squirrel: {
        const float h = 3.5f + 2.5f * rng.unit();
        return {24, adx < 6 ? h / 2 : h, 0.21f};
    }
    case Species::magpie: return {13, 2.6f + 1.6f * rng.unit(), 0.17f};
    case Species::snowman: break;
    }
    return {hopLen, 0, 0};
}
} // namespace

// ============================================================================
// [SECTION] Walking
// ============================================================================

bool Cast::walk(Snowman& m, float dt, float hopLen) {
    if (m.hopT < 0) {
        const float dx = m.walkTo - m.x;
        if (std::fabs(dx) < 1.5f) {
            m.squash.target = 1;
            return true;
        }
        m.rest -= dt;
        m.armF.target = -0.5f;
        m.armB.target = -0.5f;
        if (m.rest > 0) return false;

        // Start a hop.
        m.side = dx > 0 ? 1.f : -1.f;
        m.facing.target = 0.82f * m.side;
        m.hopTo = m.x + clampLoose(dx, -hopLen, hopLen);
        m.hopT = 0;
        m.hopFrom = m.x;
        m.hopH = 5.4f + 2.6f * rng.unit();
        if (std::fabs(dx) < 4) m.hopH *= 0.5f;
        if (m.species != Species::snowman) {
            const Hop hop = speciesHop(m.species, hopLen, dx);
            m.hopTo = m.x + clampLoose(dx, -hop.length, hop.length);
            m.hopH = hop.height;
            m.hopDur = hop.duration;
        }
    }

    m.hopT += dt;
    const float k = m.hopT / m.hopDur;
    if (k < 0.2f) {
        // Crouch.
        m.squash.target = 0.83f;
        m.v.x = 0;
    } else if (k < 0.84f) {
        // Flight: a parabola peaking at hopH, the arms swinging up.
        const float p = (k - 0.2f) / 0.64f;
        const float s = smoothstep01(p);
        const float nx = m.hopFrom + (m.hopTo - m.hopFrom) * s;
        m.v.x = (nx - m.x) / std::max(0.001f, dt);
        m.x = nx;
        m.lift = 4 * m.hopH * p * (1 - p);
        m.squash.target = p < 0.5f ? 1.12f : 1.f;
        m.headDy.target = -1.5f * (1 - 2 * p);
        m.armF.target = m.armB.target = 0.5f * std::sin(kPi * p) - 0.3f;
        m.lean.target = -0.06f * m.side;
    } else {
        if (m.lift > 0) {
            // Touch down.
            m.lift = 0;
            m.squash.x = std::min(0.9f, m.squash.x);
            m.squash.v -= 2.6f;
            m.headDy.v -= 25;
            m.v.x = 0;
            const auto s = m.surf.lock();
            if (m.species == Species::snowman && s) {
                const int c = columnUnder(*s, m.x);
                if (c >= 0 && s->h[static_cast<size_t>(c)] > 1.2f) s->dig(m.x, 8, 0.45f);
                if (rng.unit() < 0.55f && world_.puffs.size() <= 1600) {
                    world_.puffs.push_back({{m.x - 4 * m.side, m.groundY - 1}, {-12 * m.side, -10}, 2.6f, 0.5f, 0.5f, 0.55f});
                }
            }
        }
        m.squash.target = 1;
        m.lean.target = 0;
    }

    if (m.hopT >= m.hopDur) {
        m.hopT = -1;
        if (m.species == Species::squirrel) {
            const float u1 = rng.unit();
            const float u2 = rng.unit();
            m.rest = u1 < 0.16f ? 0.45f + 0.65f * u2 : 0.04f * u2;
        } else {
            m.rest = 0.03f + 0.09f * rng.unit();
        }
        // Footing: a hop that ended off the ledge, or where it cannot be seen, steps off.
        if (const auto s = m.surf.lock()) {
            const int c = columnUnder(*s, m.x);
            if (c < 0 || !s->vis[static_cast<size_t>(c)]) {
                m.v = {60 * m.side, -60};
                dropProject(m);
                m.act = Snowman::Act::air;
                m.t = 0;
                m.surf.reset();
                m.hopT = -1;
            }
        }
    }
    return false;
}

// ============================================================================
// [SECTION] Ledges
// ============================================================================

std::pair<float, float> Cast::span(const Snowman& m) const {
    const auto s = m.surf.lock();
    if (!s) return {m.x, m.x};
    const int c = columnUnder(*s, m.x);
    if (c < 0) return {m.x, m.x};
    int L = c;
    while (L - 1 >= 0 && s->vis[static_cast<size_t>(L - 1)]) --L;
    int R = c;
    while (R + 1 < s->n && s->vis[static_cast<size_t>(R + 1)]) ++R;
    const float margin = s->kind == Surface::Kind::window ? 22.f : 18.f;
    return {s->x0 + static_cast<float>(L) + margin, s->x0 + static_cast<float>(R) - margin};
}

void Cast::hopOff(Snowman& m) {
    const auto [lo, hi] = span(m);
    if (m.x - lo > hi - m.x) {
        m.walkTo = hi + 40;
        m.side = 1;
    } else {
        m.walkTo = lo - 40;
        m.side = -1;
    }
    m.homeTimer = 0;
    m.act = Snowman::Act::walk;
    m.t = 0;
}

void Cast::follow(Snowman& m) {
    const auto s = m.surf.lock();
    const int c = s && s->alive ? columnUnder(*s, m.x) : -1;
    if (c < 0 || !s->vis[static_cast<size_t>(c)]) {
        // Its ledge has gone, closed or been covered under it: it falls.
        m.v = {m.v.x, 0};
        dropProject(m);
        m.act = Snowman::Act::air;
        m.t = 0;
        m.surf.reset();
        m.hopT = -1;
        return;
    }
    m.groundY = s->topAt(m.x) + 1.4f;
    m.y = m.groundY - m.lift;
}
