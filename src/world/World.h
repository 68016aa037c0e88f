// The one simulation object: every scene runs inside it and every frame is built
// from it. It owns the desktop geometry, the ledges and their piles, the falling
// material, the pointer as the world sees it, the wind, the scene fade, the scene on
// screen, the cast and the eight scene objects (each made on first use), the sound
// effects (made on first need) and the per-frame instance records.
//
// Index
//   World.cpp          creation, advance() and its phases, fade, scene switch, input, clicks
//   WorldLedges.cpp    relaxing, shedding, shaking; ledge tracking and occluders
//   WorldParticles.cpp wind, flakes, clumps, puffs
//   WorldFrame.cpp     frame assembly and the Dock's lights
//
// Main thread only. Coordinates are world points (origin top-left of the primary
// screen, y down); times are seconds.
#pragma once

#include "audio/SoundEffects.h"
#include "core/SceneID.h"
#include "render/GpuRecords.h"
#include "world/Desk.h"
#include "world/Particles.h"
#include "world/PointerSource.h"
#include "world/Surface.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Settings;
class Cast;
class Fireworks;
class NewYear;
class MidAutumn;
class Sakura;
class Rain;
class Autumn;
class Qixi;
class Countdown;

// A pointer supplied by the film director or a test in place of the real one.
struct ScriptedPointer {
    float2 cursor;       // world points, used as given
    bool option = false; // Alt alone held
    bool down = false;   // primary button
};

class World {
public:
    using SoundFactory = std::function<std::unique_ptr<SoundEffects>()>;

    // Without a desk source the desk starts empty (stage it); without a pointer source
    // the pointer stays where it is unless `scripted`; without a sound factory there
    // is no sound.
    explicit World(Settings& settings, std::unique_ptr<DeskSource> deskSource = nullptr,
                   std::unique_ptr<PointerSource> pointerSource = nullptr, SoundFactory soundFactory = nullptr);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- Entry points ----
    // One step to a media time (seconds). Steps at most once per 4 ms.
    void advance(double now);
    // A click of the hold gesture at a world point.
    void userClick(float2 p);
    // The screens-changed sequence: re-read screens, bounds; grounds rebuilt at the next poll.
    void screensChanged();
    // The current desktop (workspace) changed: windows that vanish soon are cached, not shed.
    void spaceChanged();
    void rebuildBounds();
    // The panel's shake-off action.
    void shakeAll();
    // The Dock ledge, else the first ground, else none.
    std::shared_ptr<Surface> stage() const;

    // ---- Ledge operations used by residents and scenes ----
    struct Landing {
        Surface* surface;
        float top;
    };
    std::optional<Landing> landing(float x, float y0, float y1, bool includeGround) const;
    void shed(Surface& s, float2 velocity, float fraction, float carry, std::optional<float> knock);
    void scatter(float2 p, float2 v, uint8_t kind, float size, std::optional<float> seed, bool near);
    void burst(float2 p, int n, float speed, float r, float up);
    void spawnClump(float2 p, float2 v, float r);

    // ---- Queries ----
    struct Targets {
        int far = 0, mid = 0, near = 0;
    };
    // How many flakes each layer should hold; together never more than the list's limit.
    Targets targets();
    float firstSnowFall() const;
    Flake newFlake(uint8_t layer, bool anywhere);
    static const std::array<float4, 5>& bulbColors();

    // ---- Lazily made members ----
    Cast& cast();
    Fireworks& fireworks();
    NewYear& newYear();
    MidAutumn& midAutumn();
    Sakura& sakura();
    Rain& rain();
    Autumn& autumn();
    Qixi& qixi();
    Countdown& countdown();
    SoundEffects* sound() const { return sound_.get(); }

    // ---- State ----
    Desk desk;
    Settings& settings;
    std::shared_ptr<Surface> dockSurf;                       // the ledge on top of the Dock
    std::map<uint32_t, std::shared_ptr<Surface>> winSurf;    // window ledges by window number
    std::vector<std::shared_ptr<Surface>> grounds;           // one per screen, in screen order
    std::vector<std::shared_ptr<Surface>> surfaces;          // Dock, windows by rank, grounds
    std::vector<Flake> flakes;                               // at most 9000
    std::vector<Clump> clumps;
    std::vector<Puff> puffs;

    double time = 0;                       // the sum of all step lengths
    double lastTick = 0;                   // media time of the last step; 0: never stepped
    double startedAt = 0;                  // media time of the first step
    std::optional<double> firstSnowAt;     // `time` when the welcome snowfall began
    double lastWinPoll = -1;               // `time` of the last window poll; -1 polls next step
    double lastMoveAt = -10;               // `time` a window was last seen moving
    double spaceChangedAt = -10;           // `time` of the last desktop change
    struct Cached {
        Rect rect;
        std::vector<float> h;
        double t;
    };
    std::map<uint32_t, Cached> cache;      // piles of windows that left or jumped, for 30 s
    bool flip = false;                     // sweep direction of the pile relaxation
    float wind = 0;                        // points/s, positive to the right
    float gust = 0;                        // written by the gusts of autumn and cherry blossom
    float2 cursor;                         // world points
    float2 cursorV;                        // smoothed pointer velocity, points/s
    bool playMode = false;                 // the hold gesture is on
    std::optional<ScriptedPointer> scripted;
    bool pointerDown = false;
    double optionSince = -1;               // media time Alt alone was first seen held; -1 not held
    float fade = 0;                        // 0..1, multiplies every emitter's alpha
    float minX = 0, maxX = 1920, minY = 0, maxY = 1080;  // union of the screens
    SceneID scene;                         // the scene on screen
    bool switching = false;                // fading out toward another scene
    double sceneCheckedAt = -10;
    float lastDt = 1.0f / 60.0f;
    int64_t clicks = 0;

    // The date the calendar flags are taken from (today, unless a film pins it).
    std::function<std::chrono::year_month_day()> today;
    // The wall clock the countdown counts toward midnight with (now, unless a film or
    // a test pins it).
    std::function<std::chrono::system_clock::time_point()> wallClock = [] { return std::chrono::system_clock::now(); };

    // The records the renderer draws, rebuilt at the end of every step.
    FrameRecords frame;

    // ---- Phases of a step, public so tests can drive one phase on a staged desk ----
    void enter(SceneID s);
    void syncSurfaces(float dt);
    void syncDock();
    void prefill(Surface& s, float mean);
    bool hasSky(const Rect& r) const;
    float menuBottom(const Rect& r) const;
    void computeVisibility(Surface& s) const;
    void relaxSurface(Surface& s, float dt);
    void updateWind();
    void updateFlakes(float dt);
    void updateClumps(float dt);
    void updatePuffs(float dt);
    void buildFrame();
    void emitLights(const Surface& dock);

private:
    // The step's constants, fixed before any phase runs.
    struct Step {
        float dt;
        bool snowing;
    };

    bool beginStep(double now);
    void compareScene();
    void updateFade(const Step& step);
    void enterPendingScene();
    void flagShows(const Step& step);
    void updateSound();
    void noticeDesktopSwitch();
    void readInput(double now);
    void pollDesktop();
    void relaxSurfaces(float dt);
    void stepCast(float dt);
    void stepSceneObjects(const Step& step);
    void refreshCalendarFlags();

    std::shared_ptr<Surface> makeLedge(Surface::Kind kind, uint32_t id, const Rect& r, float radius, float cap);
    void throwLost(const std::vector<Surface::Lost>& lost, float baselineY);
    void cachePile(uint32_t id, const Surface& s);

    std::unique_ptr<PointerSource> pointer_;
    SoundFactory soundFactory_;
    std::unique_ptr<SoundEffects> sound_;
    uint64_t desktopChangesSeen_ = 0;

    // Calendar flags, re-read at most once per second of simulation time.
    double calendarCheckedAt_ = -1e9;
    bool lanternNight_ = false;
    bool halloween_ = false;

    std::unique_ptr<Cast> cast_;
    std::unique_ptr<Fireworks> fireworks_;
    std::unique_ptr<NewYear> newYear_;
    std::unique_ptr<MidAutumn> midAutumn_;
    std::unique_ptr<Sakura> sakura_;
    std::unique_ptr<Rain> rain_;
    std::unique_ptr<Autumn> autumn_;
    std::unique_ptr<Qixi> qixi_;
    std::unique_ptr<Countdown> countdown_;
};
