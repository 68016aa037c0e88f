// The rainy season: showers, drops on the glass, the umbrella, fireflies. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <vector>

class World;

class Rain {
public:
    explicit Rain(World& world) : world_(world) {}

    bool active = false;
    // The open umbrella: dome centre (x, y), radius r and height h.
    struct Canopy {
        float x, y, r, h;
    };
    std::optional<Canopy> canopy;
    float shower = 0;  // 0..1 shower strength
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade);
    // The click action: a handful of fireflies.
    void fireflies(float2 at);
    // Throws n droplets up from p (a streak landed on a ledge or the umbrella).
    void splash(float2 p, int n);

private:
    World& world_;
};
