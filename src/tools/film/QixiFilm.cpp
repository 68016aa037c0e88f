#include "tools/film/QixiFilm.h"

#include "tools/film/Film.h"
#include "world/Surface.h"
#include "world/World.h"

namespace Film {

namespace {

PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}

} // namespace

QixiFilm::QixiFilm(Recorder& recorder) : rec_(recorder) {}

void QixiFilm::record() {
    Recorder& r = rec_;
    r.hold(9, {{3, "qx_a"}, {8.5, "qx_b"}});

    // Just left of the bamboo, by the stage's right end.
    const auto stage = r.world().stage();
    const float2 b = stage ? float2{stage->x0 + static_cast<float>(stage->n - 1) - 34, stage->y - 110} : float2{1066, 610};
    r.move(at(b.x - 6, b.y), 1, 20);
    r.pointer.option = true;
    r.hold(0.2);
    r.world().userClick({b.x - 6, b.y});
    r.pointer.option = false;
    r.hold(2.5, {{0.3, "wish_a"}, {2.2, "wish_b"}});

    // The long hold in the middle of the sky calls the bridge.
    r.move(at(640, 420), 0.9, 20);
    r.pointer.option = true;
    r.hold(14, {{1.2, "br_a"}, {2.5, "br_b"}, {4, "br_c"}, {6, "br_d"}, {8, "br_e"}, {10, "br_f"}, {13, "br_g"}});
    r.pointer.option = false;
    r.hold(4, {{1.5, "br_h"}, {3.8, "br_i"}});
}

} // namespace Film
