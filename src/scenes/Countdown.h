// The New Year's Eve countdown: 480 light drones rise from the Dock, line up, spell
// the seconds 10 to 1 and the new year at midnight, while a salvo and a show of
// shells go up; five seconds later they burn out into gold rain. It runs near
// midnight on 31 December, or as a rehearsal when the scene was picked by hand or
// the panel asks for one. Stepped every world step; inactive, it makes nothing new.
//
// Index
//   Countdown.cpp        reset, the step and its timeline, starting, formations, drawing
//   CountdownShapes.cpp  texts sampled into dot formations, the waiting line, the box
//   CountdownFont.cpp    the heavy rounded font and its rasteriser (FreeType, fontconfig)
//
// Main thread only. Points are world points (y down); times are seconds. Shapes are
// in units of the font's cap height, centred on the text, y down.
#pragma once

#include "render/GpuRecords.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class World;

class Countdown {
public:
    explicit Countdown(World& world) : world_(world) {}

    // One light drone.
    struct Drone {
        float2 p;       // points
        float2 v;       // points/s
        float2 target;  // where its spring pulls
        float on = 0;   // brightness 0..1
        float want = 0; // brightness it eases toward: 0 or 1
        float tw = 0;   // twinkle phase, radians
    };
    // Where the formations appear: a shape point q lands at q x h + c.
    struct Box {
        float2 c;    // centre, points
        float h = 0; // one cap height, points
    };
    // A text sampled into dots, and the grid pitch used (pixels).
    struct Dots {
        std::vector<float2> pts;
        float s = 1;
    };

    static constexpr int kDrones = 480;
    static constexpr double kAfterMidnight = 30; // the end, seconds after zero

    // ---- State ----
    bool active = false;       // set by the world: the countdown scene runs
    bool running = false;      // a countdown is under way
    double clock = 0;          // seconds; double so it never stalls
    double zeroAt = 0;         // clock time of midnight
    double endAt = 0;          // zeroAt + 30
    std::vector<Drone> drones; // 480 while running
    std::string shown;         // key of the formation last assigned: "~", a digit, the year
    std::optional<Box> box;
    bool inFront = false; // drawn over the windows
    bool salvoFired = false;
    bool zeroFired = false;
    bool rained = false;
    double nextLaunch = 0;               // clock time of the next show launch
    double rehearseAt = -1;              // clock time of a pending rehearsal; -1 none
    bool armed = false;                  // the activation check has run
    std::optional<int64_t> lastMidnight; // epoch seconds of the last real midnight counted
    int beat = 0;                        // each new digit and the zero moment
    int year = 2027;
    std::map<std::string, std::vector<float2>> shapes; // formation cache
    float spacing = 0; // dot pitch shared by one countdown's shapes; 0 unknown

    // ---- The timeline (Countdown.cpp) ----
    void reset();
    void update(float dt);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<LabelDraw>& labels,
              float fade);
    void start(double lead, int year);
    void show(const std::string& text, const std::vector<float2>& pts);
    // Seconds to midnight, only in the last minute of 31 December (local time).
    std::optional<double> secondsToMidnight() const;

    // ---- Shapes and placement (CountdownShapes.cpp) ----
    // The text sampled on a hexagonal grid: with `spacing` as given, or the densest
    // pitch that gives at most n points.
    static Dots dots(const std::string& text, std::optional<float> spacing, int n);
    const std::vector<float2>& shape(const std::string& text);
    static std::vector<float2> waitingLine();
    // The box on the main screen that windows cover least; sets `inFront`.
    std::optional<Box> place();

private:
    // The midnight instant (epoch seconds) and the seconds to it, in the last minute
    // of the year.
    struct Midnight {
        int64_t at;
        double in;
    };
    std::optional<Midnight> midnightAhead() const;
    void launchShow(double e);
    void stepDrones(float dt);
    // The largest x of the year's shape (cap heights), 0 when the shape is empty.
    float yearHalfWidth();

    World& world_;
};
