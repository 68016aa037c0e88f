// The cast's creation, its per-step driver (the switch, births, stepping every
// resident, removals, the lists, the director, the dump), the step of one resident
// with its act dispatch, and the reset on a scene change.
#include "residents/Cast.h"

#include "core/Settings.h"
#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace castmath;

// ============================================================================
// [SECTION] Creation
// ============================================================================

Cast::Cast(World& world) : world_(world) {
    const bool demoSet = std::getenv("ORVANE_DEMO") != nullptr;
    demo = demoSet;
    debugLog = demoSet;
    if (const char* path = std::getenv("ORVANE_STATE")) statePath = std::string(path);
}

Cast::~Cast() = default;

const std::array<float4, 6>& Cast::scarves() {
    static const std::array<float4, 6> colours = {{
        {0.78f, 0.13f, 0.14f, 1},  // red
        {0.93f, 0.66f, 0.16f, 1},  // mustard
        {0.13f, 0.44f, 0.30f, 1},  // green
        {0.16f, 0.27f, 0.56f, 1},  // blue
        {0.93f, 0.91f, 0.84f, 1},  // cream
        {0.55f, 0.20f, 0.36f, 1},  // plum
    }};
    return colours;
}

std::shared_ptr<Surface> Cast::home() const { return world_.stage(); }

bool Cast::residentsOn() const {
    return world_.settings.snowmen() && world_.settings.snowing() && speciesOf(world_.scene).has_value() &&
           home() != nullptr;
}

std::shared_ptr<Surface> Cast::ledgeOf(const Surface* s) const {
    if (!s) return nullptr;
    for (const auto& sp : world_.surfaces) {
        if (sp.get() == s) return sp;
    }
    return nullptr;
}

// ============================================================================
// [SECTION] The step
// ============================================================================

void Cast::update(float dt) {
    clock += dt;
    const bool on = residentsOn();

    if (!on) {
        if (wasOn) {
            // Switched off: everyone sinks away and the balls' snow goes home.
            births.clear();
            // A resident in the hand sinks with the rest; the pointer lets go of it.
            grabbed.reset();
            for (auto& m : men) {
                if (m->act == Snowman::Act::sink) continue;
                m->act = Snowman::Act::sink;
                m->t = 0;
                dropProject(*m);
            }
            if (const auto h = home()) {
                for (const auto& b : balls) h->deposit(b->p.x, kPi * b->r * b->r * 0.5f, 2 * b->r);
            }
            balls.clear();
        }
        wasOn = false;
    } else {
        if (!wasOn) {
            // Switched on: three births, the first fight and the first build.
            const double e = world_.firstSnowAt ? world_.time - *world_.firstSnowAt : 1e9;
            const bool snowy = world_.scene == SceneID::snow || world_.scene == SceneID::countdown;
            if (world_.firstSnowAt && snowy && e < 90) {
                // The welcome snowfall is young: wait until enough snow has piled up.
                births = {clock + std::max(0.9, 26 - e), clock + std::max(0.9, 36 - e), clock + std::max(0.9, 47 - e)};
            } else {
                births = {clock + 0.9, clock + 1.6, clock + 2.3};
            }
            nextFight = clock + (demo ? 5 : 14);
            nextBuild = clock + (demo ? 4 : 24);
            wasOn = true;
        }
        if (!births.empty() && clock >= births.front()) {
            // A birth whose turn comes while the cast is full is dropped.
            births.erase(births.begin());
            if (static_cast<int>(men.size()) < maxPop()) spawnRising();
        }
    }

    // Every resident of the list as it stands now, newborn included; one that an act
    // adds meanwhile is first stepped at the next step.
    countdown_ = scenehooks::countdown(world_);
    const std::vector<std::shared_ptr<Snowman>> stepping = men;
    for (const auto& m : stepping) updateMan(*m, dt);

    std::erase_if(men, [](const std::shared_ptr<Snowman>& m) { return m->act == Snowman::Act::sink && m->t > 1.1f; });
    // A held resident that has left the cast is no longer held.
    if (grabbed && std::find(men.begin(), men.end(), grabbed) == men.end()) grabbed.reset();

    // The lists in their order: balls, hats, shots, splats (with the sparkles).
    updateBalls(dt);
    updateHats(dt);
    updateShots(dt);
    updateSplats(dt);

    if (on) {
        if (speciesOf(world_.scene) == Species::lion) directLions(dt);
        else direct(dt);
    }

    if (statePath && clock - lastDump > 0.25) {
        lastDump = clock;
        writeState();
    }
}

void Cast::reset() {
    men.clear();
    balls.clear();
    hats.clear();
    shots.clear();
    splats.clear();
    stars.clear();
    userShots.clear();
    grabbed.reset();
    wasOn = false;
    nextPound = 5;  // the value itself: the first pounding after a scene change is due at once
    nextMoonViewing = clock + 34;
}

void Cast::becomeIdle(Snowman& m, float timer) {
    m.act = Snowman::Act::idle;
    m.t = 0;
    m.timer = timer;
}

void Cast::actAbsent(Snowman& m) {
    // The species' own acts come with their species; until then nobody stays in one.
    becomeIdle(m, 1);
}

void Cast::updateMan(Snowman& m, float dt) {
    using Act = Snowman::Act;
    m.t += dt;

    // Blinking and the face settling back.
    m.blinkTimer -= dt;
    if (m.blinkTimer < 0) {
        m.blink = 1;
        m.blinkTimer = 2.2f + 3.3f * rng.unit();
    }
    m.blink = std::max(0.f, m.blink - 9 * dt);
    m.squint = std::max(0.f, m.squint - 1.4f * dt);
    m.mouth = m.mouth + (0.6f - m.mouth) * std::min(1.f, 3 * dt);

    // Gaze: ahead, at a near pointer, or at the countdown's digits.
    {
        float2 aim{0.8f * m.facing.x, 0};
        const bool standing = m.standing();
        const float2 head = (standing) ? m.headCenter() : float2{};
        auto toward = [&](float2 p) {
            const float2 d{p.x - head.x, p.y - head.y};
            const float k = std::max(1.f, length(d));
            return float2{d.x / k, -d.y / k};
        };
        if (standing && distance(world_.cursor, head) < 190) aim = toward(world_.cursor);
        const CountdownView& cd = countdown_;
        if (standing && m.species == Species::snowman && cd.running && cd.clock < cd.zeroAt + 6 && cd.box) {
            aim = toward(*cd.box);
        }
        const float k = std::min(1.f, 8 * dt);
        m.look.x = m.look.x + (aim.x - m.look.x) * k;
        m.look.y = m.look.y + (aim.y - m.look.y) * k;
    }

    switch (m.act) {
    case Act::rise: rise(m, dt); break;
    case Act::idle: idle(m, dt); break;
    case Act::walk:
        if (walk(m, dt, 16)) becomeIdle(m, 1.5f + 3 * rng.unit());
        break;
    case Act::scoop: scoop(m, dt); break;
    case Act::windup: windup(m, dt); break;
    case Act::recoil: recoil(m, dt); break;
    case Act::dizzy: dizzy(m, dt); break;
    case Act::carried: carried(m, dt); break;
    case Act::air: air(m, dt); break;
    case Act::offstage: offstage(m, dt); break;
    case Act::fetchHat: fetchHat(m, dt); break;
    case Act::build: build(m, dt); break;
    case Act::wave: wave(m, dt); break;
    case Act::sink: sink(m, dt); break;
    case Act::senko: kidSenko(m, dt); break;
    case Act::qing: lionQing(m, dt); break;
    case Act::chew: lionChew(m, dt); break;
    case Act::pounce: lionPounce(m, dt); break;
    case Act::shake: lionShake(m, dt); break;
    case Act::fly: birdFly(m, dt); break;
    case Act::perch: birdPerch(m, dt); break;
    case Act::pound: rabbitPound(m, dt); break;
    case Act::nibble:
        if (m.species == Species::squirrel) sqEat(m, dt);
        else if (m.species == Species::rabbit) rabbitNibble(m, dt);
        else actAbsent(m);
        break;
    case Act::gaze: rabbitGaze(m, dt); break;
    case Act::binky: rabbitBinky(m, dt); break;
    case Act::forage:
    case Act::cache:
    case Act::dive:
        if (m.species != Species::squirrel) actAbsent(m);
        else if (m.act == Act::forage) sqForage(m, dt);
        else if (m.act == Act::cache) sqCache(m, dt);
        else sqDive(m, dt);
        break;
    }

    // The species overlay; the other species' overlays come with them.
    if (m.species == Species::snowman && countdown_.running) countdownOverlay(m, dt, countdown_);
    if (m.species == Species::yukata) kidOverlay(m, dt);
    if (m.species == Species::lion) lionOverlay(m, dt);
    if (m.species == Species::frog) frogOverlay(m, dt);
    if (isBird(m.species)) birdOverlay(m, dt);
    if (m.species == Species::squirrel) squirrelOverlay(m, dt);
    if (m.species == Species::rabbit) rabbitOverlay(m, dt);

    if (m.standing()) {
        // A lifted resident settles back, then keeps to its ledge.
        if (m.act != Act::walk && m.act != Act::build && m.act != Act::dive) m.lift = std::max(0.f, m.lift - 40 * dt);
        follow(m);
    }

    // The scarf tail streams behind, against the motion and with the wind, and flutters.
    // A bird's tail is its own (the overlay wags it), and would come out lopsided here.
    if (!isBird(m.species)) m.tail = m.tail + (-0.004f * m.v.x - 0.006f * world_.wind - 0.35f * m.side - m.tail) * std::min(1.f, 4 * dt);
    if (!isBird(m.species)) m.tail = m.tail + 0.01f * sinOfClock(3.1 * world_.time + static_cast<double>(m.seed));

    m.facing.step(dt);
    m.squash.step(dt);
    m.headDx.step(dt);
    m.headDy.step(dt);
    m.lean.step(dt);
    m.armF.step(dt);
    m.armB.step(dt);

    // The head lags behind horizontal motion.
    m.headDx.target = clampLoose(-0.012f * m.v.x, -3, 3);
}
