// One resident of any species: where it stands, its size, its pose springs, its face,
// what it is doing (its act) and the fields only one species uses. The cast owns the
// residents (`Cast::men`) and steps them; the act handlers change these fields; the
// frame output turns each resident into one figure record.
//
// A resident's local frame has its origin at the feet, x to the right and y UP, in
// unscaled units; one local unit is 1.3 x `scale` world points. World points have y
// growing downward.
//
// Lifetimes: the cast alone keeps residents alive. Everything else that names one
// (a throw's target, a grudge, a shot's thrower, a loose hat's owner) holds it weakly:
// a resident that has left the cast no longer exists for them. Ledges are held weakly
// too and checked with `Surface::alive`.
#pragma once

#include "core/Random.h"
#include "render/GpuRecords.h"
#include "residents/Species.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct Surface;
class Snowman;
struct Project;

// What a throw aims at: another resident or the glass in front of the viewer.
struct Target {
    enum class Kind : uint8_t { snowman, glass };
    Kind kind = Kind::glass;
    std::weak_ptr<Snowman> who;  // for `snowman`; expired once that resident has left the cast

    static Target glass() { return {}; }
    static Target snowman(const std::shared_ptr<Snowman>& m) { return {Kind::snowman, m}; }
    bool isGlass() const { return kind == Kind::glass; }
    // The targeted resident while it exists; none for the glass.
    std::shared_ptr<Snowman> resident() const { return who.lock(); }
};

class Snowman : public std::enable_shared_from_this<Snowman> {
public:
    // In declaration order; the order is part of what the films and the state dump write.
    enum class Act : uint8_t {
        rise, idle, walk, scoop, windup, recoil, dizzy, carried, air, offstage, fetchHat, build, wave, sink,
        senko, qing, chew, pounce, shake, pound, nibble, gaze, binky, fly, perch, forage, cache, dive,
    };
    static constexpr int actCount = 28;
    // The act's case name ("idle", "fetchHat", ...).
    static std::string_view actName(Act a);

    // Rise, carried, air, offstage, sink, fly and perch: a moving or vanishing body that
    // is not kept on a ledge, not directed and not a candidate for anything.
    static bool isBusy(Act a) {
        return a == Act::rise || a == Act::carried || a == Act::air || a == Act::offstage || a == Act::sink ||
               a == Act::fly || a == Act::perch;
    }
    bool standing() const { return !isBusy(act); }
    // Idle, walking or waving, with no building project.
    bool isFree() const;

    // The start values, without drawing from `rng` (seed 0, facing left, no ledge).
    Snowman();
    // A new resident at x on `surf`: 1.3 points into the pile under x. Draws `seed`,
    // then `side`, from `rng`.
    Snowman(int id, float x, const std::shared_ptr<Surface>& surf, float bodyR, float headR, int hat, int scarf);
    ~Snowman();
    Snowman(const Snowman&) = delete;
    Snowman& operator=(const Snowman&) = delete;

    // ---- Geometry (pure reads of the fields) ----
    // World point of a local point: turned by `lean`, scaled by 1.3 x `scale`, y flipped.
    float2 world(float2 local) const;
    // Local body centre: the middle of the lower ball.
    float2 bodyCenterLocal() const { return {0, bodyR * squash.x}; }
    // Local top of the head, where sparkles and knocked-off hats start.
    float2 headTopLocal() const;
    // The head's centre in world points, as the figure shader draws it.
    float2 headCenter() const;
    float2 bodyCenter() const { return world(bodyCenterLocal()); }
    // A squirrel's head in local units: forward and low crouched, high sitting up.
    float2 sqHeadLocal() const;
    // World point of a lion's mouth; rearing lifts it and pulls it back.
    float2 lionMouth() const;
    // World point of a snowman's hand on side s (+1 right, -1 left).
    float2 hand(float s) const;
    // World point of a child's hand on side s.
    float2 kidHand(float s) const;

    // ---- Shared state ----
    int id = 0;
    float x = 0;                  // feet x, world points
    float y = 0;                  // feet y, world points (groundY - lift while standing)
    float groundY = 0;            // ledge top under the feet
    std::weak_ptr<Surface> surf;  // the ledge stood on; empty while in the air
    float2 v;                     // points/s, y down
    float bodyR = 10;             // local units
    float headR = 7.5f;           // local units
    int hat = 0;                  // snowman hat type 0..4; other species: their variant
    bool hatOn = true;            // false once knocked off, until fetched
    int scarf = 0;                // scarf colour 0..5 (children: yukata palette)
    float seed = 0;               // per-resident phase, 0..100
    float scale = 1;              // world size = 1.3 x scale
    float alpha = 1;              // opacity of the whole figure
    float wake = 1;               // 0..1, how far it has come alive
    float side = -1;              // -1 faces left, +1 right
    Spring facing{0, 0, 0, 70, 13};     // 0 faces the viewer, +-1 full profile
    Spring squash{1, 0, 1, 340, 12};    // vertical squash, 1 at rest
    Spring headDx{0, 0, 0, 210, 10};    // local units
    Spring headDy{0, 0, 0, 230, 11};    // local units
    Spring lean{0, 0, 0, 150, 10};      // radians about the feet
    Spring armF{-0.45f, 0, -0.45f, 170, 13};  // arm on the facing side, radians (0 level, + up)
    Spring armB{-0.45f, 0, -0.45f, 170, 13};  // the other arm
    float blink = 0;              // 0 open .. 1 shut
    float blinkTimer = 2;         // seconds to the next blink
    float squint = 0;             // 0..1
    float mouth = 0.6f;           // 0.6 smile, 1 wide, -0.4 frown, -1 open "O"
    float2 look;                  // gaze offset, local units, y up
    float held = 0;               // radius of the snowball in the hand; 0 none
    float tail = 0;               // scarf tail angle (birds: tail wag)
    bool armsFront = false;       // arms drawn in front of the body
    Act act = Act::idle;
    float t = 0;                  // seconds in the current act
    float timer = 2;              // seconds an idle resident waits before deciding
    float walkTo = 0;             // world x a walk heads for
    float hopT = -1;              // seconds into the hop; negative between hops
    float hopFrom = 0;            // x where the hop began
    float hopTo = 0;              // x where the hop ends
    float hopH = 5;               // hop height, points
    float hopDur = 0.36f;         // hop duration, seconds
    float rest = 0;               // pause left before the next hop, seconds
    float lift = 0;               // feet above the ledge, points
    std::optional<Target> target; // what the throw in progress aims at
    std::optional<Target> grudge; // who hit it; thrown back at the next idle decision
    int chain = 0;                // length of the exchange the next throw continues
    std::shared_ptr<Project> project;  // the snowman being built; owned by its builder
    float homeTimer = 0;          // idle decisions taken on a window ledge
    double lastThrow = -100;      // cast clock of the last throw
    Species species = Species::snowman;

    // ---- Children in yukata ----
    double fanUntil = 0;          // cast clock until which it fans
    double fanNext = 0;           // cast clock of the next fanning
    double cheerAt = -1;          // cast clock from which the next cheer jump may start (also snowmen)
    float senkoT = -1;            // seconds holding a sparkler; negative none
    std::optional<float2> watching;  // world point watched (a show; snowmen: the countdown digits)
    double cheerUntil = 0;        // cast clock at which the cheer jump ends; 0 none
    int countBeat = 0;            // snowmen: the last countdown beat bobbed to
    float fanAng = 0;

    // ---- Lion dancers ----
    float gait = 0;
    float jaw = 0;                // 0..1
    float tailWag = 0;
    double nextShake = 0;         // cast clock
    double nextChomp = 0;         // cast clock
    Spring rear{0, 0, 0, 80, 11}; // rearing 0..1

    // ---- Rabbits ----
    Spring earA{0.2f, 0, 0.2f, 170, 10};
    Spring earB{-0.2f, 0, -0.2f, 170, 10};
    float nose = 0;
    float prop = 0;               // what the paws hold (rabbits, squirrels)
    float propAng = 0;            // pestle lift 0..1
    double nextTwitch = 0;        // cast clock
    float poundT = -1;            // into a pounding stroke (squirrels too); negative none
    std::optional<int> cakeId;    // the mooncake being nibbled
    double sniffUntil = 0;        // cast clock (rabbits and squirrels)
    float gazeSlot = 1;           // place in the moon-viewing row

    // ---- Birds ----
    float2 flyFrom, flyTo, flyCtrl;  // quadratic flight curve
    float flyT = 0;
    float flyDur = 1;
    std::shared_ptr<Surface> flySurf;  // the ledge the flight lands on; check `alive`
    bool perching = false;
    float flap = 0;
    float peck = 0;
    int peckN = 0;
    float peckT = 0;
    float beak = 0;
    double nextLook = 0;          // cast clock
    double nextSong = 0;          // cast clock
    double songUntil = 0;         // cast clock

    // ---- Frogs ----
    float croak = 0;              // throat sac 0..1
    int croakN = 0;
    float croakT = 0;
    double nextCroak = 0;         // cast clock
    float tongue = 0;             // reach 0..1
    float tongueT = -1;           // since the flick; negative while in
    float2 tongueTgt;             // world point
    bool sheltering = false;

    // ---- Squirrels ----
    Spring up{1, 0, 1, 140, 13};  // sitting up 0 (crouched) .. 1
    float flick = 0;
    float flickV = 0;
    float stretch = 0;
    float cheek = 0;
    float nib = 0;
    std::optional<int> acornId;
    double nextFlick = 0;         // cast clock
    double nextJerk = 0;          // cast clock
    float2 lookSnap;
    bool caching = false;
    float digX = 0;
    bool witch = false;
    double moonUntil = 0;         // rabbits: cast clock until which it looks up at the moon
};
