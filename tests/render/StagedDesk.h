// A world on the staged desktop (three windows, a Dock) for the render tests that
// draw it frame after frame: its scene, its seed, some seconds in; its first screen.
#pragma once

#include "core/Random.h"
#include "core/Settings.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <memory>

struct StagedDesk {
    Settings settings{std::make_unique<MemorySettingsStore>()};
    std::unique_ptr<World> world;
    int step = 1;  // the next step, at 60 a second
    WorldRect rect;
    int W = 0, H = 0;

    StagedDesk(const char* scene, uint64_t seed, int seconds) {
        settings.sceneMode.set(scene);
        rng.s = seed;
        world = std::make_unique<World>(settings);
        staged::threeWindows(*world);
        advance(seconds * 60);
        const Rect screen = world->desk.screens.at(0);
        rect = {screen.x, screen.y, screen.w, screen.h};
        W = int(screen.w), H = int(screen.h);
    }
    // `n` of the world's steps, 60 a second.
    void advance(int n) {
        for (int k = 0; k < n; ++k, ++step) world->advance(step / 60.0);
    }
};
