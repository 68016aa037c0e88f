// A world on a staged desktop, stepped by an injected clock.
#pragma once

#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

class WorldTest : public ::testing::Test {
protected:
    Settings settings{std::make_unique<MemorySettingsStore>()};
    std::unique_ptr<World> world;
    double now = 1000.0;  // media time, seconds

    // A world in `scene`, seeded, on a fixed date, with no desk yet.
    void make(const std::string& scene = "snow", uint64_t seed = 7) {
        rng.s = seed;
        settings.sceneMode.set(scene);
        world = std::make_unique<World>(settings);
        world->today = [] { return std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::month{12}, std::chrono::day{1}}; };
        world->scripted = ScriptedPointer{{640, 400}, false, false};
    }

    // One screen (1280 x 800 unless given, a top bar 25 high) with these windows and Dock.
    void stage(std::vector<Win> windows, std::optional<Rect> dock = std::nullopt, Rect screen = {0, 0, 1280, 800}) {
        world->desk.stage({screen}, {screen.minY() + 25}, std::move(windows), dock);
        world->screensChanged();
    }

    void step(double dt = 1.0 / 60.0) {
        now += dt;
        world->advance(now);
    }
    void steps(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) step(dt);
    }

    Surface& ledge(uint32_t id) {
        auto it = world->winSurf.find(id);
        if (it == world->winSurf.end()) throw std::runtime_error("no ledge for window " + std::to_string(id));
        return *it->second;
    }
    static void fill(Surface& s, float h) { std::fill(s.h.begin(), s.h.end(), h); }
    static float sum(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.f); }
};
