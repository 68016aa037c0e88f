// The fireworks festival at its peak, on the shared three-window staged desktop:
//   step   one world step while the shaku finale's 770 stars fly, the children on
//          and the show programme running (the finale forced by ORVANE_FW_ACT).
//          Target: below 1 ms.
//   frame  encoding, drawing and reading back the 1280 x 800 frame at that peak,
//          against the snow scene's frame after a minute of snow.
// Lunar New Year at its busiest, on the same desktop: the Lantern Festival's night
// with its sky lanterns up, the lions about, and five strings of firecrackers
// popping at once with their flashes, paper and smoke.
//   step   one world step while the strings pop. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's.
// Mid-Autumn at its busiest, on the same desktop: the moon up, the rabbits pounding
// and nibbling six mooncakes dropped along the Dock, the lantern held.
//   step   one world step at that moment. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's.
// One core for the step; the figures are means over batches with the worst beside them.
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "residents/Cast.h"
#include "scenes/Fireworks.h"
#include "scenes/MidAutumn.h"
#include "scenes/NewYear.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include "../SceneFrames.h"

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

// Mean and worst of 12 batches of 10 steps, in milliseconds per step.
std::pair<double, double> timeSteps(World& world, double& now) {
    double sum = 0, worst = 0;
    for (int b = 0; b < 12; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 10;
        sum += ms;
        worst = std::max(worst, ms);
    }
    return {sum / 12, worst};
}

// A Lunar New Year world on the Lantern Festival's night, two minutes in, with five
// strings just hung; `now` is its media time.
void newYearPeak(World& world, double& now) {
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    NewYear& ny = world.newYear();
    for (const float x : {200.f, 420.f, 640.f, 860.f, 1080.f}) ny.firecrackers({x, 360});
    for (int i = 0; i < 18; ++i) {  // 0.3 s: every string popping
        now += 1.0 / 60;
        world.advance(now);
    }
}

// A Mid-Autumn world a minute in, the lantern held, six cakes dropped over the Dock
// and settled, and a rabbit sent pounding; `now` is its media time.
void midAutumnPeak(World& world, double& now) {
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
    };
    run(60 * 60);
    world.cast().nextPound = 0;
    world.scripted = ScriptedPointer{{640, 560}, true, false};
    run(30);
    for (const float x : {300.f, 450.f, 600.f, 750.f, 900.f, 1050.f}) world.midAutumn().dropCake({x, 600});
    run(90);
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
    const auto [mean, worst] = timeSteps(world, now);
    std::printf("  step at the peak: %.3f ms mean, %.3f ms worst batch (target below 1 ms), %zu stars at the end\n",
                mean, worst, fw.stars.size());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_scenes: no GL renderer\n");
        return 1;
    }
    const FrameRecords snowFrame = bench::snowYardstick();
    auto target = OffscreenTarget::create(1280, 800);
    const double a = bench::medianFrameMs(*renderer, *target, snowFrame, 8);
    const double b = bench::medianFrameMs(*renderer, *target, peakFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, fireworks peak %.1f ms (%zu stars): %.2f x\n", a, b,
                peakFrame.gStars.size(), b / a);

    setenv("ORVANE_LANTERN", "1", 1);
    Settings nySettings(std::make_unique<MemorySettingsStore>());
    nySettings.sceneMode.set("lunarNewYear");
    rng.s = 7;
    World ny(nySettings);
    staged::threeWindows(ny);
    double nyNow = 0;
    newYearPeak(ny, nyNow);
    const FrameRecords nyFrame = ny.frame;
    const NewYear& scene = ny.newYear();
    std::printf("bench_scenes: lunarNewYear busiest, %zu lions, %zu lanterns, %zu sky lanterns, %zu strings, "
                "%zu flashes, %zu flakes\n",
                ny.cast().men.size(), scene.hangs.size(), scene.sky.size(), scene.crackers.size(),
                scene.flashes.size(), ny.flakes.size());
    const auto [nyMean, nyWorst] = timeSteps(ny, nyNow);
    std::printf("  step while the strings pop: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", nyMean,
                nyWorst);
    const double c = bench::medianFrameMs(*renderer, *target, nyFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, lunarNewYear busiest %.1f ms: %.2f x\n", a, c, c / a);

    Settings maSettings(std::make_unique<MemorySettingsStore>());
    maSettings.sceneMode.set("midAutumn");
    rng.s = 7;
    World ma(maSettings);
    staged::threeWindows(ma);
    double maNow = 0;
    midAutumnPeak(ma, maNow);
    const FrameRecords maFrame = ma.frame;
    const MidAutumn& moonScene = ma.midAutumn();
    size_t acting = 0;
    for (const auto& m : ma.cast().men)
        acting += m->act == Snowman::Act::pound || m->act == Snowman::Act::nibble || m->act == Snowman::Act::gaze;
    std::printf("bench_scenes: midAutumn busiest, %zu rabbits (%zu pounding, nibbling or gazing), %zu cakes, "
                "%zu clouds, lantern %s, %zu flakes\n",
                ma.cast().men.size(), acting, moonScene.cakes.size(), moonScene.clouds.size(),
                moonScene.lantern ? "held" : "none", ma.flakes.size());
    const auto [maMean, maWorst] = timeSteps(ma, maNow);
    std::printf("  step at that moment: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", maMean, maWorst);
    const double e = bench::medianFrameMs(*renderer, *target, maFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, midAutumn busiest %.1f ms: %.2f x (target at most 2 x)\n", a, e,
                e / a);
    return 0;
}
