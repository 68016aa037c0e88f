#include "scenes/Qixi.h"

#include "world/World.h"

void Qixi::reset() {}

void Qixi::update(float dt, float2, bool) {
    clock += dt;
}

void Qixi::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<FigureGPU>&, std::vector<LabelDraw>&, float) {}

void Qixi::hangWish() {}
