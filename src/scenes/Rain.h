// The rainy season: showers, beads on the glass, the umbrella, fireflies and the
// teru-teru dolls. Stepped every world step; inactive, it makes nothing new.
//
// The falling streaks are the world's flakes; the world reads `shower` to thicken
// them, stops them on `canopy` and calls `splash` when one lands. The frogs shelter
// under the canopy and eat fireflies through nearestFly and eatFirefly.
//
// Index
//   Rain.cpp      reset, the step, showers, dolls, the umbrella, drips, splashes, fireflies
//   RainDrops.cpp the beads on the glass: spawning, running, residue, swallowing
//   RainDraw.cpp  emit: the darker sky, dolls, fireflies, beads, the umbrella
//
// Main thread only. Points are world points (y down); times are seconds.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <string>
#include <vector>

class World;

class Rain {
public:
    explicit Rain(World& world) : world_(world) {}

    // A bead of water on the glass.
    struct Drop {
        float2 p;            // centre
        float r = 0;         // radius
        float vy = 0;        // running speed, points/s downward
        bool moving = false; // runs down the glass
        float stall = 0;     // seconds left of a pause in its run
        float age = 0;
        float life = 0;      // dries up at this age
        float trail = 0;     // points to run before leaving the next small bead
        float wob = 0;       // phase of the sideways wobble
        bool dead = false;
    };
    // A teru-teru doll hanging under a top bar.
    struct Teru {
        float x = 0, top = 0;  // where the string is tied
        float len = 0;         // string length
        float r = 0;           // head radius
        float ang = 0, av = 0; // swing, radians and radians/s
        float seed = 0;        // 0..1
    };
    struct Firefly {
        float2 p, v;
        float phase = 0;       // blink phase, radians
        float age = 0, life = 0;
        float seed = 0;
    };
    // The open umbrella: shaft x, rim line y, half-width r, dome height h above the rim.
    struct Canopy {
        float x, y, r, h;
    };

    static constexpr size_t kSpawnCap = 360;    // beads after spawning
    static constexpr size_t kDropCap = 420;     // beads after the residue is added
    static constexpr size_t kMaxFlies = 24;
    static constexpr float kShowerLength = 24;  // seconds
    static constexpr float kTiltLimit = 0.35f;  // radians

    bool active = false;
    std::vector<Drop> drops;
    std::vector<Teru> terus;
    std::vector<Firefly> flies;
    std::string layoutKey;       // the screens the dolls were hung for
    double clock = 0;            // seconds, advanced by every world step
    float spawnAcc = 0;          // beads owed to the glass
    float dripAcc = 0;           // drips owed by the umbrella's rim
    std::optional<Canopy> canopy;
    float tilt = 0;              // the umbrella's lean, radians
    std::optional<float2> lastPointer;
    float shower = 0;            // 0..1, 0 between showers
    float showerT = -1;          // seconds into the shower; negative between showers
    double showerAt = 26;        // clock time of the next shower

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade);
    // The click action: six fireflies, as far as there is room.
    void fireflies(float2 at);
    // Throws n droplets up from p (a streak landed on a ledge or the umbrella). It
    // appends to the world's flakes, possibly from inside the world's flake loop.
    void splash(float2 p, int n);
    // The firefly nearest p (the earlier on ties).
    std::optional<float2> nearestFly(float2 p) const;
    // Removes the first firefly in the list closer than d to p.
    bool eatFirefly(float2 p, float d);

    // Phases of a step, public so tests can drive one on their own.
    void layout();
    void swingTerus(float dt);
    void updateDrops(float dt);
    void updateFlies(float dt);

private:
    void stepShower(float dt);
    void holdUmbrella(float dt, float2 pointer);
    // One droplet or drip flake with the shared sway and spin draws.
    void appendWater(float2 p, float2 v, float size);

    World& world_;
};
