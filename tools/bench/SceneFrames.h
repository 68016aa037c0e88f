// What the scene benchmarks share: the median time to encode, draw and read back a
// frame, and the yardstick every scene's frame is measured against, the snow
// scene's frame on the three-window staged desktop after a minute of snow.
#pragma once

#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace bench {

// Median milliseconds to encode, draw and read back `f` into a 1280 x 800 point
// target at `scale`; the first frames not counted: programs are compiled and buffers
// made on the first, and a software renderer still takes several times the steady
// cost on the next one or two (30 ms and more where 5 follow), which a median of a
// few frames would count.
inline double medianFrameMs(Renderer& renderer, OffscreenTarget& target, const FrameRecords& f, int runs,
                            float scale = 1) {
    constexpr int kWarmFrames = 3;
    FrameArena arena;
    auto frame = [&] {
        target.clear(0, 0, 0, 0);
        renderer.encode(f, arena, WorldRect{0, 0, 1280, 800}, scale);
        return target.readBGRA();
    };
    for (int i = 0; i < kWarmFrames; ++i) frame();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The snow scene's frame after a minute on the staged desktop (seed 5).
inline FrameRecords snowYardstick() {
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    rng.s = 5;
    World snow(settings);
    staged::threeWindows(snow);
    for (int step = 1; step <= 60 * 60; ++step) snow.advance(step / 60.0);
    return snow.frame;
}

}  // namespace bench
