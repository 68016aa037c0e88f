// Mid-Autumn: the moon, clouds, the rabbit lantern, the mortar and mooncakes. Stepped every world step; inactive, it makes nothing new.
//
// The full moon rises over 14 s behind a night veil; clouds drift past it. The
// rabbits' director sets a mortar of mochi on the Dock (or the first screen's
// bottom), clicks drop mooncakes that bounce onto the ledges, and while the hold
// gesture is on a paper rabbit lantern hangs from the pointer. The rabbits
// (residents/Rabbit.cpp) read all of it and write the mortar's squash and the
// cakes they nibble.
//
// Index
//   MidAutumn.cpp      reset, the moon, light, the step, clouds, cakes, the lantern
//   MidAutumnDraw.cpp  emit: veil, moon, clouds, mortar, cakes, lantern
//
// Main thread only. Points are world points (y down); times are seconds.
#pragma once

#include "render/GpuRecords.h"

#include <memory>
#include <optional>
#include <vector>

class World;
struct Surface;

class MidAutumn {
public:
    explicit MidAutumn(World& world) : world_(world) {}

    struct Cloud {
        float2 p;
        float r = 0;     // points
        float v = 0;     // points/s, signed
        float seed = 0;  // shape seed for the shader
        float a = 0;     // opacity
    };
    struct Cake {
        int id = 0;
        float2 p;                    // centre
        float2 v;                    // points/s
        std::weak_ptr<Surface> surf; // the ledge it rests on; empty while falling
        int bites = 0;               // 0..4
        float age = 0;
        float rot = 0;               // tilt, radians
        float vr = 0;                // spin, radians/s
        bool held = false;           // in a rabbit's paws
    };
    struct Mortar {
        float x = 0;
        std::weak_ptr<Surface> surf;
        float t = 0;
        float squash = 0;            // 1 right after a strike, back to 0 within a sixth of a second
        bool done = false;
    };
    struct Lantern {
        float2 ball;
        float2 v;
    };
    struct Moon {
        float2 p;
        float r = 0;
    };

    static constexpr size_t kMaxClouds = 4;
    static constexpr size_t kMaxCakes = 6;
    static constexpr float kCakeHalf = 4.6f;     // a resting cake's centre above the pile
    static constexpr float kLanternString = 32;

    // How often a second the sky's looks (the moon's rise, the clouds) are taken for
    // drawing. Between takes they hold, so the big soft moon and clouds are redrawn
    // at the rate their slow drift needs: a cloud moves under a point between takes,
    // the rising moon at most a point and a half.
    static constexpr double kSkyTakes = 15;

    bool active = false;
    float rise = 0;             // moonrise 0..1
    std::vector<Cloud> clouds;
    float shownRise = 0;              // the rise as drawn, taken kSkyTakes times a second
    std::vector<Cloud> shownClouds;   // the clouds as drawn, taken with it
    std::vector<Cake> cakes;
    std::optional<Mortar> mortar;
    std::optional<Lantern> lantern;
    float lanternFace = 1;
    double clock = 0;  // seconds, advanced by the world's steps
    int nextCake = 1;

    void reset();
    void update(float dt, float2 pointer, bool held);
    void updateCakes(float dt);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade);
    // The click action: drops a mooncake.
    void dropCake(float2 at);
    float4 light(float2 at) const;
    // The moon while the scene is on and there is a screen; shownMoon() where it is drawn.
    std::optional<Moon> moon() const { return moonAt(rise); }
    std::optional<Moon> shownMoon() const { return moonAt(shownRise); }
    // Takes the sky's looks for drawing (update() does on the scene's clock).
    void takeSky();
    Cake* cake(int id);

private:
    std::optional<Moon> moonAt(float risen) const;
    void stepClouds(float dt);
    void stepLantern(float dt, float2 pointer, bool held);

    World& world_;
};
