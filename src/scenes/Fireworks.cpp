#include "scenes/Fireworks.h"

#include "world/World.h"

#include <cmath>

void Fireworks::reset() {
    rising.clear();
    stars.clear();
}

void Fireworks::update(float dt) {
    clock += dt;
    // Shells that reached their burst point are done; bursts come with the shell recipes.
    std::erase_if(rising, [&](const Rising& r) { return clock - r.t0 >= r.dur; });
    if (!active && !showing) stars.clear();
}

void Fireworks::senkoTick(float, float2, bool) {}

void Fireworks::handTick(float, float2, bool, bool) {}

void Fireworks::launch(Shell shell, float2 to, float size, std::optional<double> arriveIn) {
    const float2 from{to.x, world_.maxY};
    const double dur = arriveIn ? *arriveIn : 1.6;
    rising.push_back({from, to, clock, dur, shell, size});
}

void Fireworks::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, float, float) {}

void Fireworks::emitHand(std::vector<SpriteGPU>&, float2, float) {}

float4 Fireworks::light(float2) const {
    return {};
}
