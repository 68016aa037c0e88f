#include "residents/Cast.h"

#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

void Cast::reset() {
    userShots.clear();
    held_.reset();
}

void Cast::update(float dt) {
    clock += dt;
}

void Cast::emit(std::vector<SpriteGPU>&, std::vector<FigureGPU>&, std::vector<SpriteGPU>&, std::vector<SpriteGPU>&) {}

void Cast::userThrow(float2 at) {
    userShots.push_back({at});
}

bool Cast::grab(float2) {
    return false;
}

void Cast::release() {
    held_.reset();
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
        if (!Snowman::isBusy(m->act)) m->y += dy;
        if (jolt > 60) {
            // The riders wobble against the move.
            m->squash.v -= std::min(jolt / 120, 4.f);
            m->lean.v -= std::min(2.2f, std::max(-2.2f, 0.05f * dx));
        }
    }
}

void Cast::surfaceShed(const Surface& s, float2 V, float f) {
    const bool window = s.kind == Surface::Kind::window;
    if (window && f < 0.4f) return;  // a light shake keeps the riders on
    for (auto& m : men) {
        if (Snowman::isBusy(m->act) || m->surf.lock().get() != &s) continue;
        if (window) {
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
}
