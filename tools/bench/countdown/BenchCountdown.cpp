// The New Year's Eve countdown at its peak, on the shared three-window staged desktop,
// with the wall clock pinned to 31 December noon (the scene picked by hand rehearses):
//   start  the step that starts the countdown: the font opened, the year and the
//          box searched (once per countdown; the first in a process pays for
//          fontconfig and FreeType).
//   step   one world step from midnight to 6 s after it: 480 drones spelling the
//          year, the salvo's bursts, the launches beside the year, the gold rain.
//          Target: below 1 ms.
//   frame  encoding, drawing and reading back the 1280 x 800 frame just after the
//          gold rain, against the snow scene's frame after a minute of snow.
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include "../SceneFrames.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::chrono::system_clock::time_point noonOfNewYearsEve() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

} // namespace

int main(int argc, char** argv) {
    rng.s = 7;
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("countdown");
    World world(settings);
    const auto noon = noonOfNewYearsEve();
    world.wallClock = [&world, noon] {
        return noon + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double>(world.time));
    };
    staged::threeWindows(world);
    Countdown& cd = world.countdown();

    double now = 0;
    double startMs = 0;
    while (!cd.running && now < 60) {
        now += 1.0 / 60;
        const auto t0 = Clock::now();
        world.advance(now);
        startMs = msSince(t0);
    }
    if (!cd.running) {
        std::fprintf(stderr, "bench_countdown: the rehearsal did not start\n");
        return 1;
    }
    std::printf("bench_countdown: rehearsal of %d, %zu drones, box h %.0f at (%.0f, %.0f)%s\n", cd.year,
                cd.drones.size(), cd.box ? cd.box->h : 0.f, cd.box ? cd.box->c.x : 0.f,
                cd.box ? cd.box->c.y : 0.f, cd.inFront ? ", in front" : "");
    std::printf("  the starting step: %.1f ms (font, shapes, box search)\n", startMs);

    // To midnight, then batches of 10 steps over the first 6 s of the new year.
    while (cd.clock < cd.zeroAt) {
        now += 1.0 / 60;
        world.advance(now);
    }
    double sum = 0, worst = 0;
    int batches = 0;
    FrameRecords rainFrame;
    bool caught = false;
    while (cd.clock - cd.zeroAt < 6) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
        const double ms = msSince(t0) / 10;
        sum += ms;
        worst = std::max(worst, ms);
        ++batches;
        if (cd.rained && !caught) {
            rainFrame = world.frame;
            caught = true;
        }
    }
    std::printf(
        "  step from midnight to 6 s: %.3f ms mean, %.3f ms worst batch (target below 1 ms), %zu stars\n",
        sum / batches, worst, world.fireworks().stars.size());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_countdown: no GL renderer\n");
        return 1;
    }
    const FrameRecords snowFrame = bench::snowYardstick();
    auto target = OffscreenTarget::create(1280, 800);
    const double a = bench::medianFrameMs(*renderer, *target, snowFrame, 8);
    const double b = bench::medianFrameMs(*renderer, *target, rainFrame, 8);
    std::printf(
        "  1280 x 800 frame: snow %.1f ms, countdown after the gold rain %.1f ms (%zu stars): %.2f x\n", a, b,
        rainFrame.gStars.size(), b / a);
    return 0;
}
