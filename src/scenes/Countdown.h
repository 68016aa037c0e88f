// The New Year's Eve countdown: drones that spell the seconds and a show of shells
// at midnight. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <vector>

class World;

class Countdown {
public:
    explicit Countdown(World& world) : world_(world) {}

    bool active = false;
    bool running = false;     // a countdown (and its show) is under way
    double clock = 0;         // seconds; double so it never stalls
    double rehearseAt = -1;   // clock time of a requested rehearsal; -1 none

    void reset();
    void update(float dt);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<LabelDraw>& labels, float fade);

private:
    World& world_;
};
