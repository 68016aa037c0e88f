// Lunar New Year: lanterns, firecrackers, sky lanterns and the lettuce prize. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <vector>

class World;

class NewYear {
public:
    explicit NewYear(World& world) : world_(world) {}

    bool active = false;
    bool lanternNight = false;  // the Lantern Festival's night variant
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float2 pointer, float fade);
    // The click action: hangs and lights a string of firecrackers.
    void firecrackers(float2 at);
    float4 light(float2 at) const;

private:
    World& world_;
};
