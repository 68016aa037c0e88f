// Qixi: the Milky Way, the magpie bridge and wish strips on the bamboo. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <vector>

class World;

class Qixi {
public:
    explicit Qixi(World& world) : world_(world) {}

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<FigureGPU>& figures, std::vector<LabelDraw>& labels, float fade);
    // The click action: hangs a wish strip (where the click was does not matter).
    void hangWish();

private:
    World& world_;
};
