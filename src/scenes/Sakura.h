// Cherry blossom: petal gusts, the sprig the user holds out during the hold gesture
// (swinging on an angular spring; a white-eye may perch on it), and the toss of petals
// at a click, which startles the birds nearby. Stepped every world step; inactive, it
// makes nothing new.
#pragma once

#include "render/GpuRecords.h"
#include "scenes/Gust.h"

#include <memory>
#include <optional>
#include <vector>

class World;

class Sakura {
public:
    explicit Sakura(World& world) : world_(world) {}

    // The sprig is drawn in units of this many points.
    static constexpr float kSprigUnit = 1.25f;
    // Where a bird stands on the sprig at angle 0, from the grip (y down).
    static constexpr float2 kPerchOffset{18 * kSprigUnit, 4.6f * kSprigUnit};
    static constexpr float kRestAngle = 0.1f;
    static constexpr int kTossPetals = 34;
    static constexpr float kStartleRadius = 220;

    struct Sprig {
        float2 grip;      // where the pointer holds it
        float ang = 0;    // radians
        float angV = 0;   // radians per second
    };

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps
    std::unique_ptr<Gust> gust;      // made on first use
    std::optional<Sprig> sprig;      // held while the hold gesture is on
    std::optional<float2> lastGrip;  // the grip of the previous step

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& glass, float fade);
    // The click action: a toss of petals.
    void toss(float2 at);
    // The point on the held sprig where a white-eye stands; none without a sprig.
    std::optional<float2> perch() const;
    // The petal gust, made on first use.
    Gust& petalGust();

private:
    World& world_;
};
