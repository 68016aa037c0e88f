// Acorns dropped above the Dock, a rake stroke through the leaf pile along it, then
// the squirrels at the raked heap.
#include "tools/film/AutumnFilm.h"

#include "tools/film/Film.h"
#include "world/Surface.h"
#include "world/World.h"

namespace Film {

namespace {
PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}
} // namespace

AutumnFilm::AutumnFilm(Recorder& recorder) : rec_(recorder) {}

void AutumnFilm::record() {
    Recorder& r = rec_;
    r.hold(4, {{1.5, "au_a"}, {3.8, "au_b"}});

    const auto stage = r.world().stage();
    const float y = stage ? stage->y : 720;

    // Three acorns dropped above the Dock.
    r.move(at(560, y - 90), 0.9, 20);
    r.pointer.option = true;
    r.hold(0.2);
    r.world().userClick({560, y - 90});
    r.pointer.option = false;
    r.move(at(900, 420), 0.8, 10);
    r.hold(8, {{0.6, "ac_a"}, {1.6, "ac_b"}, {3, "ac_c"}, {5, "ac_d"}, {7.5, "ac_e"}});

    // The rake dragged through the pile along the Dock.
    r.move(at(300, y - 3), 1, 30);
    r.pointer.option = true;
    r.hold(0.3);
    r.move(at(470, y - 3), 1.6, 0);
    r.hold(0.05, {{0, "rake_a"}});
    r.move(at(640, y - 3), 1.6, 0);
    r.hold(0.4, {{0.2, "rake_b"}});
    r.pointer.option = false;

    // Let go: a squirrel dives into the heap.
    r.move(at(760, 380), 0.8, 10);
    r.hold(8, {{0.8, "dive_a"}, {1.6, "dive_b"}, {2.2, "dive_c"}, {2.6, "dive_d"}, {3.2, "dive_e"}, {5, "dive_f"}});
}

} // namespace Film
