// Qixi: the Milky Way, the magpie bridge and wish strips on the bamboo. Stepped every world step; inactive, it makes nothing new.
//
// The night falls over 8 s; the Milky Way is placed once per main screen where the
// fewest windows cover its two stars and the arch between them. The long hold (or,
// now and then, the scene itself) raises the bridge: the resident magpies claim
// slots, the scene's own flock fills the rest, and once all 13 are taken the two
// lovers walk from the stars to the middle and meet in a burst of sparks. On the
// right end of the home ledge a bamboo holds up to twelve wish strips.
//
// Index
//   Qixi.cpp        reset, the step, band placement, bridge geometry, claims, the flock, the meeting
//   QixiWishes.cpp  the bamboo, wish strips and their swing
//   QixiDraw.cpp    emit: night sky, Milky Way, stars, lovers, sparks, flock, bamboo, strips, labels
//
// Main thread only. Points are world points (y down); times are seconds.
#pragma once

#include "render/GpuRecords.h"
#include "world/Desk.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class World;

class Qixi {
public:
    explicit Qixi(World& world) : world_(world) {}

    // One magpie of the scene's own flock, arriving at its slot or leaving.
    struct Bird {
        float2 p;
        float2 from;     // arriving: where the flight starts; leaving: where it ends, off screen
        float2 ctrl;     // arriving: the flight curve's control point; leaving: where it starts
        float t = 0;     // time flown
        float dur = 0;   // length of the flight
        float delay = 0; // wait before setting off
        int slot = 0;
        float seed = 0;
        float bodyR = 6.2f;
        bool leaving = false;
        float flap = 0;  // wing-beat phase
        float side = 1;  // facing, +1 right
    };
    // A spark of the lovers' meeting.
    struct Spark {
        float2 p, v;
        float life = 0, maxLife = 0;
    };
    // A wish strip on a bamboo hook, swinging as its own pendulum.
    struct Strip {
        int hook = 0;
        float len = 44;  // full length, points
        float ang = 0;   // swing about the hook, radians
        float av = 0;
        float color = 0; // palette index 0..4
        std::string wish;
        float age = 0;
    };
    // The Milky Way band: centre, size and tilt.
    struct Band {
        float2 c;
        float w = 0, h = 0, ang = 0;
    };

    static constexpr int kSlots = 13;
    static constexpr float2 vegaUV{0.2503f, 0.1786f};
    static constexpr float2 altairUV{0.4017f, 0.6486f};
    static const std::array<float2, 12> hooks;      // in the bamboo's frame (foot at 0, y down)
    static const std::array<const char*, 12> wishes;    // Simplified
    static const std::array<const char*, 12> wishesTC;  // Traditional

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps
    float night = 0;   // 0..1, how far the night has fallen
    float heldFor = 0; // how long the hold has lasted without a break
    bool bridgeOn = false;     // the magpie bridge is up
    std::map<int, int> claims;  // resident magpie id -> the bridge slot (0..12) it holds
    std::vector<Bird> birds;
    double spawnAt = -1;   // clock time the flock is launched; negative: none pending
    float meet = -1;       // the lovers' walk, 0..1 and beyond; negative before the bridge is full
    float together = 0;    // seconds since they met
    std::vector<Spark> sparks;
    std::vector<Strip> strips;
    float sway = 0, swayV = 0;  // the bamboo's sway
    int nextWish = 0;
    double autoAt = 42;     // clock time the next automatic bridge is due
    double autoUntil = -1;  // the automatic bridge stays up until then
    // The placed band and the main screen it was placed for; filled on first need.
    mutable std::optional<Band> layout;
    mutable Rect layoutFor;

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<FigureGPU>& figures, std::vector<LabelDraw>& labels, float fade);
    // The click action: hangs a wish strip (where the click was does not matter).
    void hangWish();

    // The resident magpies' side of the bridge: a slot for the magpie id near p (or
    // none), the bobbing point of its claimed slot, the way it faces there, and the
    // angle and facing of a slot.
    std::optional<int> claim(int id, float2 p);
    std::optional<float2> slot(int id) const;
    float side(int id) const;
    float slotAngle(int slot) const;
    float slotSide(int slot) const;

    // The sky: the band for the main screen (placed on first need, kept while that
    // screen stays the same), a placement search, a band for a given stars' midpoint.
    std::optional<Band> band() const;
    Band place(const Rect& screen) const;
    static Band bandFor(const Rect& screen, float2 mid);
    std::optional<float2> skyPoint(float2 uv) const;
    std::optional<float2> vega() const { return skyPoint(vegaUV); }
    std::optional<float2> altair() const { return skyPoint(altairUV); }
    static float2 bridgeArch(float2 a, float2 b, float t);
    std::optional<float2> arch(float t) const;
    static float slotT(int i);
    // Slot i's point on the arch, bobbing with the clock; none without a band.
    std::optional<float2> slotPoint(int i) const;
    void flyBird(Bird& b, float dt);

    // The bamboo and its wishes.
    std::optional<float2> bambooBase() const;
    void addStrip(int hook);
    void swingStrips(float dt, float2 pointer);

private:
    World& world_;
    void bridgeDown();
    void launchFlock();
    void stepMeeting(float dt);
};
