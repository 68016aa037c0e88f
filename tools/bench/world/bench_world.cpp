// The cost of one world step with the flake list full (9000) on the shared
// three-window staged desktop. Target: below 0.5 ms per step on one core.
#include "core/Random.h"
#include "core/Settings.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <chrono>
#include <cstdio>
#include <memory>

int main() {
    rng.s = 7;
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    settings.amount.set(1.0);
    World world(settings);
    world.today = [] { return std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{1}}; };
    world.scripted = ScriptedPointer{{640, 400}, false, false};
    staged::threeWindows(world);

    double now = 1000;
    auto step = [&] {
        now += 1.0 / 60.0;
        world.advance(now);
    };
    // Top up to the limit in the layers' usual shares; not timed.
    auto fill = [&] {
        while (world.flakes.size() < 9000) {
            const size_t k = world.flakes.size() % 50;
            world.flakes.push_back(world.newFlake(k < 35 ? 0 : (k < 49 ? 1 : 2), true));
        }
    };
    for (int i = 0; i < 600; ++i) step();  // warm up: piles, fade, ledges

    using clock = std::chrono::steady_clock;
    const int batches = 40, perBatch = 50;
    double total = 0, worst = 0;
    size_t flakesSeen = 0;
    for (int b = 0; b < batches; ++b) {
        fill();
        flakesSeen += world.flakes.size();
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i) step();
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / perBatch;
        total += ms;
        if (ms > worst) worst = ms;
    }
    std::printf("bench_world: %.3f ms per step (worst batch %.3f ms), %zu flakes at batch start, %zu ledges, target < 0.5 ms\n",
                total / batches, worst, flakesSeen / batches, world.surfaces.size());
    return 0;
}
