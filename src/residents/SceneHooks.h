// What the residents read of the scene objects. Each scene fills in its own answers
// as it grows; until a scene offers a value, its answer is the one an inactive scene
// gives (no countdown running, no sparkler, no light).
#pragma once

#include "render/GpuRecords.h"

#include <optional>

class World;

// The New Year's Eve countdown as the snowmen see it.
struct CountdownView {
    bool running = false;         // a countdown (and its show) is under way
    double clock = 0;             // the countdown's clock, seconds
    double zeroAt = 0;            // its clock at zero
    std::optional<float2> box;    // centre of the digits' box, when the digits show
    int beat = 0;                 // counts the seconds' beats
};

namespace scenehooks {

// Read once per cast step.
CountdownView countdown(World& world);

// The player's sparkler of the fireworks exists.
bool sparklerHeld(World& world);

} // namespace scenehooks
