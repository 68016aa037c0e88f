#include "scenes/Countdown.h"

void Countdown::reset() {
    running = false;
    rehearseAt = -1;
}

void Countdown::update(float dt) {
    clock += dt;
}

void Countdown::emit(std::vector<SpriteGPU>&, std::vector<SpriteGPU>&, std::vector<LabelDraw>&, float) {}
