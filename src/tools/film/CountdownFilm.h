// The New Year's Eve countdown scene's scripted film: 34 s (2040 frames) in which the
// pointer stays off the frame and the scene counts down by itself. The film's wall
// clock is pinned to its menu bar's date, so that the midnight of 31 December 2026
// falls 16.5 s into the film whatever the warm-up was: the waiting line, the digits
// 10 to 1, the salvo, the year 2027, the gold rain and the show that follows.
#pragma once

class World;

namespace Film {

class Recorder;

class CountdownFilm {
public:
    explicit CountdownFilm(Recorder& recorder);

    // Seconds into the film at which the new year begins.
    static constexpr double kMidnightAt = 16.5;

    // Pins the world's wall clock to the film's date: it runs with the world's time and
    // reaches midnight kMidnightAt seconds after the world time `filmStart`. The
    // recorder may pin it before the warm-up too, so that nothing of the film depends
    // on the day it is made; record() pins it again at the film's true start.
    static void pinWallClock(World& world, double filmStart);

    // Stills: cd_a (before the drones rise), cd_b, cd_c (the waiting line and the first
    // digits), cd_d, cd_e, cd_f (the last digits and the salvo), cd_g, cd_h (the year),
    // cd_i (gold rain), cd_j, cd_k (the show).
    void record();

private:
    Recorder& rec_;
};

} // namespace Film
