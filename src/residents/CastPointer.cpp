// The pointer's side of the cast (the user's snowball, picking residents up and
// letting them go) and riding ledges: what stands or lies on a window's top edge
// moves with the window and is thrown off when the window is shaken or closed.
//
// Picking up (the hit test and the grab) and the user's snowball's flight come with
// the pointer work; until then nothing answers the pointer and the user's snowballs
// are only recorded.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>
#include <cstdio>

using namespace castmath;

void Cast::userThrow(float2 at) {
    if (debugLog) {
        char text[64];
        std::snprintf(text, sizeof text, "userThrow (%.1f, %.1f)", static_cast<double>(at.x), static_cast<double>(at.y));
        debugLine(text);
    }
    userShots.push_back({at});
}

bool Cast::grab(float2) {
    return false;
}

void Cast::release() {
    if (!grabbed) return;
    const std::shared_ptr<Snowman> m = std::move(grabbed);
    grabbed.reset();
    m->act = Snowman::Act::air;
    m->t = 0;
    // Flung with the pointer's smoothed velocity, at most 1500 points/s.
    float2 v = world_.cursorV;
    const float speed = length(v);
    if (speed > 1500) v = {v.x * 1500 / speed, v.y * 1500 / speed};
    m->v = v;
}

bool Cast::hitTest(float2) const {
    return false;
}

void Cast::surfaceCarried(const Surface& s, float dx, float dy, float jolt) {
    for (auto& m : men) {
        if (m->surf.lock().get() != &s) continue;
        m->x += dx;
        m->walkTo += dx;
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
