// The squirrels of the autumn scene: their director (acorns handed to the nearest
// squirrel on their ledge, the dive into a raked heap, foraging trips, flight from the
// rake, sniffing at a lingering pointer), their four acts (nibble, cache, forage,
// dive), the routines they share, and the per-step overlay that keeps the squirrel's
// own pose: how upright it sits, the stretch of a bound, the tail spring, the cheek
// pouch and the jerky head of an idle squirrel.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/Autumn.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;
using Acorn = Autumn::Acorn;

constexpr size_t kFlakeLimit = 9000;
constexpr float kHopLen = 24;

int columnOn(const Surface& s, float x) {
    const int c = roundToInt(x - s.x0);
    return c >= 0 && c < s.n ? c : -1;
}

// How far ahead of the feet the nose is, in world points.
float reach(const Snowman& m) { return 1.05f * m.bodyR * 1.3f * m.scale; }
// The squirrel stops short of what it works on, so digging, burying and unearthing all happen at
// this point and not at m.x.
float frontPoint(const Snowman& m) { return m.x + m.side * reach(m); }

// An expired ledge locks to null and null equals null, so the acorn hand-out tests a.surf before
// it asks this.
bool sameLedge(const Snowman& m, const std::shared_ptr<Surface>& s) { return m.surf.lock() == s; }

// Squirrels keep an acorn's id and look it up again each step, so an acorn that has left the list
// shows up as null. The pointer reaches into the list itself, so changes made through it are
// changes to the scene's acorn.
Acorn* acornById(Autumn& au, std::optional<int> id) {
    if (!id) return nullptr;
    for (Acorn& a : au.acorns)
        if (a.id == *id) return &a;
    return nullptr;
}

// The acts read poundT below 0 as "still on the way there" and hopT below 0 as "not in a hop". A
// poundT left over from the last act would make the next one skip its walk.
void startAct(Snowman& m, Act act) {
    m.act = act;
    m.t = 0;
    m.hopT = -1;
    m.poundT = -1;
}

// Leaves poundT and prop alone; an act that has used them clears them itself.
void endIdle(Snowman& m, float timer) {
    m.act = Act::idle;
    m.t = 0;
    m.timer = timer;
}

// A leaf thrown off a pile, drawn in the order the piles' leaves always are.
void flingLeaf(World& world, float2 at, float2 v, float size) {
    // Past the limit the leaf is simply dropped, so a burst thins out and the flake list does not
    // grow further from here.
    if (world.flakes.size() >= kFlakeLimit) return;
    world.scatter(at, v, 5, size, std::nullopt, false);
}

// The hold point of the acorn at the head: in the mouth when caching, at the chin in
// the paws when eating.
float2 holdPoint(const Snowman& m, bool mouth) {
    // The offsets are multiples of the head radius and flip with side, so the point stays at the
    // muzzle at any size. With headR 10, facing right, the mouth is 10.8 ahead of the head's local
    // point and the paws 6.2.
    const float2 hl = m.sqHeadLocal();
    const float kx = mouth ? 1.08f : 0.62f, ky = mouth ? 0.5f : 0.82f;
    return m.world({hl.x + kx * m.side * m.headR, hl.y - ky * m.headR});
}
} // namespace

// Both lists are gathered once, at the top. The steps below change acts as they go, and free also
// holds walkers, so the foraging and sniffing steps test for idle again.
void Cast::directSquirrels(float dt) {
    Autumn& au = world_.autumn();
    std::vector<Snowman*> sqs, free;
    for (const auto& mp : men) {
        if (mp->species != Species::squirrel) continue;
        sqs.push_back(mp.get());
        Snowman& m = *mp;
        if (!Snowman::isBusy(m.act) && (m.act == Act::idle || m.act == Act::walk) && !m.acornId) free.push_back(&m);
    }

    // Acorns lying on a ledge go to the nearest squirrel standing on it.
    for (Acorn& a : au.acorns) {
        if (!a.surf || a.held || a.buried) continue;
        // The claim is stored on the squirrel, not on the acorn. Looking through all squirrels
        // also catches claims made earlier in this loop, so one acorn never draws two of them.
        const bool claimed = std::any_of(sqs.begin(), sqs.end(), [&](const Snowman* m) { return m->acornId == a.id; });
        if (claimed) continue;
        Snowman* best = nullptr;
        float bestD = 0;
        for (Snowman* m : sqs) {
            if (Snowman::isBusy(m->act) || !sameLedge(*m, a.surf) || m->acornId) continue;
            // A foraging squirrel may be called away too; startAct then clears its digging
            // progress.
            if (!(m->act == Act::idle || m->act == Act::walk || m->act == Act::forage)) continue;
            const float d = std::fabs(m->x - a.p.x);
            if (!best || d < bestD) best = m, bestD = d;
        }
        if (!best) continue;
        best->acornId = a.id;
        startAct(*best, Act::nibble);
        best->caching = false;
        best->prop = 0;
        for (Snowman* o : sqs)
            if (o != best) o->flickV += 10 * o->side;
    }

    // The raked heap, looked for twice a second.
    if (clock > nextDive) {
        // The short retry is for when no heap or no squirrel is found. A dive replaces it with a
        // pause of 7 to 11 s.
        nextDive = clock + 0.5;
        if (const auto heap = au.raked()) {
            Snowman* best = nullptr;
            float bestD = 0;
            for (Snowman* m : free) {
                if (!sameLedge(*m, heap->surf)) continue;
                const float d = std::fabs(m->x - heap->x);
                if (d < 500 && (!best || d < bestD)) best = m, bestD = d;
            }
            if (best) {
                nextDive = clock + 7 + 4 * static_cast<double>(rng.unit());
                best->digX = heap->x;
                // digX carries the heap's place into sqDive, and timer at -1 tells it that the
                // landing has not happened yet. Resetting the heap uses it up, so no second
                // squirrel is sent to it.
                startAct(*best, Act::dive);
                best->timer = -1;
                au.heap.reset();
            }
        }
    }

    // Now and then one goes digging in the leaves.
    if (clock > nextForage) {
        // The next turn, 7 to 14 s off, is set first, so a turn without an idle squirrel or a
        // leafy spot is just passed over.
        nextForage = clock + 7 + 7 * static_cast<double>(rng.unit());
        std::vector<Snowman*> idle;
        for (Snowman* m : free)
            if (m->act == Act::idle) idle.push_back(m);
        if (!idle.empty()) {
            Snowman& m = *idle[static_cast<size_t>(rng.below(idle.size()))];
            if (const auto spot = leafySpot(m)) {
                m.digX = *spot;
                startAct(m, Act::forage);
            }
        }
    }

    // The rake scares away the squirrels near it.
    if (au.rake) {
        const float2 rp = au.rake->p;
        for (Snowman* m : sqs) {
            if (Snowman::isBusy(m->act)) continue;
            if (!(std::fabs(m->x - rp.x) < 46 && std::fabs(m->groundY - rp.y) < 50)) continue;
            // Fleeing is itself a walk with t set to 0. The 0.8 s wait lets a squirrel that has
            // just fled run on, where it would otherwise be sent off afresh in each step that the
            // rake is near. Those nibbling, caching or diving stay put.
            if (m->act == Act::idle || m->act == Act::forage || (m->act == Act::walk && m->t > 0.8f)) sqFlee(*m, rp.x);
        }
    }

    // A pointer held still near their heads: they sniff at it.
    std::vector<Snowman*> near;
    for (Snowman* m : free)
        if (m->act == Act::idle && distance(m->headCenter(), world_.cursor) < 110) near.push_back(m);
    if (!near.empty() && length(world_.cursorV) < 40 && !world_.playMode) {
        still += dt;
        if (still > 0.5f) {
            // Both values are renewed each step while the pointer rests. The sniffing therefore
            // fades within 0.4 s of the pointer leaving, with no separate act to end.
            for (Snowman* m : near) {
                m->timer = std::max(m->timer, 1.f);
                m->sniffUntil = clock + 0.4;
            }
        }
    } else {
        still = 0;
    }
}

// Runs in stages told apart by poundT: below 0 it walks to a seat beside the acorn, up to 0.3 s it
// bends down, and after that it holds the acorn and either eats it or turns to sqCache.
void Cast::sqEat(Snowman& m, float dt) {
    Autumn& au = world_.autumn();
    Acorn* a = acornById(au, m.acornId);
    // The ledge and the burying matter only until the acorn is picked up; once held, it has only
    // to exist.
    if (!a || (!a->held && (!sameLedge(m, a->surf) || a->buried))) {
        sqDropAcorn(m);
        m.poundT = -1;
        m.prop = 0;
        endIdle(m, 1);
        return;
    }
    if (m.poundT < 0) {
        const float ax = a->p.x;
        const float r = reach(m);
        const auto [lo, hi] = span(m);
        // The seat is one reach short of the acorn, on the side the squirrel comes from, or on the
        // far side if that falls off the span. With the acorn at 200, a reach of 15 and the
        // squirrel at 210, the seat is 215; if hi is 212 it becomes 185.
        float seat = m.x <= ax ? ax - r : ax + r;
        if (seat < lo || seat > hi) seat = m.x <= ax ? ax + r : ax - r;
        // Being near enough does not count in mid-hop: the hop must end first, or the squirrel
        // would settle in the air.
        if (std::fabs(seat - m.x) > 2 || m.hopT >= 0) {
            m.walkTo = seat;
            m.rest = std::min(m.rest, 0.02f);
            walk(m, dt, kHopLen);
            return;
        }
        m.poundT = 0;
        m.side = m.x <= ax ? 1.f : -1.f;
        m.caching = false;
        // Caching needs both the 45% chance and a leafy spot; failing either, it eats. The timer
        // is measured on poundT: 0.55 s before carrying the acorn off, or 4 to 6 s of eating.
        if (rng.unit() < 0.45f) {
            const auto spot = leafySpot(m);
            m.caching = spot.has_value();
            if (m.caching) m.timer = 0.55f;
        }
        if (!m.caching) m.timer = 4 + 2 * rng.unit();
    }
    m.poundT += dt;
    if (m.poundT < 0.3f) {
        m.prop = 0;
        m.headDy.target = -2;
        return;
    }
    a->held = true;
    m.headDy.target = 0;
    const float2 hp = holdPoint(m, m.caching);
    // Closes a share of the gap each step, about 27% at 60 steps a second. The cap at 1 keeps a
    // long step from overshooting the hold point.
    const float k = std::min(1.f, 16 * dt);
    a->p = {a->p.x + (hp.x - a->p.x) * k, a->p.y + (hp.y - a->p.y) * k};
    a->rot = m.caching ? 1.4f * m.side : -0.35f * m.side + 0.1f * std::sin(3 * m.poundT);
    if (m.caching) {
        m.prop = 0;
        if (m.poundT > m.timer) {
            // The search is random and the leaves may have changed, so a spot found when it sat
            // down can be missed now. It then eats the acorn instead, for 4 s counted from the
            // present poundT.
            const auto spot = leafySpot(m);
            if (!spot) {
                m.caching = false;
                m.timer = m.poundT + 4;
                return;
            }
            m.digX = *spot;
            m.act = Act::cache;
            m.t = 0;
            // sqCache starts from its own walking stage, so the eating time must not carry over.
            m.poundT = -1;
        }
        return;
    }
    m.prop = 1;
    m.nib += 4.5f * dt;
    m.headDy.target = 0.35f * std::sin(2 * 6.2832f * m.nib);
    m.look = {0.4f * m.side, -0.6f};
    if (m.poundT > m.timer) {
        a->eaten = true;
        m.acornId.reset();
        m.poundT = -1;
        m.prop = 0;
        m.flickV += 9 * m.side;
        endIdle(m, 1 + 1.5f * rng.unit());
    }
}

// Walks to digX, then digs for 1.6 to 3 s. Digging may turn up an acorn that sqCache buried
// earlier.
void Cast::sqForage(Snowman& m, float dt) {
    if (m.poundT < 0) {
        if (std::fabs(m.digX - m.x) <= 2 && m.hopT < 0) {
            m.poundT = 0;
            m.timer = 1.6f + 1.4f * rng.unit();
        } else {
            m.walkTo = m.digX;
            walk(m, dt, kHopLen);
            return;
        }
    }
    m.poundT += dt;
    m.prop = 2;
    m.nib += 5 * dt;
    const float front = frontPoint(m);
    kickLeaves(m, front, dt);
    if (m.poundT > m.timer) {
        m.poundT = -1;
        m.prop = 0;
        const auto ledge = m.surf.lock();
        for (Acorn& a : world_.autumn().acorns) {
            // The first buried acorn on this ledge within 40 points of the nose is taken. It is
            // moved to the nose and laid on the ground, and since poundT is already -1, sqEat
            // begins by finding a seat beside it.
            if (!a.buried || a.surf != ledge || !(std::fabs(a.p.x - front) < 40)) continue;
            a.buried = false;
            a.v = {0, 0};
            a.p = {front, m.groundY - Autumn::kAcornRadius};
            m.acornId = a.id;
            m.act = Act::nibble;
            m.t = 0;
            return;
        }
        endIdle(m, 1 + 2 * rng.unit());
    }
}

// Carries the acorn to digX, then works by poundT: digging to 1.3 s, lowering the acorn to 1.6 s,
// burying it and pushing leaves back to 2.6 s, then idle.
void Cast::sqCache(Snowman& m, float dt) {
    Acorn* a = acornById(world_.autumn(), m.acornId);
    if (m.poundT < 0) {
        if (!a) {
            m.caching = false;
            endIdle(m, 1);
            return;
        }
        a->p = holdPoint(m, true);
        if (std::fabs(m.digX - m.x) > 2 || m.hopT >= 0) {
            m.walkTo = m.digX;
            m.rest = std::min(m.rest, 0.3f);
            walk(m, dt, kHopLen);
            return;
        }
        m.poundT = 0;
    }
    m.poundT += dt;
    const float front = frontPoint(m);
    if (m.poundT < 1.3f) {
        m.prop = 2;
        m.nib += 5 * dt;
        if (a) a->p = holdPoint(m, true);
        kickLeaves(m, front, dt);
    } else if (m.poundT < 1.6f) {
        m.prop = 0;
        m.headDy.target = -3;
        if (a) {
            const float k = std::min(1.f, 14 * dt);
            a->p = {a->p.x + (front - a->p.x) * k, a->p.y + (m.groundY - 2 - a->p.y) * k};
        }
    } else if (m.poundT < 2.6f) {
        // Happens once, since clearing acornId makes the lookup null from the next step on; that
        // is why the stages here test a. The ledge is stored with the acorn because sqForage
        // searches by it.
        if (a && !a->buried) {
            a->held = false;
            a->buried = true;
            a->p = {front, m.groundY};
            a->surf = m.surf.lock();
            m.acornId.reset();
            m.caching = false;
        }
        m.prop = 2;
        m.nib += 3 * dt;
        m.headDy.target = -1;
        if (const auto s = m.surf.lock()) {
            // A chance of 6 * dt per step comes to about six deposits a second at any frame rate.
            if (rng.unit() < 6 * dt) s->deposit(front, 0.6f, 6);  // leaves pushed back over the spot
        }
    } else {
        m.prop = 0;
        m.poundT = -1;
        m.headDy.target = 0;
        m.flickV += 8 * m.side;
        endIdle(m, 1 + 2 * rng.unit());
    }
}

// Runs to a take-off point, crouches until 0.55 s, leaps until 1.1 s, lands once, and hides in the
// leaves until 2.8 s. The timer serves as the landing flag: -1 before, 1 after, and
// squirrelOverlay reads it too.
void Cast::sqDive(Snowman& m, float dt) {
    const auto ledge = m.surf.lock();
    if (!ledge) {
        m.act = Act::idle;
        m.poundT = -1;
        return;
    }
    const float hx = m.digX;
    if (m.poundT < 0) {
        const auto [lo, hi] = span(m);
        // The run-up is 64 points, taken from the far side if the near one is off the span.
        float from = m.x <= hx ? hx - 64 : hx + 64;
        if (from < lo || from > hi) from = m.x <= hx ? hx + 64 : hx - 64;
        if (std::fabs(from - m.x) > 3 || m.hopT >= 0) {
            m.walkTo = from;
            m.rest = std::min(m.rest, 0.05f);
            walk(m, dt, kHopLen);
            return;
        }
        m.side = m.x <= hx ? 1.f : -1.f;
        m.hopFrom = m.x;
        m.timer = -1;
        m.poundT = 0;
    }
    m.poundT += dt;
    if (m.poundT < 0.55f) {
        m.squash.target = 0.8f;
        m.flickV += 1.5f * std::sin(40 * m.poundT);
        m.stretch = -0.3f;
        return;
    }
    if (m.poundT < 1.1f) {
        // f runs from 0 to 1 over the leap. Halfway, x is midway to the heap and the lift is at
        // its peak, 96 * 0.5 * 0.5 = 24; at both ends the lift is 0.
        const float f = (m.poundT - 0.55f) / 0.55f;
        m.x = m.hopFrom + (hx - m.hopFrom) * f;
        m.lift = 96 * f * (1 - f);
        m.stretch = 1.1f * std::sin(kPi * f);
        m.squash.target = 1.08f;
        return;
    }
    if (m.timer < 0) {
        // Into the heap: the leaves burst out.
        m.timer = 1;
        m.x = hx;
        m.lift = 0;
        m.stretch = 0;
        Surface& s = *ledge;
        float sum = 0;
        for (int i = -16; i <= 16; ++i) {
            const int c = columnOn(s, hx + static_cast<float>(i));
            if (c < 0 || !s.vis[size_t(c)]) continue;
            // Takes 70% of the leaves from up to 33 columns around the heap; columns off the ledge
            // or not visible are passed over.
            const float take = 0.7f * s.h[size_t(c)];
            s.h[size_t(c)] -= take;
            sum += take;
        }
        const float top = s.topAt(hx);
        // The burst grows with the leaves taken: a sum of 20 gives 30 leaves, bare ground still
        // gives 14, and 60 is the most.
        const int count = std::min(60, static_cast<int>(0.8f * sum + 14));
        for (int i = 0; i < count; ++i) {
            const float dx = 20 * rng.unit() - 10, dy = 2 + 6 * rng.unit();
            const float vx = 340 * rng.unit() - 170, vy = -(140 + 200 * rng.unit());
            const float size = 9 + 6 * rng.unit();
            flingLeaf(world_, {hx + dx, top - dy}, {vx, vy}, size);
        }
        // Setting x flattens the body at once, where a new target would only ease it there.
        m.squash.x = 0.7f;
        m.squash.v -= 4;
        m.squint = 1;
        m.flickV += 16 * m.side;
        return;
    }
    if (m.poundT > 2.8f) {
        m.poundT = -1;
        endIdle(m, 1 + rng.unit());
        return;
    }
    m.squint = std::max(m.squint, 0.8f);  // eyes shut, hidden in the leaves
}

// Runs 90 to 150 points away from the given x, kept to the span. Any acorn is let go first, and t
// must restart at 0 for the director's 0.8 s grace.
void Cast::sqFlee(Snowman& m, float from) {
    sqDropAcorn(m);
    const auto [lo, hi] = span(m);
    const float d = from <= m.x ? 1.f : -1.f;
    const float target = clampLoose(m.x + d * (90 + 60 * rng.unit()), lo, hi);
    m.walkTo = target;
    m.act = Act::walk;
    m.t = 0;
    m.hopT = -1;
    m.rest = 0;
    m.poundT = -1;
    m.prop = 0;
    m.flickV += rng.unit() < 0.5f ? -14.f : 14.f;
    m.squash.v -= 3;
}

void Cast::sqDropAcorn(Snowman& m) {
    // A held acorn is tossed forward and up (y grows downward) and loses its ledge, so the
    // director passes it over while it has none. One not yet picked up stays where it lies and
    // only the claim goes.
    if (Acorn* a = acornById(world_.autumn(), m.acornId); a && a->held) {
        a->held = false;
        a->surf.reset();
        a->v = {20 * m.side, -60};
    }
    m.acornId.reset();
    m.caching = false;
}

void Cast::kickLeaves(Snowman& m, float x, float dt) {
    const auto s = m.surf.lock();
    if (!s) return;
    const int c = columnOn(*s, x);
    // Digging stops yielding at a depth of 0.3, so a worn spot throws no more leaves.
    if (c < 0 || !s->vis[size_t(c)] || !(s->h[size_t(c)] > 0.3f)) return;
    for (int i = -3; i <= 3; ++i) {
        const int k = columnOn(*s, x + static_cast<float>(i));
        if (k >= 0) s->h[size_t(k)] = std::max(0.f, s->h[size_t(k)] - 0.8f * dt);
    }
    // About nine leaves a second, thrown up and behind the squirrel.
    if (rng.unit() < 9 * dt) {
        const float top = s->topAt(x);
        const float vx = -m.side * (40 + 70 * rng.unit()), vy = -(70 + 90 * rng.unit());
        const float size = 8 + 4 * rng.unit();
        flingLeaf(world_, {x, top - 1}, {vx, vy}, size);
    }
}

// Tries 14 random places within 260 points and keeps the one with the deepest leaves. A place must
// be over 20 points away and deeper than 0.9. Being a sample, it can return none though leaves lie
// somewhere on the ledge, so callers must be ready for that.
std::optional<float> Cast::leafySpot(Snowman& m) {
    const auto s = m.surf.lock();
    if (!s) return std::nullopt;
    const auto [lo, hi] = span(m);
    if (!(lo < hi)) return std::nullopt;
    std::optional<float> best;
    float bestH = 0;
    for (int i = 0; i < 14; ++i) {
        const float cx = std::min(hi, std::max(lo, m.x + 520 * rng.unit() - 260));
        if (!(std::fabs(cx - m.x) > 20)) continue;
        const int c = columnOn(*s, cx);
        if (c < 0 || !s->vis[size_t(c)] || !(s->h[size_t(c)] > 0.9f)) continue;
        if (!best || s->h[size_t(c)] > bestH) best = cx, bestH = s->h[size_t(c)];
    }
    return best;
}

void Cast::squirrelOverlay(Snowman& m, float dt) {
    // Squirrels do not wave: one put into that act runs from the pointer instead.
    if (m.act == Act::wave) sqFlee(m, world_.cursor.x);

    float up = 1;
    switch (m.act) {
    // Upright only in the longer rests between hops. sqEat cuts rest to 0.02, so a squirrel
    // hurrying to an acorn stays down.
    case Act::walk: up = m.hopT < 0 && m.rest > 0.25f ? 1.f : 0.f; break;
    case Act::carried:
    case Act::air: up = 0.3f; break;
    case Act::nibble: up = m.poundT < 0.3f ? 0.f : (m.caching ? 0.2f : 1.f); break;
    case Act::forage:
    case Act::cache: up = m.poundT >= 0 ? 0.15f : 0.f; break;
    case Act::dive: up = m.timer > 0 ? 1.f : 0.f; break;
    default: break;
    }
    m.up.target = up;
    m.up.step(dt);

    if (m.hopT >= 0) {
        // Over one hop the body gathers to -0.35 in the first fifth, stretches to 1 near the
        // middle and is drawn in to -0.3 for the landing. The floor on hopDur avoids dividing by
        // zero.
        const float f = m.hopT / std::max(m.hopDur, 1e-3f);
        if (f < 0.2f) m.stretch = -0.35f * f / 0.2f;
        else if (f < 0.84f) m.stretch = std::sin(kPi * (f - 0.2f) / 0.64f);
        else m.stretch = -0.3f;
    } else if (m.act != Act::dive) {
        m.stretch -= std::min(1.f, 10 * dt) * m.stretch;
    }

    // A damped spring pulling the tail back to 0. The velocity is updated before the position,
    // which keeps the spring steady; the acts only add to flickV.
    m.flickV += (-110 * m.flick - 7 * m.flickV) * dt;
    m.flick += m.flickV * dt;

    if (!Snowman::isBusy(m.act) && clock > m.nextFlick) {
        const float u1 = rng.unit();
        m.nextFlick = clock + (m.act == Act::idle ? 1.5 + 3.5 * static_cast<double>(u1) : 3 + 4 * static_cast<double>(u1));
        const float m2 = 6 + 5 * rng.unit();
        m.flickV += rng.unit() < 0.5f ? -m2 : m2;
    }

    const float cheek = m.caching && m.acornId ? 1.f : 0.f;
    m.cheek += (cheek - m.cheek) * std::min(1.f, 8 * dt);

    if (m.act == Act::idle) {
        if (clock > m.nextJerk) {
            // All five draws are made up front, so the random sequence moves on equally whether or
            // not the squirrel turns round.
            const float u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit(), u5 = rng.unit();
            m.nextJerk = clock + 0.35 + 1.05 * static_cast<double>(u1);
            m.lookSnap = {2 * u2 - 1, 1.1f * u3 - 0.3f};
            if (u4 < 0.25f) {
                m.side = -m.side;
                m.squash.v -= 1.2f;
            }
            m.headDy.v += 28 * u5 - 14;
        }
        if (m.sniffUntil > clock) {
            const float2 h = m.headCenter();
            const float2 d{world_.cursor.x - h.x, world_.cursor.y - h.y};
            // The floor of 1 avoids dividing by zero with the pointer on the head. The sign of y
            // flips because look counts upward, and lookSnap is set too so that the head does not
            // jump back when the sniffing ends.
            const float k = std::max(1.f, length(d));
            m.look = {d.x / k, -d.y / k};
            m.lookSnap = m.look;
            m.side = d.x >= 0 ? 1.f : -1.f;
            m.squash.target = 1.07f;
        } else {
            m.look = m.lookSnap;
        }
    }
    m.facing.target = 0.6f * m.side;
}
