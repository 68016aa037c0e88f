// Mid-Autumn: the moon, clouds, the rabbit lantern, the mortar and mooncakes. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <vector>

class World;

class MidAutumn {
public:
    explicit MidAutumn(World& world) : world_(world) {}

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade);
    // The click action: drops a mooncake.
    void dropCake(float2 at);
    float4 light(float2 at) const;

private:
    World& world_;
};
