// The fireworks festival at its peak, on the shared three-window staged desktop:
//   step   one world step while the shaku finale's 770 stars fly, the children on
//          and the show programme running (the finale forced by ORVANE_FW_ACT).
//          Target: below 1 ms.
//   frame  encoding, drawing and reading back the 1280 x 800 frame at that peak,
//          against the snow scene's frame after a minute of snow.
// One core for the step; the figures are means over batches with the worst beside them.
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "scenes/Fireworks.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Steps a fireworks world until the shaku ball has just burst; `now` is its media time.
void toPeak(World& world, double& now) {
    Fireworks& fw = world.fireworks();
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
        if (fw.stars.size() > 700 && fw.clock - fw.lastBurst.t < 0.3) return;
    }
}

// Median milliseconds to encode, draw and read back `f`.
double timeFrame(Renderer& renderer, OffscreenTarget& target, const FrameRecords& f, int runs) {
    FrameArena arena;
    auto frame = [&] {
        target.clear(0, 0, 0, 0);
        renderer.encode(f, arena, WorldRect{0, 0, 1280, 800}, 1);
        return target.readBGRA();
    };
    frame();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ORVANE_FW_ACT", "shaku", 1);
    rng.s = 7;
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("fireworks");
    World world(settings);
    staged::threeWindows(world);
    double now = 0;
    toPeak(world, now);
    Fireworks& fw = world.fireworks();
    std::printf("bench_scenes: fireworks peak, %zu stars, %zu lights, %zu puffs\n", fw.stars.size(), fw.lights.size(),
                fw.smoke.size());
    const FrameRecords peakFrame = world.frame;

    // 12 batches of 10 steps from the peak on (each batch from the same saved state
    // would need a copy of the world; the stars thin out only slowly over 2 s).
    double sum = 0, worst = 0;
    int batches = 0;
    for (int b = 0; b < 12; ++b, ++batches) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 10;
        sum += ms;
        worst = std::max(worst, ms);
    }
    std::printf("  step at the peak: %.3f ms mean, %.3f ms worst batch (target below 1 ms), %zu stars at the end\n",
                sum / batches, worst, fw.stars.size());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_scenes: no GL renderer\n");
        return 1;
    }
    Settings snowSettings(std::make_unique<MemorySettingsStore>());
    snowSettings.sceneMode.set("snow");
    rng.s = 5;
    World snow(snowSettings);
    staged::threeWindows(snow);
    for (int step = 1; step <= 60 * 60; ++step) snow.advance(step / 60.0);
    auto target = OffscreenTarget::create(1280, 800);
    const double a = timeFrame(*renderer, *target, snow.frame, 8);
    const double b = timeFrame(*renderer, *target, peakFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, fireworks peak %.1f ms (%zu stars): %.2f x\n", a, b,
                peakFrame.gStars.size(), b / a);
    return 0;
}
