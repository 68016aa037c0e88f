// The fireworks: climbing shells, bursts, the show programme, hand-held shells and
// sparklers. The world sets `active` (the fireworks scene runs) and `showing` (a
// countdown show runs) before every step; while neither holds it makes nothing new.
// It also serves the countdown, the firecrackers' smoke and the residents' light.
//
// A star is written once, at its birth, as one StarGPU record; the star shader moves
// it from that record alone, so the simulation never steps a star, it only drops the
// dead ones.
//
// Index
//   Fireworks.cpp        state, palette, sphere directions, launches, the climb, update
//   FireworksBursts.cpp  the ten shell recipes and the shaku ball's burst
//   FireworksLight.cpp   light(at:), smoke, emit: veil, flashes, smoke, streaks, edge light
//   FireworksShow.cpp    the show driver and programme, fan, niagara, gold rain, shakudama
//   HandFireworks.cpp    the player's sparkler, the press-and-hold launcher, sparks, children
//
// Main thread only. Points are world points (y down); the clock is in seconds.
#pragma once

#include "render/GpuRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class World;
struct SoundEffects;

enum class Shell : uint8_t { botan, kiku, yanagi, kamuro, henka, ring, palm, crossette, senrin, strobe };
constexpr int kShellKinds = 10;

class Fireworks {
public:
    explicit Fireworks(World& world);

    // A shell on its way up.
    struct Rising {
        float2 from, to;       // launch and burst points
        double t0 = 0;         // clock at launch
        double dur = 0;        // climb, seconds
        Shell shell = Shell::botan;
        float size = 1;        // burst size factor, 1 for an ordinary shell
        int col = 0, col2 = 0; // palette indices
        bool shaku = false;    // the big finale ball
        float sparkDebt = 0;   // trail sparks owed
    };
    // A delayed action on the fireworks clock.
    struct Event {
        double at = 0;
        std::function<void()> run;
    };
    struct Light {
        float2 p;
        float4 col;        // linear RGB (w unused)
        double t0 = 0;
        float peak = 0;    // brightness
        float radius = 0;  // points
    };
    struct Smoke {
        float2 p, v;       // points, points/s
        float r = 0;       // points
        double t0 = 0;
        float life = 0;    // seconds
        float a = 0;       // opacity
        bool front = false;  // drawn over the scene; burst smoke is in the sky
        // A burst puff's look last drawn: held while its drift changes it by
        // under a level, so a slow puff is not redrawn on every frame.
        std::optional<SpriteGPU> shown;
    };
    struct Senko {
        float t = 0;       // age, seconds
        float2 ball;       // the fire ball
        float2 v;          // its velocity
        bool held = true;  // hangs on its string
        float dropY = 0;   // y where it began to fall; 0 while hanging
        bool gone = false; // burnt out or fallen away
    };
    struct Hand {
        float2 at;         // the pointer while the press lasts
        double t0 = 0;     // clock of the press
    };
    struct KidSenko {
        float2 hand, ball;
        float t = 0;
    };
    struct Step {
        double wait = 0;   // seconds from this step to the next
        std::function<void()> act;
    };
    struct LastBurst {
        float2 p;
        double t = -100;
    };

    static const std::array<float4, 9> palette;
    static constexpr float4 gold{1, 0.62f, 0.24f, 1};

    // ---- State ----
    double clock = 0;            // seconds
    // Star birth times and the star shader's now count from here, so that the
    // floats the GPU gets stay small however long the clock has run.
    double starBase = 0;
    std::vector<StarGPU> stars;  // live stars, in birth order
    std::vector<Rising> rising;
    std::vector<Event> events;
    std::vector<Light> lights;
    std::vector<Smoke> smoke;
    double nextShow = 1;         // clock of the next show step or random launch
    std::vector<Step> program;   // remaining steps of the show programme
    bool active = false;         // the fireworks scene is on screen and running
    bool autoShow = true;
    bool showing = false;        // a countdown show runs
    double hushUntil = 0;        // no show step before this clock time
    double handAt = -100;        // clock the hand gestures were last used
    std::optional<std::string> forced;  // ORVANE_FW_ACT
    std::optional<Hand> hand;
    bool wasDown = false;
    float handDebt = 0;
    double relightAt = 0;
    std::optional<Senko> senko;
    LastBurst lastBurst;
    std::vector<KidSenko> kidSenkos;  // recorded this step, emptied by emitHand
    float kidDebt = 0;
    std::optional<Light> handLight;
    std::optional<Light> kidLight;
    float sparkDebt = 0;
    float dusk = 0;              // 0..1, how dark the sky has become
    float veilStrength = 0.88f;

    // ---- State and flight (Fireworks.cpp) ----
    void reset();
    void update(float dt);
    // Runs the events due by `clock`, in time order; those they add wait for the next
    // call. Part of every update; tools that step only the bursts call it alone.
    void runDueEvents();
    // The clock as star records count it: seconds since `starBase`.
    float starNow() const { return static_cast<float>(clock - starBase); }
    // Sends a shell toward a point; arriveIn fixes the climb time when given.
    void launch(Shell shell, float2 to, float size, std::optional<double> arriveIn);
    void launchRandom(float size, bool quick, std::optional<Shell> shell);
    // n unit directions spread evenly over a randomly turned sphere.
    std::vector<float4> sphereDirs(int n);
    // Where a climbing shell is at the clock time t.
    static float2 climbAt(const Rising& r, double t);
    // Where the first climbing shaku ball is, if any.
    std::optional<float2> climbing() const;

    // ---- Bursts (FireworksBursts.cpp) ----
    void burst(Shell shell, float2 p, float size, int col, int col2);
    void shakuBurst(float2 p, int col, int col2);

    // ---- Light and drawing (FireworksLight.cpp) ----
    // Light of bursts and sparklers at a point (linear RGB, unbounded).
    float4 light(float2 at) const;
    void addSmoke(float2 p, float r);
    // A puff's look now, its curl taken at the world's clock as the GPU reads it.
    SpriteGPU smokeLook(const Smoke& s, float fade) const;
    // Whether a look differs from the one shown by about a level somewhere: its
    // place or size by a shift that shows at its strength, its opacity or light by
    // half a level.
    static bool smokeMoved(const SpriteGPU& shown, const SpriteGPU& now);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, float fade, float dt);

    // ---- The show (FireworksShow.cpp) ----
    void runShow();
    std::vector<Step> act();
    void starmine(std::vector<Step>& program);
    std::vector<Step> finale();
    void fan();
    void niagara();
    void goldRain(const std::vector<float2>& points);
    void shakudama(float2 target, bool byHand);

    // ---- Hand-held (HandFireworks.cpp) ----
    void senkoTick(float dt, float2 pointer, bool held);
    void handTick(float dt, float2 pointer, bool play, bool down);
    void spark(float2 from, int depth, int phase, std::optional<float> dir, std::optional<float> speed, float scale);
    void kidSenko(float2 hand, float2 ball, float t, float dt);
    void emitHand(std::vector<SpriteGPU>& glass, float2 pointer, float fade);
    // Charge of a press held for h seconds: 0 for 0.18 s, 0.98 at about 2.03 s.
    static float charge(double h);

    // The main screen's rectangle (minX, minY, maxX, maxY), when there is one.
    std::optional<float4> mainScreen() const;

private:
    // One star record: a = (p, v), b = (clock, life, k, g), c = (colA, I), d = (colB, switch),
    // e = (tail, grain, strobe, flags + seed). Draws the seed.
    void addStar(float2 p, float2 v, float life, float k, float g, float4 colA, float intensity, float4 colB,
                 float change, float tail, float grain, float strobe, int flags);
    // Moves `starBase` up to the clock once it lies far behind, the live stars'
    // birth times with it (whole seconds: the floats stay exact).
    void rebaseStars();
    // The sound effects when the world has them.
    SoundEffects* sound() const;

    World& world_;
};
