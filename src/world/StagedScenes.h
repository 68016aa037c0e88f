// The staged desktop that the replay test, the world bench and the frame tool share:
// one 1280 x 800 screen with a top bar, three overlapping windows and a Dock.
#pragma once

#include "world/World.h"

#include <cstdint>

namespace staged {

// Stages the three-window desktop on the world's desk and runs the screens-changed
// sequence, so the next step builds the ledges.
void threeWindows(World& world);

// A hash of everything a step leaves behind: clock, fade, flakes, clumps, puffs,
// ledges, the frame records and the generator's state. Equal worlds hash equal.
uint64_t hashWorld(const World& world);

} // namespace staged
