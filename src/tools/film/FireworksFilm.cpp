#include "tools/film/FireworksFilm.h"

#include "tools/film/Film.h"

namespace Film {

namespace {

PointerTarget at(float x, float y) {
    return [x, y] { return float2{x, y}; };
}

} // namespace

FireworksFilm::FireworksFilm(Recorder& recorder) : rec_(recorder) {}

void FireworksFilm::record() {
    Recorder& r = rec_;
    r.hold(2);
    r.move(at(820, 300), 1.2, 30);

    // Alt held alone lights the sparkler on the pointer.
    r.pointer.option = true;
    r.hold(6, {{1.5, "sk1"}, {2, "senko_a"}, {3, "sk3"}, {4, "sk4"}, {5, "senko_b"}});
    // A shake to and fro.
    r.move(at(1020, 260), 0.12, 0);
    r.move(at(860, 330), 0.12, 0);
    r.hold(1.2, {{0.3, "senko_shake"}});

    // Two quick taps: each launches a shell from the pointer.
    for (const float2 p : {float2{300, 200}, float2{980, 180}}) {
        r.move(at(p.x, p.y), 0.5, 10);
        r.pointer.button = true;
        r.hold(0.08);
        r.pointer.button = false;
        r.hold(0.5);
    }

    // A long press charges the hand launch to the full before it is let go.
    r.move(at(560, 250), 0.8, 10);
    r.pointer.button = true;
    r.hold(2.6, {{0.8, "charge_a"}, {2.4, "charge_b"}});
    r.pointer.button = false;
    r.hold(6.5, {{1.2, "shaku_rise"}, {2.55, "shaku_a"}, {3.2, "shaku_b"}, {4.4, "shaku_c"}});

    r.pointer.option = false;
    r.hold(2);
}

void FireworksFilm::recordSparkler() {
    Recorder& r = rec_;
    r.hold(1);
    r.move(at(700, 300), 1, 20);
    r.pointer.option = true;
    r.hold(9, {{8, "long_08"}});
    // Carried once, burning on, to a second place.
    r.move(at(900, 260), 1.2, 30);
    r.hold(15, {{0.5, "long_moved"}, {11, "long_21"}, {12.4, "long_done"}, {13.4, "long_out"}});
    r.pointer.option = false;
    r.hold(1);
}

} // namespace Film
