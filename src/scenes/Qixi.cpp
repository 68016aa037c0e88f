#include "scenes/Qixi.h"

#include "world/World.h"

void Qixi::reset() {}

void Qixi::update(float dt, float2, bool) {
    clock += dt;
}

void Qixi::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<FigureGPU>&, std::vector<LabelDraw>&, float) {}

void Qixi::hangWish() {}

std::optional<int> Qixi::claim(int, float2) { return std::nullopt; }

std::optional<float2> Qixi::slot(int) const { return std::nullopt; }

float Qixi::side(int) const { return 1; }

float Qixi::slotAngle(int) const { return 0; }

float Qixi::slotSide(int) const { return 1; }
