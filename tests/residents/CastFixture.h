// A world with residents on a staged desktop, seeded and stepped by an injected clock.
#pragma once

#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "world/StagedScenes.h"
#include "world/Surface.h"
#include "world/World.h"
#include "world/WorldFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Acts print by name in failure messages.
inline void PrintTo(Snowman::Act a, std::ostream* os) { *os << Snowman::actName(a); }

class CastTest : public WorldTest {
protected:
    // A world in `scene`, seeded, on a fixed date, the pointer parked in a corner,
    // no state dump or debugging lines.
    void make(const std::string& scene = "snow", uint64_t seed = 7) {
        WorldTest::make(scene, seed);
        world->scripted = ScriptedPointer{{5, 5}, false, false};
        cast().debugLog = false;
        cast().demo = false;
        cast().statePath.reset();
    }

    // A Dock of this width centred along the bottom of a screen wide enough for it.
    void stageDock(double width, std::vector<Win> windows = {}) {
        const double screenW = std::max(1280.0, width + 200);
        stage(std::move(windows), Rect{(screenW - width) / 2, 728, width, 66}, {0, 0, screenW, 800});
    }

    // Residents switched off before the first step: nobody is born or directed, and the
    // residents a test places are stepped on their own.
    void quiet() { settings.snowmen.set(false); }

    // Steps until `done` holds, at most `limit` steps; answers whether it held.
    bool stepUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }

    Cast& cast() { return world->cast(); }
    Surface& dock() { return *world->dockSurf; }

    // A resident standing on `surf` at x, idle and awake, appended to the cast.
    std::shared_ptr<Snowman> place(const std::shared_ptr<Surface>& surf, float x, Species species = Species::snowman) {
        auto m = std::make_shared<Snowman>(cast().nextId++, x, surf, 10.f, 7.5f, 1, 0);
        m->species = species;
        m->act = Snowman::Act::idle;
        m->timer = 100;
        cast().men.push_back(m);
        return m;
    }

    // Steps one resident by itself, as the cast's driver would.
    void stepMan(Snowman& m, float dt = 1.f / 60) { cast().updateMan(m, dt); }
};
