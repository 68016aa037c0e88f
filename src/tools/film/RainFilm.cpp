#include "tools/film/RainFilm.h"

#include "residents/Cast.h"
#include "residents/Snowman.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <cmath>

namespace Film {

namespace {

PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}

// The frog nearest the frame's middle among those not rising, flying or carried
// (the earlier in the cast on a tie): its x and the y of its head.
float2 chosenFrog(World& world) {
    const Snowman* best = nullptr;
    for (const auto& m : world.cast().men) {
        if (Snowman::isBusy(m->act)) continue;
        if (!best || std::fabs(m->x - 640) < std::fabs(best->x - 640)) best = m.get();
    }
    return best ? float2{best->x, best->headCenter().y} : float2{640, 690};
}

} // namespace

RainFilm::RainFilm(Recorder& recorder) : rec_(recorder) {}

void RainFilm::record() {
    Recorder& r = rec_;
    r.hold(5, {{2, "rain_a"}, {4.5, "rain_b"}});

    // The pointer lingers just above the frog's head: its tongue flicks at it.
    const float2 frog = chosenFrog(r.world());
    const float x = frog.x, h = frog.y;
    r.move(at(x + 18, h - 40), 1.2, 20);
    r.hold(2.2, {{1.05, "tongue_a"}, {1.12, "tongue_b"}, {1.6, "tongue_c"}});

    // The umbrella over the frogs.
    r.move(at(x + 30, 620), 0.8, 10);
    r.pointer.option = true;
    r.hold(5, {{1.5, "umb_a"}, {4.5, "umb_b"}});
    r.pointer.option = false;
    r.hold(0.5);

    // Fireflies released beside the pointer, then watched from aside.
    r.pointer.option = true;
    r.hold(0.2);
    r.world().userClick({x - 20, 600});
    r.pointer.option = false;
    r.move(at(1100, 300), 0.8, 10);
    r.hold(6, {{1.5, "ff_a"}, {4, "ff_b"}, {5.8, "ff_c"}});
}

} // namespace Film
