// The fireworks festival's scripted films, played with Alt held (the hold gesture)
// and the primary button; the scene itself answers with the sparkler and the hand
// launches. Both start with the pointer beyond the frame's right edge.
//
//   FireworksFilm(rec).record();        // 24.7 s (1480 frames): the sparkler lit and
//                                       // shaken, two quick launches, one charged one
//   FireworksFilm(rec).recordSparkler(); // 28.2 s (1692 frames): one long sparkler,
//                                       // carried once to a second place
//
// Coordinates are frame points of the default 1280 x 800 frame, whatever the size.
#pragma once

namespace Film {

class Recorder;

class FireworksFilm {
public:
    explicit FireworksFilm(Recorder& recorder);

    // Stills: sk1, senko_a, sk3, sk4, senko_b, senko_shake, charge_a, charge_b,
    // shaku_rise, shaku_a, shaku_b, shaku_c.
    void record();
    // Stills: long_08, long_moved, long_21, long_done, long_out.
    void recordSparkler();

private:
    Recorder& rec_;
};

} // namespace Film
