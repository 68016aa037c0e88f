#include "scenes/Sakura.h"

#include "world/World.h"

void Sakura::reset() {}

void Sakura::update(float dt, float2, bool) {
    clock += dt;
}

void Sakura::emit(std::vector<SpriteGPU>&, float) {}

void Sakura::toss(float2) {}
