#include "scenes/Autumn.h"

#include "world/World.h"

void Autumn::reset() {}

void Autumn::update(float dt, float2, bool) {
    clock += dt;
}

void Autumn::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, float) {}

void Autumn::dropAcorns(float2) {}

float4 Autumn::light(float2) const {
    return {};
}
