#include "tools/film/MidAutumnFilm.h"

#include "residents/Cast.h"
#include "residents/Snowman.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <cmath>
#include <optional>

namespace Film {

namespace {

PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}

// The rabbit nearest the frame's middle among those not rising, flying, carried or
// pounding; the earlier in the cast on a tie.
std::optional<float> chosenRabbitX(World& world) {
    std::optional<float> best;
    float bestD = 0;
    for (const auto& m : world.cast().men) {
        if (Snowman::isBusy(m->act) || m->act == Snowman::Act::pound) continue;
        const float d = std::fabs(m->x - 640);
        if (!best || d < bestD) best = m->x, bestD = d;
    }
    return best;
}

} // namespace

MidAutumnFilm::MidAutumnFilm(Recorder& recorder) : rec_(recorder) {}

void MidAutumnFilm::record() {
    Recorder& r = rec_;
    r.hold(8, {{3, "moon_a"}, {7.5, "moon_b"}});

    // A mooncake dropped just beside a rabbit, then the pointer steps aside.
    const float x = chosenRabbitX(r.world()).value_or(640) + 46;
    r.move(at(x, 590), 1, 20);
    r.pointer.option = true;
    r.hold(0.2);
    r.world().userClick({x, 590});
    r.pointer.option = false;
    r.move(at(x + 160, 420), 0.8, 10);
    r.hold(7, {{1.5, "cake_a"}, {3, "cake_b"}, {4.5, "cake_c"}, {6.2, "cake_d"}});

    // A walk with the rabbit lantern along the Dock.
    r.move(at(330, 600), 1, 20);
    r.pointer.option = true;
    r.hold(1);
    r.move(at(900, 600), 6, 12);
    r.hold(2.5, {{0.5, "lan_a"}, {2.2, "lan_b"}});
    r.pointer.option = false;
    r.hold(2);
}

} // namespace Film
