// The pointer's side of the cast (the user's snowball, picking residents up and
// letting them go, the hit test) and riding ledges: what stands or lies on a window's
// top edge moves with the window and is thrown off when the window is shaken or
// closed. And the startle a bang sets off.
//
// Index: [SECTION] The user's snowball, Picking up, Riding ledges, Startle
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace castmath;

namespace {
using Act = Snowman::Act;

std::string pointText(float2 p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return text;
}

// Within `extra` points of the resident's body or head, at its drawn size.
bool under(const Snowman& m, float2 p, float extra) {
    const float S = 1.3f * m.scale;
    return distance(p, m.bodyCenter()) < S * m.bodyR + extra || distance(p, m.headCenter()) < S * m.headR + extra;
}
} // namespace

// ============================================================================
// [SECTION] The user's snowball
// ============================================================================

void Cast::userThrow(float2 P) {
    if (debugLog) debugLine("userThrow " + pointText(P));
    userShots.push_back({P});
    const Rect* screen = nullptr;
    for (const Rect& r : world_.desk.screens) {
        if (r.contains(P.x, P.y)) {
            screen = &r;
            break;
        }
    }
    if (!screen) return;  // outside every screen: nothing is thrown

    // From 40 points below the screen, part of the way from under the click toward
    // under the screen's middle.
    const float2 A{0.45f * static_cast<float>(screen->midX()) + 0.55f * P.x, static_cast<float>(screen->maxY()) + 40};
    const float T = clampLoose(distance(A, P) / 2600 + 0.26f, 0.3f, 0.55f);

    // Homes on the nearest awake standing resident close to the click.
    std::shared_ptr<Snowman> lock;
    float nearest = 0;
    for (const auto& m : men) {
        if (!m->standing() || !(m->wake > 0.5f)) continue;
        const float d = distance(m->bodyCenter(), P);
        if (!lock || d < nearest) {
            lock = m;
            nearest = d;
        }
    }
    const float headReach = 24 * 1.3f;
    if (lock && !(nearest < 57) && !(distance(lock->headCenter(), P) < headReach)) lock.reset();

    Shot s;
    s.kind = Shot::Kind::fromViewer;
    s.p = s.start = A;
    s.v = {0, 0};
    s.r = 14;
    s.T = T;
    s.end = P;
    s.lock = lock;
    shots.push_back(s);
}

bool Cast::flyFromViewer(Shot& s, float dt) {
    // The end follows a locked resident while it stands; a busy one leaves it where it was.
    if (const auto m = s.lock.lock(); m && m->standing()) {
        const float2 c = m->bodyCenter();
        s.end = {c.x, c.y - 0.325f * m->bodyR};
    }
    const float k = std::min(s.t / s.T, 1.f);
    const float rest = 1 - k;
    const float e = 1 - rest * rest;  // eases out
    s.p.x = s.start.x + (s.end.x - s.start.x) * e;
    s.p.y = s.start.y + (s.end.y - s.start.y) * e - 70 * std::sin(kPi * k);
    s.r = 5.2f * (1 + 2.6f * rest * rest);  // recedes into the scene
    s.rot += 10 * dt;
    if (k < 1) return false;
    userImpact(s.end);
    return true;
}

void Cast::userImpact(float2 P) {
    if (debugLog) {
        std::string line = "userImpact " + pointText(P) + " men [";
        for (size_t i = 0; i < men.size(); ++i) {
            const Snowman& m = *men[i];
            line += (i ? ", " : "") + std::string("(") + std::to_string(m.id) + ", " + std::to_string(truncToInt(m.x)) +
                    ", " + std::to_string(truncToInt(m.y)) + ", " + (m.standing() ? "true" : "false") + ")";
        }
        debugLine(line + "]");
    }

    // A resident: pushed away from the impact; it usually throws back at the pointer.
    for (const auto& m : men) {
        if (!m->standing() || !under(*m, P, 7)) continue;
        hit(*m, P, m->x > P.x ? 1.f : -1.f, Target::glass(), 0);
        return;
    }

    // A ball being rolled bursts, and its builder throws back without fail.
    for (const auto& b : balls) {
        if (!(distance(P, b->p) < b->r + 6)) continue;
        const float rho = b->r;
        const int n = truncToInt(std::max(3.f, rho));
        for (int i = 0; i < n; ++i) {
            const float dx = 2 * rho * rng.unit() - rho;
            const float dy = 0.6f * (2 * rho * rng.unit() - rho);
            const float vx = 180 * rng.unit() - 90;
            const float vy = 160 * rng.unit() - 200;
            const float r = 1.2f + 1.4f * rng.unit();
            world_.spawnClump({b->p.x + dx, b->p.y + dy}, {vx, vy}, r);
        }
        world_.burst(b->p, 10, 70, 4, 0.6f);
        for (const auto& m : men) {
            if (!m->project) continue;
            if (m->project->body.lock() != b && m->project->head.lock() != b) continue;
            dropProject(*m);
            m->squint = 1;
            m->grudge = Target::glass();
            m->act = Act::recoil;
            m->t = 0;
        }
        b->r = 0;  // gone at the next ball step
        return;
    }

    // A loose hat is kicked up.
    for (Hat& h : hats) {
        if (!(distance(P, h.p) < 10)) continue;
        h.resting = false;
        const float vx = 240 * rng.unit() - 120;
        const float vy = -(200 + 100 * rng.unit());
        h.v = {vx, vy};
        h.vr = 20 * rng.unit() - 10;
        world_.burst(P, 6, 50, 3, 0.6f);
        return;
    }

    // The pile on a window or the Dock (a screen's bottom is too far back to reach).
    for (const auto& sp : world_.surfaces) {
        Surface& s = *sp;
        if (s.kind == Surface::Kind::ground) continue;
        const int c = roundToInt(static_cast<double>(P.x - s.x0));
        if (c < 0 || c >= s.n || !s.vis[static_cast<size_t>(c)]) continue;
        const float line = s.y + s.base[static_cast<size_t>(c)];
        const float Y = line - s.h[static_cast<size_t>(c)];
        if (!(Y - 9 < P.y && P.y < line + 5)) continue;
        const float D = s.dig(P.x, 22, 5);
        const int n = truncToInt(std::min(D / 5, 14.f));
        for (int i = 0; i < n; ++i) {
            const float x = P.x + 18 * rng.unit() - 9;
            const float y = Y + 3 * rng.unit();
            const float vx = 220 * rng.unit() - 110;
            const float vy = 150 * rng.unit() - 230;
            const float r = 1.2f + 1.6f * rng.unit();
            world_.spawnClump({x, y}, {vx, vy}, r);
        }
        world_.burst({P.x, Y}, 12, 75, 4.5f, 1);
        return;
    }

    // Nothing: a puff of snow in the air.
    world_.burst(P, 12, 65, 4.2f, 1);
    for (int i = 0; i < 5; ++i) {
        const float x = P.x + 8 * rng.unit() - 4;
        const float y = P.y + 8 * rng.unit() - 4;
        const float vx = 140 * rng.unit() - 70;
        const float vy = 130 * rng.unit() - 120;
        const float r = 1.1f + 1.3f * rng.unit();
        world_.spawnClump({x, y}, {vx, vy}, r);
    }
}

// ============================================================================
// [SECTION] Picking up
// ============================================================================

std::shared_ptr<Snowman> Cast::residentAt(float2 p) const {
    for (const auto& m : men) {
        if (m->standing() && m->alpha > 0.5f && m->wake > 0.5f && under(*m, p, 3)) return m;
    }
    for (const auto& m : men) {
        if (m->act == Act::air && under(*m, p, 3)) return m;
    }
    return nullptr;
}

bool Cast::grab(float2 p) {
    const auto m = residentAt(p);
    if (!m) return false;
    if (debugLog) debugLine("grab " + std::to_string(m->id));
    cancel(*m);
    grabbed = m;
    grabOffset = {p.x - m->x, p.y - m->y};
    m->act = Act::carried;
    m->t = 0;
    m->surf.reset();
    m->lift = 0;
    m->held = 0;  // a snowball in the hand is dropped
    return true;
}

void Cast::release() {
    if (!grabbed) return;
    const std::shared_ptr<Snowman> m = std::move(grabbed);
    grabbed.reset();
    // Only a resident still hanging from the pointer is flung; one that has begun to
    // sink meanwhile (the residents were switched off) keeps sinking.
    if (m->act != Act::carried) return;
    m->act = Act::air;
    m->t = 0;
    // Flung with the pointer's smoothed velocity, at most 1500 points/s.
    float2 v = world_.cursorV;
    const float speed = length(v);
    if (speed > 1500) v = {v.x * 1500 / speed, v.y * 1500 / speed};
    m->v = v;
}

// ============================================================================
// [SECTION] Riding ledges
// ============================================================================

void Cast::surfaceCarried(const Surface& s, float dx, float dy, float jolt) {
    for (auto& m : men) {
        if (m->surf.lock().get() != &s) continue;
        m->x += dx;
        m->walkTo += dx;
        m->hopFrom += dx;  // a hop in the air goes on from where the window took it
        m->hopTo += dx;
        m->groundY += dy;
        if (!Snowman::isBusy(m->act)) m->y += dy;  // rising or sinking keeps its own y
        if (jolt > 60) {
            // The riders wobble against the move.
            m->squash.v -= std::min(jolt / 120, 4.f);
            m->lean.v -= clampLoose(0.05f * dx, -2.2f, 2.2f);
        }
    }
    for (auto& b : balls) {
        if (b->surf.lock().get() != &s) continue;
        b->p.x += dx;
        b->p.y += dy;
    }
    for (Hat& h : hats) {
        if (!h.resting || h.surf.lock().get() != &s) continue;
        h.p.x += dx;
        h.p.y += dy;
    }
}

void Cast::dockAppeared(const std::shared_ptr<Surface>& dock) {
    const float from = dock->x0, to = dock->x0 + float(dock->n);
    for (auto& m : men) {
        const auto s = m->surf.lock();
        if (!s || s->kind != Surface::Kind::ground || Snowman::isBusy(m->act)) continue;
        if (m->x < from || m->x >= to) continue;
        const float dy = dock->topAt(m->x) - s->topAt(m->x);
        m->surf = dock;
        m->groundY += dy;
        m->y += dy;
        m->walkTo = std::min(to - 1, std::max(from, m->walkTo));
        m->squash.v -= 3;  // lands with a little bounce
    }
}

void Cast::surfaceShed(const Surface& s, float2 V, float f) {
    const bool window = s.kind == Surface::Kind::window;
    if (window && f < 0.4f) return;  // a light shake keeps the riders on
    for (auto& m : men) {
        if (Snowman::isBusy(m->act) || m->surf.lock().get() != &s) continue;
        if (window) {
            dropProject(*m);
            m->act = Snowman::Act::air;
            m->t = 0;
            m->v = {0.32f * V.x, 0.3f * std::min(V.y, 0.f) - 0.12f * std::fabs(V.x) - 110};
            m->surf.reset();
            m->hopT = -1;
        } else {
            m->squash.v -= 3;
            m->lift = 0;
            if (m->act == Snowman::Act::idle) m->headDy.v -= 40;
        }
    }
    if (!window) return;
    for (auto& b : balls) {
        if (b->surf.lock().get() == &s) b->surf.reset();
    }
    for (Hat& h : hats) {
        if (h.surf.lock().get() != &s) continue;
        h.resting = false;
        h.v = {0.4f * V.x, -60};
    }
}

// ============================================================================
// [SECTION] Startle
// ============================================================================

void Cast::startle(float2 p) {
    for (const auto& m : men) {
        if (!m->standing() || !(distance(m->bodyCenter(), p) < 260)) continue;
        m->squash.v -= 3;
        m->headDy.v += 30;
        m->mouth = -1;  // the mouth wide open
    }
}
