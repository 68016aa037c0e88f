#include "scenes/NewYear.h"

#include "world/World.h"

void NewYear::reset() {}

void NewYear::update(float dt, float2, bool) {
    clock += dt;
}

void NewYear::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, float2, float) {}

void NewYear::firecrackers(float2) {}

float4 NewYear::light(float2) const {
    return {};
}
