// Lunar New Year: lanterns, firecrackers, sky lanterns and the lettuce prize. Stepped every world step; inactive, it makes nothing new.
//
// Paper lanterns hang under every screen's top bar and swing in the wind; on the
// Lantern Festival's night sky lanterns rise from the main screen's bottom. Strings
// of firecrackers hang by themselves now and then and at every click of the hold
// gesture, and pop from the bottom up. While the gesture is held the pointer carries
// the qing, the lettuce the lion dancers leap for.
//
// Index
//   NewYear.cpp          reset, the step, layout, swing, sky lanterns, the qing, light
//   NewYearCrackers.cpp  firecracker strings, their pops, the timed string
//   NewYearDraw.cpp      emit: veils, lanterns, sky lanterns, strings, flashes, qing, labels
//
// Main thread only. Points are world points (y down); times are seconds.
#pragma once

#include "render/GpuRecords.h"

#include <optional>
#include <string>
#include <vector>

class World;

class NewYear {
public:
    explicit NewYear(World& world) : world_(world) {}

    // A paper lantern hanging from a hook under a top bar.
    struct Hanging {
        float x = 0;     // the hook
        float top = 0;   // y of the hook: the top bar's bottom
        float len = 0;   // string from the hook to the lantern's cap, points
        int style = 0;   // 0 wide and round, 1 tall
        float ang = 0;   // swing, radians; positive turns the lantern toward +x
        float av = 0;    // radians/s
        float seed = 0;  // 0..1
        float r = 0;     // lantern radius, points
        float shownAng = 0;  // the swing as drawn, taken kLanternTakes times a second
    };
    // A sky lantern rising from the bottom of the main screen.
    struct SkyLantern {
        float2 p;
        float t = 0;     // age, seconds
        float life = 0;  // seconds
        float r = 0;
        float seed = 0;
        float rise = 0;  // points/s upward
    };
    // A hanging string of firecrackers, popping from the bottom up.
    struct Cracker {
        float2 top;      // where it hangs from
        int n = 0;       // firecrackers, 14..21
        float t = 0;     // age, seconds
        int popped = 0;  // popped so far, lowest first
        float dur = 0;   // time to pop them all: n x 0.075 s
    };
    // The flash of one pop; lives kFlashLife seconds.
    struct Flash {
        float2 p;
        float t = 0;
    };
    // The lettuce under the pointer, with its red packet; the lions bite it.
    struct Qing {
        float2 ball;          // the lettuce's centre
        float2 v;             // points/s
        bool eaten = false;   // set by the lion that bit it
        bool gone = false;    // carried along; nothing depends on it
    };

    static constexpr float kFlashLife = 0.35f;
    static constexpr float kQingString = 38;  // from the anchor under the pointer to the lettuce
    static constexpr size_t kMaxSkyLanterns = 26;
    // How often a second the hanging lanterns' looks (swing, flicker, the tassel's
    // sway) are taken for drawing. Their bottoms move a tenth of a point a frame on
    // average and under two points between takes; each take redraws every lantern.
    static constexpr double kLanternTakes = 10;

    bool active = false;
    bool lanternNight = false;  // the Lantern Festival's night variant
    std::vector<Hanging> hangs;
    std::vector<SkyLantern> sky;
    std::vector<Cracker> crackers;
    std::vector<Flash> flashes;
    std::optional<Qing> qing;
    float nextSky = 0;          // seconds to the next sky lantern
    double nextString = 10;     // clock time of the next timed string
    std::string layoutKey;      // the screens the lanterns were laid out for
    double shownTime = 0;       // the world's time at the last take of the lanterns' looks
    double clock = 0;  // seconds, advanced by the world's steps

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float2 pointer, float fade);
    // The click action: hangs and lights a string of firecrackers.
    void firecrackers(float2 at);
    float4 light(float2 at) const;

    // Phases of a step, public so tests can drive one on its own.
    void layout();
    void hangString();

private:
    void swing(float dt);
    void takeLooks();
    void stepSkyLanterns(float dt);
    void stepCrackers(float dt);
    void pop(const Cracker& c, int i);
    void stepQing(float dt, float2 pointer, bool held);

    World& world_;
};
