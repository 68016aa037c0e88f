#include "tools/film/NewYearFilm.h"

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

// The lion nearest the frame's middle among those not rising, flying or carried;
// the earlier in the cast on a tie.
std::optional<float> chosenLionX(World& world) {
    std::optional<float> best;
    float bestD = 0;
    for (const auto& m : world.cast().men) {
        if (Snowman::isBusy(m->act)) continue;
        const float d = std::fabs(m->x - 640);
        if (!best || d < bestD) best = m->x, bestD = d;
    }
    return best;
}

} // namespace

NewYearFilm::NewYearFilm(Recorder& recorder) : rec_(recorder) {}

void NewYearFilm::record() {
    Recorder& r = rec_;
    r.hold(2);

    // The qing comes in from the side of the lion that faces the frame's middle.
    const float x = chosenLionX(r.world()).value_or(640);
    const float k = x < 640 ? 1.f : -1.f;
    r.move(at(x + 110 * k, 560), 1.2, 20);
    r.pointer.option = true;
    r.hold(2, {{1.5, "qing_a"}});
    r.move(at(x + 70 * k, 615), 1, 8);
    r.hold(7, {{1, "qing_b"}, {2, "qing_c"}, {3, "qing_d"}, {4.5, "qing_e"}, {6, "qing_f"}});

    // A fresh hold, then three strings of firecrackers hung by clicks.
    r.pointer.option = false;
    r.hold(1);
    r.pointer.option = true;
    r.hold(0.3);
    for (const float2 p : {float2{360, 520}, float2{700, 470}, float2{1000, 540}}) {
        r.move(at(p.x, p.y), 0.5, 10);
        r.world().userClick(p);
        r.hold(0.5);
    }
    r.pointer.option = false;
    r.move(at(1180, 380), 0.8, 10);
    r.hold(5, {{0.6, "pop_a"}, {4.5, "pop_b"}});
}

} // namespace Film
