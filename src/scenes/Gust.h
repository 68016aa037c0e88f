// A gust of wind for the scenes whose material blows about (autumn leaves, cherry
// petals). Every 24 to 42 s of its owner's life it swells the world's wind along half
// a sine for 5 s, blows a flurry of the owner's particles in from the upwind edge and
// lifts material off the visible piles. It knows nothing of the scene: the owner gives
// it a flake kind, two size ranges and a rate.
#pragma once

#include <cstdint>

class World;

class Gust {
public:
    struct Range {
        float lo, hi;
    };

    Gust(World& world, uint8_t kind, Range size, Range nearSize, float rate)
        : kind(kind), size(size), nearSize(nearSize), rate(rate), world_(world) {}

    static constexpr float kLength = 5;        // seconds a gust lasts
    static constexpr float kFirstDelay = 12;   // seconds before the first gust after a re-arm

    const uint8_t kind;      // flake kind of the particles: 4 petal, 5 leaf
    const Range size;        // mid-layer particle sizes, points
    const Range nearSize;    // near-layer particle sizes, points
    const float rate;        // particles per second at full strength

    double clock = 0;         // seconds since creation, active or not
    double next = kFirstDelay;  // clock time at which the next gust may start
    float t = -1;             // seconds into the running gust; negative while calm
    float amp = 0;            // signed peak speed of the gust's wind, points/s
    float debt = 0;           // fraction of a particle still owed by the flurry

    // Once per step; active while the owner's scene runs.
    void update(float dt, bool active);
    // The owner's reset: calm now, the next gust 12 s away.
    void rearm();
    // Adds the blown-in particles and lifts piled material; swell in [0, 1].
    void flurry(float dt, float swell);

private:
    World& world_;
};
