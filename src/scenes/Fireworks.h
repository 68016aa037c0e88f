// The fireworks: climbing shells, bursts, the show programme, hand-held shells and
// sparklers. The world sets `active` (the fireworks scene runs) and `showing` (a
// countdown show runs) before every step; while neither holds it makes nothing new.
// It also serves the countdown, the firecrackers' smoke and the residents' light.
#pragma once

#include "render/GpuRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

class World;

enum class Shell : uint8_t { botan, kiku, yanagi, kamuro, henka, ring, palm, crossette, senrin, strobe };

class Fireworks {
public:
    explicit Fireworks(World& world) : world_(world) {}

    // A shell on its way up.
    struct Rising {
        float2 from, to;    // launch and burst points
        double t0 = 0;      // clock at launch
        double dur = 0;     // climb, seconds
        Shell shell = Shell::botan;
        float size = 1;
    };

    bool active = false;
    bool showing = false;
    double clock = 0;  // seconds; double so it never stalls
    std::vector<Rising> rising;
    std::vector<StarGPU> stars;

    void reset();
    void update(float dt);
    void senkoTick(float dt, float2 pointer, bool held);
    void handTick(float dt, float2 pointer, bool play, bool down);
    // Sends a shell toward a point; arriveIn fixes the climb time when given.
    void launch(Shell shell, float2 to, float size, std::optional<double> arriveIn);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, float fade, float dt);
    void emitHand(std::vector<SpriteGPU>& glass, float2 pointer, float fade);
    // Light of bursts and sparklers at a point (linear RGB).
    float4 light(float2 at) const;

private:
    World& world_;
};
