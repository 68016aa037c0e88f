#include "scenes/MidAutumn.h"

#include "world/World.h"

void MidAutumn::reset() {}

void MidAutumn::update(float dt, float2, bool) {
    clock += dt;
}

void MidAutumn::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, float) {}

void MidAutumn::dropCake(float2) {}

float4 MidAutumn::light(float2) const {
    return {};
}
