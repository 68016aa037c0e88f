// Cherry blossom: the held sprig and the gusts that lift petals. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <vector>

class World;

class Sakura {
public:
    explicit Sakura(World& world) : world_(world) {}

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& glass, float fade);
    // The click action: a toss of petals.
    void toss(float2 at);

private:
    World& world_;
};
