// The director of every resident of the scene on screen. The world makes it on first
// use, steps it once per simulation step (`update`), resets it on a scene change and
// asks it for the frame's figures (`emit`).
//
// Index
//   Cast.cpp             creation, the per-step driver, the switch, the per-resident step, reset
//   CastSpawning.cpp     births: population cap and spawnRising
//   SnowmanDirector.cpp  fights, builds and the lingering pointer; species directors
//   SnowmanActs.cpp      rise, sink, idle, dizzy, carried, air, offstage, fetchHat, wave, countdown
//   Locomotion.cpp       walking (hops), the standable span of a ledge, hopping off, following
//   SnowballsAndHats.cpp throws, knocked-off hats, splats and sparkles
//   SnowmanBuilding.cpp  balls, projects and the build act
//   CastPointer.cpp      the pointer (grab, release, hit test, the user's snowball); riding ledges
//   CastFrame.cpp        figure and sprite records, lighting
//   CastState.cpp        the ORVANE_STATE dump and the ORVANE_DEMO debugging lines
//   Lion.cpp             the lion dancers: director, acts qing, chew, pounce, shake, overlay
//   Frog.cpp             the frogs: umbrella row, linger flick, croaks, tongue, fireflies
//   Birds.cpp            white-eyes and magpies: flights, perching, take-offs, their small life
//   Squirrel.cpp         the squirrels: director, acts nibble, cache, forage, dive, overlay
//   Rabbit.cpp           the jade rabbits: director, acts pound, nibble, gaze, binky, overlay
//
// Main thread only. Coordinates are world points (y down); times are seconds. The
// cast's clock and every time kept against it are doubles, so they never stall.
#pragma once

#include "render/GpuRecords.h"
#include "residents/CastRecords.h"
#include "residents/SceneHooks.h"
#include "residents/Snowman.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class World;
struct Surface;

class Cast {
public:
    explicit Cast(World& world);
    ~Cast();
    Cast(const Cast&) = delete;
    Cast& operator=(const Cast&) = delete;

    // The scarf colours, equal to the figure shader's wool colours.
    static const std::array<float4, 6>& scarves();

    // ---- State ----
    std::vector<std::shared_ptr<Snowman>> men;   // every resident, in birth order
    std::vector<std::shared_ptr<Ball>> balls;    // balls of snow rolled for building
    std::vector<Hat> hats;                       // knocked-off hats
    std::vector<Shot> shots;                     // snowballs in flight
    std::vector<Splat> splats;                   // snowballs burst on the glass
    std::vector<Star> stars;                     // sparkles
    int nextId = 1;                              // id of the next resident born or built
    std::vector<double> births;                  // clock times of the pending births, ascending
    double clock = 0;                            // seconds, advanced by every step's length
    bool demo = false;                           // ORVANE_DEMO: earlier first fight and build
    bool debugLog = false;                       // ORVANE_DEMO: debugging lines on stderr
    double nextFight = 14;                       // clock time of the next snowball fight
    double nextBuild = 22;                       // clock time of the next snowman build
    float inviteCooldown = 8;                    // seconds until a lingering pointer may set off a reaction
    float still = 0;                             // seconds the pointer has lingered near heads
    std::shared_ptr<Snowman> grabbed;            // held by the pointer; kept alive while held
    float2 grabOffset;                           // pointer minus feet at the grab
    bool wasOn = false;                          // the residents were on at the previous step
    double nextPound = 5;                        // rabbits
    double nextMoonViewing = 34;                 // rabbits
    double moonViewing = 0;                      // rabbits: the viewing lasts until this clock time
    double nextDive = 0;                         // squirrels
    double nextForage = 8;                       // squirrels
    std::optional<std::string> statePath;        // ORVANE_STATE: file of the state dump
    double lastDump = 0;                         // clock time of the last dump

    // The points of the user's clicks the cast was given since the last reset, in order.
    struct UserShot {
        float2 target;
    };
    std::vector<UserShot> userShots;

    // ---- Driver ----
    void update(float dt);
    void reset();
    // The residents are on: switched on, the scene running, a species and a home ledge.
    bool residentsOn() const;
    // The ledge residents are born on: the Dock's, else the first screen's bottom.
    std::shared_ptr<Surface> home() const;
    // The population cap of the scene's species on the home ledge.
    int maxPop() const;
    // Births one resident; a given x or body radius replaces the random choice.
    void spawnRising(std::optional<float> at = std::nullopt, std::optional<float> bodyR = std::nullopt);
    // Steps one resident.
    void updateMan(Snowman& m, float dt);

    // ---- Director ----
    void direct(float dt);

    // ---- Acts ----
    void rise(Snowman& m, float dt);
    void sink(Snowman& m, float dt);
    void idle(Snowman& m, float dt);
    void dizzy(Snowman& m, float dt);
    void carried(Snowman& m, float dt);
    void air(Snowman& m, float dt);
    void offstage(Snowman& m, float dt);
    void fetchHat(Snowman& m, float dt);
    void wave(Snowman& m, float dt);
    void countdownOverlay(Snowman& m, float dt, const CountdownView& cd);

    // ---- Locomotion ----
    // One step of hopping toward walkTo; true on arrival (standing still between hops).
    bool walk(Snowman& m, float dt, float hopLen);
    // The x range of the resident's ledge it may stand in; lo exceeds hi on a short stretch.
    std::pair<float, float> span(const Snowman& m) const;
    // Sends the resident walking off the nearer end of its ledge.
    void hopOff(Snowman& m);
    // Keeps a standing resident on its ledge, or lets it fall.
    void follow(Snowman& m);

    // ---- Throws, hats, splats and sparkles ----
    void startThrow(Snowman& m, const Target& target, int chain);
    void scoop(Snowman& m, float dt);
    void windup(Snowman& m, float dt);
    void recoil(Snowman& m, float dt);
    // A snowball hits a resident at P, pushing it toward dir; `by` is the attacker.
    void hit(Snowman& m, float2 P, float dir, const std::optional<Target>& by, int chain);
    void knockHat(Snowman& m, float dir);
    void updateShots(float dt);
    void updateHats(float dt);
    void updateSplats(float dt);
    void sparkle(float2 p, int n, bool warm);

    // ---- Building ----
    void build(Snowman& m, float dt);
    // Abandons the resident's project; it becomes idle.
    void cancel(Snowman& m);
    // Drops the resident's project, letting go of a ball it was carrying.
    void dropProject(Snowman& m);
    // Keeps the balls on their ledges, stacks, melts and drops them.
    void updateBalls(float dt);

    // ---- Pointer and ledges ----
    // The hold gesture's click in the snow scene: a snowball from the viewer toward it.
    void userThrow(float2 at);
    // The user's snowball arrives at P.
    void userImpact(float2 P);
    // Picks up the resident under p; answers whether one was taken.
    bool grab(float2 p);
    void release();
    // The resident under p: standing ones first, then ones flying through the air.
    std::shared_ptr<Snowman> residentAt(float2 p) const;
    // Is a catchable resident under p (the controller lets that overlay take clicks).
    bool hitTest(float2 p) const { return residentAt(p) != nullptr; }
    bool holding() const { return grabbed != nullptr; }
    // A window's ledge moved by (dx, dy) this step; jolt measures how violently.
    void surfaceCarried(const Surface& s, float dx, float dy, float jolt);
    // Material is being shed from the ledge: fraction 1 when it disappears.
    void surfaceShed(const Surface& s, float2 velocity, float fraction);
    // The Dock came (back): the residents standing on the ground beneath it climb
    // onto it, as riders keep to a window that moves (a panel that hides and shows
    // again would otherwise leave them walking over its icons).
    void dockAppeared(const std::shared_ptr<Surface>& dock);
    // A bang at p: the standing residents within 260 points jump.
    void startle(float2 p);

    // ---- Children in yukata (Yukata.cpp) ----
    // Big bursts: the standing children not holding a sparkler cheer shortly after.
    void cheer();
    void directKids(float dt);
    // The sparkler act, and the gaze, fan and cheering every child gets after its act.
    void kidSenko(Snowman& m, float dt);
    void kidOverlay(Snowman& m, float dt);

    // ---- Lion dancers (Lion.cpp) ----
    // The lettuce under the pointer and the pounce at a lingering pointer.
    void directLions(float dt);
    void lionQing(Snowman& m, float dt);
    void lionChew(Snowman& m, float dt);
    void lionPounce(Snowman& m, float dt);
    void lionShake(Snowman& m, float dt);
    // The lion's own pose after every act: rearing, gait, tail, jaw, idle bob and shakes.
    void lionOverlay(Snowman& m, float dt);

    // ---- Frogs (Frog.cpp) ----
    // The row under the umbrella and the tongue flicked at a lingering pointer.
    void directFrogs(float dt);
    // Croaks, the tongue and its catch, eyes on fireflies, sheltering; after every act.
    void frogOverlay(Snowman& m, float dt);
    // ---- White-eyes and magpies (Birds.cpp) ----
    // A free landing spot: the point to land on and its ledge.
    struct BirdSpot {
        float2 point;
        std::shared_ptr<Surface> ledge;
    };
    void directBirds(float dt);
    void birdFly(Snowman& m, float dt);
    void birdPerch(Snowman& m, float dt);
    // Every bird after its act: take-offs instead of falls, tail, pecks, glances, song.
    void birdOverlay(Snowman& m, float dt);
    // Starts a flight to `to`, landing on surf, or on the bird's perch when perch is set.
    void birdFlyTo(Snowman& m, float2 to, const std::shared_ptr<Surface>& surf, bool perch);
    // Flies the bird to a new spot, near the given x when one is given.
    void birdTakeOff(Snowman& m, std::optional<float> near);
    std::optional<BirdSpot> birdSpot(const Snowman& bird, std::optional<float> preferNear) const;
    // The birds within r of p take off (a perched one too).
    void startleBirds(float2 p, float r);
    // Where the bird's perch is: a magpie's bridge slot, a white-eye's place on the sprig.
    std::optional<float2> perchTarget(const Snowman& m) const;
    // ---- Squirrels (Squirrel.cpp) ----
    // Acorns, the raked heap, foraging, the rake's scare and sniffing at the pointer.
    void directSquirrels(float dt);
    void sqEat(Snowman& m, float dt);
    void sqForage(Snowman& m, float dt);
    void sqCache(Snowman& m, float dt);
    void sqDive(Snowman& m, float dt);
    // The squirrel's own pose after every act: sitting up, stretch, tail, cheek, head jerks.
    void squirrelOverlay(Snowman& m, float dt);
    // Runs 90 to 150 points away from x, dropping a held acorn.
    void sqFlee(Snowman& m, float from);
    void sqDropAcorn(Snowman& m);
    // Digging at x thins the pile and now and then flings a leaf backward.
    void kickLeaves(Snowman& m, float x, float dt);
    // An x on the squirrel's ledge with a good pile of leaves, not right where it stands.
    std::optional<float> leafySpot(Snowman& m);
    // ---- Jade rabbits (Rabbit.cpp) ----
    // The mortar's place, the mooncakes, the lantern, pounding, moon viewing and the sniff.
    void directRabbits(float dt);
    void rabbitPound(Snowman& m, float dt);
    void rabbitNibble(Snowman& m, float dt);
    void rabbitGaze(Snowman& m, float dt);
    void rabbitBinky(Snowman& m, float dt);
    // Ears, nose, what it looks at and the idle poses, after every act.
    void rabbitOverlay(Snowman& m, float dt);

    // ---- Frame ----
    // Appends (never clears) the cast's records of this frame.
    void emit(std::vector<SpriteGPU>& back, std::vector<FigureGPU>& figures, std::vector<SpriteGPU>& front,
              std::vector<SpriteGPU>& glass);
    // The light at the resident's head from the scene objects.
    float4 lit(const Snowman& m) const;
    // The lion's scroll and its greeting, while it chews the greens.
    void emitScroll(const Snowman& lion, std::vector<SpriteGPU>& front, float fade);

    // ---- State dump and debugging ----
    // The text the ORVANE_STATE file receives.
    std::string stateText() const;
    // Replaces the state file; a failed write is ignored.
    void writeState() const;
    // One line on stderr when debugging lines are on.
    void debugLine(const std::string& line) const;

    World& world() const { return world_; }

private:
    // Becomes idle with this timer.
    static void becomeIdle(Snowman& m, float timer);
    // A species act whose handler is not here hands the resident back to idle.
    void actAbsent(Snowman& m);
    // The shared ledge behind a surface the world answered with.
    std::shared_ptr<Surface> ledgeOf(const Surface* s) const;
    // One step of the user's snowball; true once it has arrived.
    bool flyFromViewer(Shot& s, float dt);

    World& world_;
    CountdownView countdown_;  // read once per step
};
