// What the cast keeps besides its residents: balls of snow rolled for building and
// the building project, snowballs in flight, knocked-off hats, splats on the glass
// and sparkles.
//
// None of these keeps a resident or a ledge alive: residents and ledges are named
// through weak references, and a name that no longer resolves means the thing is gone.
#pragma once

#include "render/GpuRecords.h"

#include <cstdint>
#include <memory>

struct Surface;
class Snowman;

// A ball of snow lying on a ledge (or carried by its builder). Owned by `Cast::balls`.
struct Ball {
    // One draw from `rng` for the seed.
    Ball(float2 p, float r, const std::shared_ptr<Surface>& surf);

    float2 p;                     // centre, world points
    float r;                      // radius, points; below 1.2 it is removed
    float rot = 0;                // rolling angle, radians
    std::weak_ptr<Surface> surf;  // empty once it lost its ledge
    bool carried = false;         // placed by the builder, not by the ledge
    float age = 0;                // seconds since it was made
    float seed;                   // 0..255, shape variation
};

// One snowman being built, held by its builder. Its balls are named weakly: a ball
// that has left `Cast::balls` is missing and the project is abandoned.
struct Project {
    int stage = 0;                // 0..7
    std::weak_ptr<Ball> body;     // the lower ball
    std::weak_ptr<Ball> head;     // the upper ball
    float dir = 1;                // rolling direction, +1 right
    float targetBody = 0;         // radius at which the lower ball is done, points
    float targetHead = 0;         // radius at which the upper ball is done, points
    float rolled = 0;             // distance the current ball has been pushed, points
    float t = 0;                  // seconds since the project began
};

// A snowball in flight.
struct Shot {
    enum class Kind : uint8_t { arc, toGlass, fromViewer };
    Kind kind = Kind::arc;
    float2 p;                         // points
    float2 v;                         // points/s (arc only)
    float r = 2.7f;                   // drawn radius, points
    float t = 0;                      // seconds since the throw
    float T = 1;                      // planned flight time, seconds
    float2 start, end;                // release and aim points
    std::weak_ptr<Snowman> thrower;   // none for the user's snowball
    int chain = 0;
    float rot = 0;                    // radians
    std::weak_ptr<Snowman> lock;      // the resident the user's snowball homes on
};

// A hat knocked off a head, flying or lying on a ledge until its owner fetches it.
struct Hat {
    float2 p;                      // base centre, points
    float2 v;                      // points/s while flying
    float rot = 0;                 // tilt, radians
    float vr = 0;                  // spin, radians/s while flying
    int type = 1;                  // hat type 1..4
    float headR = 7.5f;            // the owner's head radius, local units
    int scarf = -1;                // the owner's scarf colour: the hat keeps the wool it was worn in
    std::weak_ptr<Snowman> owner;
    bool resting = false;          // lying on a ledge
    std::weak_ptr<Surface> surf;   // the ledge it lies on
    float age = 0;                 // seconds since it was knocked off
};

// A snowball burst on the glass, sliding down.
struct Splat {
    float2 p;
    float r = 40;
    float life = 5.5f;     // seconds left
    float maxLife = 5.5f;
    float seed = 0;        // 0..100
    float vy = 0;          // sliding speed, points/s
    float age = 0;         // seconds since impact
};

// A sparkle particle (not a firework star).
struct Star {
    float2 p, v;           // points, points/s
    float r = 3;
    float life = 0.9f;     // seconds left
    float maxLife = 0.9f;
    float4 c;              // RGBA
};
