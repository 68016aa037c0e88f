// White-eyes and magpies: flights along a raised quadratic curve with eased timing, to a
// free spot on a ledge or to a perch that moves (a white-eye on the held cherry sprig, a
// magpie on its slot of the bridge); taking off instead of falling, waving or wandering
// far; and the small life of a standing bird: glances, bouts of pecks, a two-note song
// and a wagging tail.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/Qixi.h"
#include "scenes/Sakura.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace castmath;

namespace {
using Act = Snowman::Act;

constexpr float kLandDrop = 1.4f;       // feet sit this far into the pile
constexpr float kSpotInset = 24;        // spots keep this far inside a ledge's ends
constexpr float kSpotSpacing = 26;      // no spot this close to another bird of the kind
constexpr float kSprigScare = 1100;     // pointer speed that scares a white-eye off the sprig

// The column under x is on the ledge and can be seen.
bool usable(const Surface& s, float x) {
    const long c = std::lround(x - s.x0);  // halves away from zero
    return c >= 0 && c < s.n && s.vis[static_cast<size_t>(c)] != 0;
}

bool flyingToPerch(const Snowman& m) { return m.act == Act::fly && m.perching; }

// Busy for a bird's director: the shared busy acts.
bool busy(const Snowman& m) { return Snowman::isBusy(m.act); }

// The whole part of 2 + 3u: a bout of 2 to 4 pecks.
int peckBout() { return static_cast<int>(2 + 3 * rng.unit()); }
} // namespace

std::optional<float2> Cast::perchTarget(const Snowman& m) const {
    if (m.species == Species::magpie) return world_.qixi().slot(m.id);
    return world_.sakura().perch();
}

void Cast::birdFlyTo(Snowman& m, float2 to, const std::shared_ptr<Surface>& surf, bool perch) {
    m.flyFrom = {m.x, m.y};
    m.flyTo = to;
    m.flySurf = surf;
    m.perching = perch;
    const float d = distance(to, m.flyFrom);
    m.flyDur = std::clamp(d / 520 + 0.45f, 0.5f, 2.2f);
    // The curve bows upward.
    m.flyCtrl = {(m.flyFrom.x + to.x) / 2, (m.flyFrom.y + to.y) / 2 - std::min(160.f, 0.28f * d + 30)};
    m.flyT = 0;
    m.act = Act::fly;
    m.t = 0;
    m.surf.reset();
    m.lift = 0;
    m.hopT = -1;
    m.peckN = 0;
    m.peck = 0;
    m.squash.v -= 2;
}

void Cast::birdFly(Snowman& m, float dt) {
    m.flyT += dt;
    if (m.perching) {
        const auto p = perchTarget(m);
        if (!p) {
            m.perching = false;
            birdTakeOff(m, std::nullopt);
            return;
        }
        m.flyTo = *p;  // the curve's end follows the moving perch
    } else if (m.flySurf) {
        if (m.flySurf->alive && usable(*m.flySurf, m.flyTo.x)) {
            m.flyTo.y = m.flySurf->topAt(m.flyTo.x) + kLandDrop;  // the end follows the pile
        } else if (m.flyT > 0.1f) {
            birdTakeOff(m, std::nullopt);
            return;
        }
    }

    const float s = std::min(1.f, m.flyT / m.flyDur);
    const float e = smoothstep01(s);
    const float a = (1 - e) * (1 - e), b = 2 * (1 - e) * e, c = e * e;
    const float2 p{a * m.flyFrom.x + b * m.flyCtrl.x + c * m.flyTo.x, a * m.flyFrom.y + b * m.flyCtrl.y + c * m.flyTo.y};
    if (std::fabs(p.x - m.x) > 0.15f) m.side = p.x > m.x ? 1.f : -1.f;
    m.x = p.x;
    m.y = p.y;
    m.flap += (s > 0.86f ? 26 : 42) * dt;  // the beat slows for landing

    if (m.species == Species::magpie) {
        // Over the last stretch of a flight to the bridge the magpie turns to its slope.
        float slope = 0;
        if (m.perching) {
            const auto& claims = world_.qixi().claims;
            if (auto it = claims.find(m.id); it != claims.end()) slope = world_.qixi().slotAngle(it->second);
        }
        m.lean.target = smoothstep01((s - 0.72f) / 0.28f) * slope;
    }
    m.tail += (0.3f - m.tail) * std::min(1.f, 6 * dt);  // the tail rises in flight

    if (s < 1) return;
    m.flap = 0;
    if (m.perching) {
        m.act = Act::perch;
        m.t = 0;
        m.squash.x = 0.86f;
        m.squash.v -= 2;
    } else if (m.flySurf && m.flySurf->alive && usable(*m.flySurf, m.x)) {
        m.surf = m.flySurf;
        m.groundY = m.flySurf->topAt(m.x) + kLandDrop;
        m.y = m.groundY;
        m.act = Act::idle;
        m.t = 0;
        m.timer = 3 + 4 * rng.unit();
        m.squash.x = 0.84f;
        m.squash.v -= 2;
        m.tail = -0.8f;  // a flick down on landing
    } else {
        birdTakeOff(m, std::nullopt);
    }
}

void Cast::birdPerch(Snowman& m, float dt) {
    const auto p = perchTarget(m);
    if (!p) {
        birdTakeOff(m, m.x);
        return;
    }
    m.x = p->x;
    m.y = p->y;

    if (m.species == Species::magpie) {
        Qixi& q = world_.qixi();
        m.side = q.side(m.id);
        const auto it = q.claims.find(m.id);
        m.lean.target = it != q.claims.end() ? q.slotAngle(it->second) : 0.f;
        m.flap = 0.55f + 0.22f * sinOfClock(2.2 * clock + static_cast<double>(m.seed));  // wings spread, swaying
        return;
    }

    if (length(world_.cursorV) > kSprigScare && m.t > 0.6f) {
        birdTakeOff(m, m.x);
        return;
    }
    m.lean.target = std::clamp(-0.0005f * world_.cursorV.x, -0.35f, 0.35f);  // against the sprig's swing
    m.side = 1;
    if (m.t > 0.4f && m.peckN == 0 && rng.unit() < 1.6f * dt) {
        m.peckN = peckBout();
        m.peckT = 0;
    }
}

std::optional<Cast::BirdSpot> Cast::birdSpot(const Snowman& bird, std::optional<float> preferNear) const {
    std::vector<std::shared_ptr<Surface>> windows;
    for (const auto& s : world_.surfaces) {
        if (s->kind == Surface::Kind::window && s->alive && s->n >= 91) windows.push_back(s);
    }
    const std::shared_ptr<Surface> homeLedge = home();

    for (int attempt = 0; attempt < 10; ++attempt) {
        std::shared_ptr<Surface> ledge;
        if (!windows.empty() && rng.unit() >= 0.55f) {
            ledge = windows[static_cast<size_t>(rng.below(windows.size()))];
        } else {
            ledge = homeLedge;
        }
        if (!ledge || ledge->n < 51) continue;
        float x = ledge->x0 + kSpotInset + rng.unit() * static_cast<float>(ledge->n - 48);
        if (preferNear && ledge == homeLedge && rng.unit() < 0.6f) {
            const float hi = ledge->x0 + static_cast<float>(ledge->n - 1) - kSpotInset;
            x = std::min(hi, std::max(ledge->x0 + kSpotInset, *preferNear + 320 * rng.unit() - 160));
        }
        if (!usable(*ledge, x)) continue;
        const float2 at{x, ledge->topAt(x)};
        const bool crowded = std::any_of(men.begin(), men.end(), [&](const auto& o) {
            if (o.get() == &bird || o->species != bird.species) return false;
            const float2 q = o->act == Act::fly ? o->flyTo : float2{o->x, o->y};
            return distance(q, at) < kSpotSpacing;
        });
        if (crowded) continue;
        return BirdSpot{{x, at.y + kLandDrop}, ledge};
    }
    return std::nullopt;
}

void Cast::birdTakeOff(Snowman& m, std::optional<float> near) {
    if (const auto spot = birdSpot(m, near)) {
        birdFlyTo(m, spot->point, spot->ledge, false);
        return;
    }
    const std::shared_ptr<Surface> h = home();
    if (!h) return;
    const float x = std::min(h->x0 + static_cast<float>(h->n - 1) - kSpotInset, std::max(m.x, h->x0 + kSpotInset));
    birdFlyTo(m, {x, h->topAt(x) + kLandDrop}, h, false);
}

void Cast::startleBirds(float2 p, float r) {
    // A copy: a take-off does not change the list, but keep the walk independent of it.
    const auto birds = men;
    for (const auto& mp : birds) {
        Snowman& m = *mp;
        if (!isBird(m.species)) continue;
        if (m.act == Act::rise || m.act == Act::carried || m.act == Act::air || m.act == Act::offstage ||
            m.act == Act::sink || m.act == Act::fly)
            continue;
        if (distance(m.bodyCenter(), p) < r) birdTakeOff(m, std::nullopt);
    }
}

void Cast::birdOverlay(Snowman& m, float dt) {
    m.homeTimer = 0;  // a bird never grows restless on a window ledge
    switch (m.act) {
    case Act::carried: m.flap += 46 * dt; break;  // it flutters in the grip
    case Act::air: birdTakeOff(m, m.x); return;   // let go in the air, it flies at once
    case Act::fly: break;
    case Act::perch:
        if (m.species == Species::mejiro) m.flap = 0;
        break;
    default:
        m.flap = 0;
        if (m.act == Act::walk) {
            // A long walk becomes a flight or is cut short; a bird hops on with hardly a pause.
            if (std::fabs(m.walkTo - m.x) > 50 && rng.unit() < 0.4f) {
                birdTakeOff(m, m.x);
                return;
            }
            m.walkTo = m.x + std::clamp(m.walkTo - m.x, -36.f, 36.f);
            if (m.hopT < 0) m.rest = std::min(0.06f, m.rest);
        } else if (m.act == Act::dizzy || m.act == Act::offstage || m.act == Act::wave) {
            birdTakeOff(m, m.x);
            return;
        }
        break;
    }

    m.tail += (0.05f * sinOfClock(2 * clock + static_cast<double>(m.seed)) - 4 * m.tail) * std::min(0.05f, dt);

    if (m.peckN > 0) {
        // A peck lasts 0.3 s; the head dips during its first 0.18 s.
        m.peckT += dt;
        const float q = m.peckT / 0.3f;
        m.peck = q < 0.6f ? std::sin(kPi * q / 0.6f) : 0.f;
        if (q >= 1) {
            m.peckT = 0;
            m.peckN -= 1;
        }
    } else {
        m.peck = std::max(0.f, m.peck - 8 * dt);
    }

    if (m.act != Act::idle) return;

    if (clock > m.nextLook) {
        m.nextLook = clock + 0.6 + 1.8 * static_cast<double>(rng.unit());
        if (rng.unit() < 0.45f) m.side = -m.side;
        m.headDy.v += 40 * rng.unit() - 20;
        if (m.peckN == 0 && rng.unit() < 0.45f) {
            m.peckN = peckBout();
            m.peckT = 0;
        }
    }
    if (clock > m.nextSong) {
        m.nextSong = clock + 9 + 13 * static_cast<double>(rng.unit());
        m.songUntil = clock + 0.9;
    }
    if (clock < m.songUntil) {
        // Two notes in 0.9 s, the head lifted.
        m.beak = std::max(0.f, std::sin(static_cast<float>((m.songUntil - clock) / 0.9) * 3 * kPi));
        m.headDy.target = 0.6f;
    } else {
        m.beak = std::max(0.f, m.beak - 8 * dt);
        m.headDy.target = 0;
    }
}

void Cast::directBirds(float) {
    const std::optional<Species> species = speciesOf(world_.scene);
    std::vector<Snowman*> birds;
    for (const auto& m : men) {
        if (species && m->species == *species) birds.push_back(m.get());
    }

    Qixi& qixi = world_.qixi();
    if (qixi.bridgeOn) {
        for (Snowman* b : birds) {
            if (b->act == Act::rise || b->act == Act::carried || b->act == Act::air || b->act == Act::offstage ||
                b->act == Act::sink || b->act == Act::perch || flyingToPerch(*b) || !(b->wake > 0.5f))
                continue;
            // A granted claim stays without a point; the flight is tried again next step.
            if (!qixi.claim(b->id, {b->x, b->y})) continue;
            if (const auto p = qixi.slot(b->id)) birdFlyTo(*b, *p, nullptr, true);
        }
    }

    if (species == Species::mejiro) {
        if (const auto P = world_.sakura().perch()) {
            const bool taken = std::any_of(birds.begin(), birds.end(),
                                           [](const Snowman* b) { return b->act == Act::perch || flyingToPerch(*b); });
            if (!taken) {
                Snowman* best = nullptr;
                float bestD = std::numeric_limits<float>::infinity();
                for (Snowman* b : birds) {
                    if (busy(*b) || !(b->wake > 0.5f)) continue;
                    const float d = distance({b->x, b->y}, *P);
                    if (d < bestD) {
                        bestD = d;
                        best = b;
                    }
                }
                if (best) birdFlyTo(*best, *P, nullptr, true);
            }
        }
    }

    if (clock > nextBuild) {
        nextBuild = clock + 7 + 9 * static_cast<double>(rng.unit());
        std::vector<Snowman*> idle;
        for (Snowman* b : birds) {
            if (b->act == Act::idle) idle.push_back(b);
        }
        if (!idle.empty()) birdTakeOff(*idle[static_cast<size_t>(rng.below(idle.size()))], std::nullopt);
    }
}
