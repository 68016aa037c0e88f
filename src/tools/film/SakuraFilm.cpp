#include "tools/film/SakuraFilm.h"

#include "tools/film/Film.h"
#include "world/World.h"

namespace Film {

namespace {

PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}

} // namespace

SakuraFilm::SakuraFilm(Recorder& recorder) : rec_(recorder) {}

void SakuraFilm::record() {
    Recorder& r = rec_;
    r.hold(5, {{2, "sak_a"}, {4.5, "sak_b"}});

    // The sprig held out; a white-eye comes to it, then rides it as it moves.
    r.move(at(560, 520), 1.2, 20);
    r.pointer.option = true;
    r.hold(4, {{1.5, "sprig_a"}, {3.5, "sprig_b"}});
    r.move(at(620, 500), 2.5, 10);
    r.hold(2, {{1, "sprig_c"}});
    r.pointer.option = false;
    r.hold(0.6);

    // A toss of petals away from the pointer.
    r.pointer.option = true;
    r.hold(0.2);
    r.world().userClick({760, 430});
    r.pointer.option = false;
    r.move(at(900, 300), 0.8, 10);
    r.hold(4, {{0.4, "toss_a"}, {1.5, "toss_b"}, {3.5, "toss_c"}});
}

} // namespace Film
