// Autumn: the rake, acorns, gusts through the leaves; pumpkins and bats at Halloween. Stepped every world step; inactive, it makes nothing new.
//
// Leaves fall instead of snow; now and then a gust sweeps them across the screen and
// lifts them off the piles. A click of the hold gesture drops three acorns that fall,
// bounce and roll along the ledges until a squirrel eats or buries them; dragging
// with the gesture held scrapes the fallen leaves into a heap with a bamboo rake, and
// a squirrel dives into the heap once the rake is let go. From 25 to 31 October (or
// with ORVANE_HALLOWEEN) the night falls, a moon rises, three carved pumpkins stand
// on the Dock and flare up at the pointer, and bats cross the moon.
//
// Index
//   Autumn.cpp      reset, the step, acorns, pumpkins and bats, the rake, the heap, moon, light
//   AutumnDraw.cpp  emit: the night veil, moon, bats, pumpkins, acorns, the rake
//
// Main thread only. Points are world points (y down); times are seconds.
#pragma once

#include "render/GpuRecords.h"
#include "scenes/Gust.h"

#include <memory>
#include <optional>
#include <vector>

class World;
struct Surface;

class Autumn {
public:
    explicit Autumn(World& world) : world_(world) {}

    struct Acorn {
        int id = 0;
        float2 p;                        // centre
        float2 v;                        // points/s
        std::shared_ptr<Surface> surf;   // the ledge it lies or rolls on; none while airborne
        float rot = 0;                   // radians
        float vr = 0;                    // spin, radians/s
        float age = 0;                   // seconds since dropped
        bool held = false;               // a squirrel holds it (and moves it)
        bool buried = false;             // hidden at the ledge's top
        bool eaten = false;
    };
    struct Pumpkin {
        float fx = 0;     // place along the ledge, 0 left end .. 1 right end
        float r = 0;      // radius, points
        int face = 0;     // carved face 0, 1 or 2
        float flare = 0;  // 0..1, the candle flaring at the pointer
        float seed = 0;   // 0..1, flicker phase
    };
    struct Bat {
        float2 p, v;
        float phase = 0;  // wing beat, radians
        float r = 0;      // size, points
        float seed = 0;   // 0..40, noise offset
        float age = 0;
    };
    struct Rake {
        float2 p;         // where the tines touch
        float tilt = 0;   // radians, against the stroke
        float2 v;         // smoothed velocity, points/s
    };
    struct Heap {
        std::shared_ptr<Surface> surf;
        float x = 0;
    };
    struct Moon {
        float2 p;
        float r = 0;
    };

    static constexpr float kAcornRadius = 3.2f;  // centre above the pile top when lying

    bool active = false;
    bool halloween = false;  // the Halloween variant
    std::vector<Acorn> acorns;
    std::vector<Pumpkin> pumpkins;
    std::vector<Bat> bats;
    double clock = 0;  // seconds, advanced by the world's steps
    int nextId = 1;
    double nextBats = 6;  // clock time of the next flock
    float dusk = 0;       // 0..1, how far the night has fallen
    std::optional<Rake> rake;
    std::optional<float2> lastRake;
    float rakeCarry = 0;  // pile scraped since the last flung leaf
    std::optional<Heap> heap;

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade);
    // The click action: drops acorns.
    void dropAcorns(float2 at);
    // The heap a squirrel may dive into: only once the rake is let go and the heap stands
    // more than 4 points high; the x is its highest point.
    std::optional<Heap> raked() const;
    std::optional<Moon> moon() const;
    float4 light(float2 at) const;
    Gust& gust();

    // The pumpkins' ledge: the Dock's, else the first ground; none without either.
    std::shared_ptr<Surface> pumpkinLedge() const;
    // A pumpkin's centre on that ledge.
    float2 pumpkinCentre(const Pumpkin& p, const Surface& ledge) const;

    // Phases of a step, public so tests can drive one on its own.
    void updateAcorns(float dt);
    void updateBats(float dt);
    void rakeLeaves(float dt, float2 pointer);

private:
    float candle(const Pumpkin& p) const;
    void flingLeaf(float2 at, float2 v, float size);

    World& world_;
    std::unique_ptr<Gust> gust_;
};
