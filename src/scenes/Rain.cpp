#include "scenes/Rain.h"

#include "world/World.h"

void Rain::reset() {}

void Rain::update(float dt, float2, bool) {
    clock += dt;
}

void Rain::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, float) {}

void Rain::fireflies(float2) {}

void Rain::splash(float2, int) {}
