// The director of every resident. The world steps it, lets it draw, and tells it
// when ledges move or shed their material.
//
// The residents' life (births, acts, fights, building, species directors) is filled
// in by its own work; what stands here is what the world relies on: the resident
// list, the clock, riding moved ledges and being thrown off shedding ones.
#pragma once

#include "render/GpuRecords.h"
#include "residents/Snowman.h"

#include <memory>
#include <optional>
#include <vector>

class World;
struct Surface;

class Cast {
public:
    explicit Cast(World& world) : world_(world) {}

    // A snowball thrown by the user toward a point.
    struct UserShot {
        float2 target;
    };

    std::vector<std::shared_ptr<Snowman>> men;
    std::vector<UserShot> userShots;
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt);
    void emit(std::vector<SpriteGPU>& back, std::vector<FigureGPU>& figures, std::vector<SpriteGPU>& front,
              std::vector<SpriteGPU>& glass);

    // The hold gesture's click in the snow scene.
    void userThrow(float2 at);
    // Pointer: picks up the resident under p (answers whether one was taken) and lets it go.
    bool grab(float2 p);
    void release();
    // Is a catchable resident under p (the controller lets that overlay take clicks).
    bool hitTest(float2 p) const;
    bool holding() const { return held_.lock() != nullptr; }

    // A window's ledge moved by (dx, dy) this step; jolt measures how violently.
    void surfaceCarried(const Surface& s, float dx, float dy, float jolt);
    // Material is being shed from the ledge: fraction 1 when it disappears.
    void surfaceShed(const Surface& s, float2 velocity, float fraction);

private:
    World& world_;
    std::weak_ptr<Snowman> held_;
};
