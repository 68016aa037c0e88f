#include "tools/film/CountdownFilm.h"

#include "scenes/Countdown.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <chrono>
#include <ctime>

namespace Film {

namespace {

// The midnight that begins 1 January 2027, local time, like the menu bar's clock.
std::chrono::system_clock::time_point newYear2027() {
    std::tm midnight{};
    midnight.tm_year = 2027 - 1900;
    midnight.tm_mon = 0;
    midnight.tm_mday = 1;
    midnight.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&midnight));
}

} // namespace

CountdownFilm::CountdownFilm(Recorder& recorder) : rec_(recorder) {}

void CountdownFilm::pinWallClock(World& world, double filmStart) {
    const auto zero = newYear2027();
    World* w = &world;
    world.wallClock = [w, filmStart, zero] {
        const std::chrono::duration<double> since(w->time - filmStart - kMidnightAt);
        return zero + std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
    };
}

void CountdownFilm::record() {
    Recorder& r = rec_;
    World& w = r.world();

    // The wall clock runs with the world from 16.5 s before midnight on. Whatever the
    // warm-up left (it may have rehearsed), the countdown arms afresh on the first
    // frame and, this close to midnight, counts the real one down.
    pinWallClock(w, w.time);
    w.countdown().reset();

    r.hold(34, {{2.5, "cd_a"},
                {5, "cd_b"},
                {8.2, "cd_c"},
                {12.2, "cd_d"},
                {14.8, "cd_e"},
                {16, "cd_f"},
                {18.6, "cd_g"},
                {20, "cd_h"},
                {23, "cd_i"},
                {27, "cd_j"},
                {31, "cd_k"}});
}

} // namespace Film
