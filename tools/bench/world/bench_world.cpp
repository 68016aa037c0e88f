// The cost of one world step with the flake list full (9000) on the shared
// three-window staged desktop, in three cases:
//   flakes     the residents switched off: the world alone. Target: below 0.5 ms.
//   full cast  the residents on, six snowmen on the Dock (the most any ledge holds),
//              the pointer resting among them. Target: below 0.6 ms.
//   play       the same six at play: one always building, two always fighting, and a
//              snowball from the user every batch (set up between batches, untimed).
// One core; the figures are means over batches, with the worst batch beside them.
#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

enum class Mode { flakes, fullCast, play };

struct Result {
    double mean = 0, worst = 0;  // ms per step
    size_t flakes = 0, ledges = 0, residents = 0, figures = 0;
    size_t shots = 0, balls = 0;  // seen over the batches
};

// Keeps the cast at play: a build under way, a fight going, a user snowball.
void stagePlay(Cast& cast) {
    std::vector<std::shared_ptr<Snowman>> free;
    bool building = false, fighting = false;
    for (const auto& m : cast.men) {
        building |= m->project != nullptr;
        fighting |= m->act == Snowman::Act::scoop || m->act == Snowman::Act::windup;
        if (m->isFree() && m->surf.lock() == cast.home()) free.push_back(m);
    }
    if (!building && !free.empty()) {
        auto p = std::make_shared<Project>();
        p->dir = 1;
        p->targetBody = 12;
        p->targetHead = 9;
        free.back()->project = p;
        free.back()->act = Snowman::Act::build;
        free.back()->t = 0;
        free.pop_back();
    }
    if (!fighting && free.size() >= 2) cast.startThrow(*free[0], Target::snowman(free[1]), 0);
    if (!cast.men.empty()) cast.userThrow(cast.men.front()->bodyCenter());
}

Result run(Mode mode) {
    const bool residents = mode != Mode::flakes;
    rng.s = 7;
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    settings.amount.set(1.0);
    settings.snowmen.set(residents);
    World world(settings);
    world.today = [] { return std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{1}}; };
    world.scripted = ScriptedPointer{{640, 700}, false, false};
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
    for (int i = 0; i < 600; ++i) step();  // warm up: piles, fade, ledges, births
    if (residents) {
        Cast& cast = world.cast();
        while (cast.men.size() < 6) cast.spawnRising();
        for (int i = 0; i < 120; ++i) step();  // the newcomers rise
    }

    using clock = std::chrono::steady_clock;
    const int batches = 40, perBatch = 50;
    Result r;
    size_t flakesSeen = 0, residentsSeen = 0, figuresSeen = 0;
    for (int b = 0; b < batches; ++b) {
        fill();
        if (mode == Mode::play) {
            // Builds make snowmen: keep the six the other cases have.
            while (world.cast().men.size() > 6) world.cast().men.pop_back();
            stagePlay(world.cast());
        }
        flakesSeen += world.flakes.size();
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i) step();
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / perBatch;
        r.mean += ms;
        if (ms > r.worst) r.worst = ms;
        residentsSeen += world.cast().men.size();
        figuresSeen += world.frame.gFigures.size();
        r.shots += world.cast().shots.size();
        r.balls += world.cast().balls.size();
    }
    r.mean /= batches;
    r.flakes = flakesSeen / batches;
    r.residents = residentsSeen / batches;
    r.figures = figuresSeen / batches;
    r.ledges = world.surfaces.size();
    return r;
}

} // namespace

int main() {
    const Result flakes = run(Mode::flakes);
    std::printf("bench_world flakes: %.3f ms per step (worst batch %.3f ms), %zu flakes at batch start, %zu ledges, "
                "target < 0.5 ms\n",
                flakes.mean, flakes.worst, flakes.flakes, flakes.ledges);
    const Result cast = run(Mode::fullCast);
    std::printf("bench_world full cast: %.3f ms per step (worst batch %.3f ms), %zu flakes at batch start, "
                "%zu residents, %zu figures, target < 0.6 ms\n",
                cast.mean, cast.worst, cast.flakes, cast.residents, cast.figures);
    const Result play = run(Mode::play);
    std::printf("bench_world play: %.3f ms per step (worst batch %.3f ms), %zu flakes at batch start, "
                "%zu residents, %zu figures, %zu shots and %zu balls seen at batch ends\n",
                play.mean, play.worst, play.flakes, play.residents, play.figures, play.shots, play.balls);
    return 0;
}
