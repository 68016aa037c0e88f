// Falling material: targets, spawning, landing, deposits, clumps and puffs.
#include "WorldFixture.h"

#include "scenes/Rain.h"

namespace {

class Material : public WorldTest {
protected:
    // One 1920 x 1080 screen, no windows, no Dock.
    void bigScreen(const std::string& scene) {
        make(scene);
        world->desk.stage({{0, 0, 1920, 1080}}, {25}, {}, std::nullopt);
        // Staging alone does not tell the world: its grounds must be made anew for this screen
        // before anything is spawned or lands.
        world->screensChanged();
    }
    Flake flakeAt(uint8_t layer, uint8_t kind, float x, float y, float size) {
        Flake f;
        f.layer = layer;
        f.kind = kind;
        f.p = {x, y};
        f.v = {0, 60};
        // The same value as the downward speed, so the flake starts at its own pace, about one
        // point per step of 1/60 s.
        f.fall = 60;
        f.size = size;
        f.alpha = 1;
        return f;
    }
};

TEST_F(Material, TargetsAtTheDefaultAmountOnOneFullHdScreen) {
    bigScreen("snow");
    const World::Targets t = world->targets();
    // At amount 0.45 the formulas give 1500 * 0.45 + 260 = 935, 640 * 0.45 + 80 = 368 and 26 *
    // 0.45 + 3 = 14.7, cut down to 14.
    EXPECT_EQ(t.far, 935);
    EXPECT_EQ(t.mid, 368);
    EXPECT_EQ(t.near, 14);
}

TEST_F(Material, AShowerMultipliesTheRainsTargets) {
    bigScreen("rain");
    const World::Targets dry = world->targets();
    world->rain().shower = 1;
    const World::Targets wet = world->targets();
    EXPECT_EQ(dry.mid, 220);
    // 220 * 3.4 would be 748. The 750 shows that the shower multiplies the exact value and the
    // fraction is dropped afterwards.
    EXPECT_EQ(wet.mid, 750);
    EXPECT_NEAR(static_cast<double>(wet.far) / dry.far, 3.4, 0.02);
}

TEST_F(Material, AnEmptyWorldFillsAtOnceThenAtMostAFewPerStep) {
    bigScreen("snow");
    world->updateFlakes(1.f / 60);
    EXPECT_EQ(world->flakes.size(), 935u + 368u + 14u);
    float highest = 1e9f;
    // y grows downwards, so the highest flake has the smallest y.
    for (const Flake& f : world->flakes) highest = std::min(highest, f.p.y);
    EXPECT_LT(highest, 200.f) << "spread over the screen";

    settings.amount.set(0.9);  // far 1610, mid 656, near 26
    const size_t before = world->flakes.size();
    world->updateFlakes(0);  // dt 0: nothing moves, nothing leaves
    // Far may add 1610 / 90 = 17, mid 656 / 90 = 7 in whole numbers, and near 2, although near is
    // 12 short: 26 new flakes. Filling up at once is kept for an empty world.
    EXPECT_EQ(world->flakes.size(), before + 1610 / 90 + 656 / 90 + 2);
}

TEST_F(Material, PausingStopsNewFlakesAndTheAirClearsByItself) {
    bigScreen("snow");
    world->updateFlakes(1.f / 60);
    settings.snowing.set(false);
    const size_t before = world->flakes.size();
    world->updateFlakes(1.f / 60);
    EXPECT_LE(world->flakes.size(), before);
    // A minute of falling is time enough for the slowest flakes to leave, with no new ones taking
    // their place.
    for (int i = 0; i < 60 * 60; ++i) world->updateFlakes(1.f / 60);
    EXPECT_TRUE(world->flakes.empty());
}

TEST_F(Material, ALargeDesktopSharesTheFlakeLimitAmongAllThreeLayers) {
    struct Case {
        const char* what;
        std::vector<Rect> screens;
        double amount;
    } cases[] = {
        {"one 4K screen, full amount", {{0, 0, 3840, 2160}}, 1},
        {"two 4K screens, full amount", {{0, 0, 3840, 2160}, {3840, 0, 3840, 2160}}, 1},
        {"one 4K screen, default amount", {{0, 0, 3840, 2160}}, 0.45},
    };
    for (const Case& c : cases) {
        make("snow");
        settings.amount.set(c.amount);
        world->desk.stage(c.screens, std::vector<double>(c.screens.size(), 25), {}, std::nullopt);
        world->screensChanged();
        const World::Targets t = world->targets();
        EXPECT_LE(t.far + t.mid + t.near, 9000) << c.what;
        // The layers keep the proportions of their formulas.
        const float a = static_cast<float>(c.amount);
        // For the full amount this is 1760 / 720, about 2.44. The tolerance covers the fractions
        // lost when the targets are cut to whole numbers.
        EXPECT_NEAR(static_cast<float>(t.far) / static_cast<float>(t.mid), (1500 * a + 260) / (640 * a + 80), 0.01f)
            << c.what;
        EXPECT_NEAR(static_cast<float>(t.near) / static_cast<float>(t.mid), (26 * a + 3) / (640 * a + 80), 0.01f)
            << c.what;

        // The first fill and a while of falling keep every layer at its target.
        for (int i = 0; i < 120; ++i) world->updateFlakes(1.f / 60);
        int count[3] = {0, 0, 0};
        for (const Flake& f : world->flakes) ++count[f.layer];
        // Exact counts after two seconds: if the limit were met by turning away whatever spawns
        // last, one layer would fall short while the others were full.
        EXPECT_EQ(count[0], t.far) << c.what;
        EXPECT_EQ(count[1], t.mid) << c.what;
        EXPECT_EQ(count[2], t.near) << c.what;
    }
}

TEST_F(Material, TheListNeverPassesNineThousandAndTheDrawsAreStillMade) {
    bigScreen("snow");
    // The list nearly full of material the scene added, at rest mid-air.
    Flake loose;
    loose.layer = 1;
    loose.kind = 5;
    loose.p = {960, 300};
    // Leaves room for just five flakes before the limit of 9000.
    world->flakes.assign(8995, loose);
    const World::Targets t = world->targets();
    ASSERT_LT(t.mid, 8995) << "the mid layer is over its target: it spawns nothing";

    rng.s = 99;
    world->updateFlakes(0);  // dt 0: nothing moves, lands or leaves
    EXPECT_EQ(world->flakes.size(), 9000u);
    // The generator's state records how many numbers the step drew, including those for flakes
    // that found no room.
    const uint64_t after = rng.s;

    // Far spawns its step's share, near its two; only five of them fit.
    rng.s = 99;
    // Replays the step by hand: 935 / 90 = 10 far flakes and then two near ones. The list is full
    // now, so these twelve are drawn but not kept, and the order of the draws has to be the same.
    for (int i = 0; i < t.far / 90; ++i) world->newFlake(0, false);
    for (int i = 0; i < 2; ++i) world->newFlake(2, false);
    // If a full list skipped the draws, everything random after it would turn out differently from
    // a run with room to spare.
    EXPECT_EQ(rng.s, after) << "every flake's draws are made, kept or not";

    world->scatter({10, 10}, {0, 0}, 5, 10, std::nullopt, false);
    world->spawnClump({10, 10}, {0, 0}, 3);
    EXPECT_EQ(world->flakes.size(), 9000u);
}

TEST_F(Material, OnlyTheMidLayerDepositsAndOnlyMaterialTheSceneKeeps) {
    struct Case {
        const char* scene;
        uint8_t layer, kind;
        float size;
        // Size squared times a factor that depends on the kind: a flake of kind 0 and size 4
        // leaves 16 * 0.27 = 4.32. Kind 1 of size 10 counts as 4.2 wide. In autumn kind 0 leaves
        // nothing, while kind 5 counts in both scenes.
        float area;  // expected material on the ground
    } cases[] = {
        {"snow", 0, 0, 4, 0},
        {"snow", 2, 2, 14, 0},
        {"snow", 1, 0, 4, 16 * 0.27f},
        {"snow", 1, 1, 10, 4.2f * 4.2f * 0.27f},
        {"snow", 1, 5, 10, 100 * 0.08f},
        {"snow", 1, 4, 10, 100 * 0.12f},
        {"autumn", 1, 0, 4, 0},
        {"autumn", 1, 5, 10, 100 * 0.08f},
        {"snow", 1, 6, 8, 0},
    };
    for (const Case& c : cases) {
        make(c.scene);
        settings.snowing.set(false);  // no flakes of the world's own
        world->desk.stage({{0, 0, 1280, 800}}, {25}, {}, std::nullopt);
        world->screensChanged();
        world->syncSurfaces(0.1f);
        Surface& g = *world->grounds[0];
        // The sync above makes the ground with its prefilled pile; clearing it lets the sum show
        // the one flake's deposit.
        fill(g, 0);
        world->flakes.push_back(flakeAt(c.layer, c.kind, 640, 790, c.size));
        // From 790 the ground at 800 is about ten steps away. The bound of 120 merely stops the
        // loop should the flake never land.
        for (int i = 0; i < 120 && !world->flakes.empty(); ++i) world->updateFlakes(1.f / 60);
        EXPECT_NEAR(sum(g.h), c.area, 1e-3) << c.scene << " layer " << int(c.layer) << " kind " << int(c.kind);
    }
}

TEST_F(Material, TheWelcomeSnowfallDepositsSixteenTimesUntilFiftySeconds) {
    make("snow");
    settings.snowing.set(false);
    world->desk.stage({{0, 0, 1280, 800}}, {25}, {}, std::nullopt);
    world->screensChanged();
    world->syncSurfaces(0.1f);
    // Starts the welcome snowfall now, well inside its fifty seconds. It comes after the sync, so
    // the ground was made as usual and is cleared just below.
    world->firstSnowAt = world->time;
    Surface& g = *world->grounds[0];
    fill(g, 0);
    world->flakes.push_back(flakeAt(1, 0, 640, 795, 2));
    for (int i = 0; i < 60 && !world->flakes.empty(); ++i) world->updateFlakes(1.f / 60);
    // 2 squared times 0.27 is 1.08, and sixteen times that is 17.28.
    EXPECT_NEAR(sum(g.h), 16 * 4 * 0.27f, 1e-3);
}

TEST_F(Material, LandingFindsTheHighestVisibleLedge) {
    make("snow");
    stage({{1, {100, 300, 400, 300}}, {2, {150, 400, 400, 300}}});
    world->syncSurfaces(0.1f);
    // With bare ledges the top that landing reports is the ledge line itself, so 300 can be
    // expected exactly.
    for (auto& s : world->surfaces) fill(*s, 0);
    auto hit = world->landing(300, 200, 500, true);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->surface->id, 1u);
    EXPECT_EQ(hit->top, 300.f);

    // Window 2's top line runs under window 1 there: hidden, so only window 1 or nothing.
    auto under = world->landing(300, 350, 500, true);
    EXPECT_FALSE(under);
    // Window 1 ends at x 500, so at 520 the top of window 2 is open and the same search finds it.
    auto open = world->landing(520, 350, 500, true);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->surface->id, 2u);

    // At x 640 there is no window, just the ground at 800 between the two heights; the last
    // argument decides whether it counts.
    EXPECT_FALSE(world->landing(640, 700, 900, false)) << "grounds skipped";
    EXPECT_TRUE(world->landing(640, 700, 900, true));
}

TEST_F(Material, WhenTwoLedgesAreInReachTheHigherOneTakesTheMaterial) {
    make("snow");
    // Window 1 in front; window 2 behind it with its top 100 points higher and open to the sky.
    stage({{1, {100, 300, 400, 300}}, {2, {150, 200, 400, 300}}});
    world->syncSurfaces(0.1f);
    for (auto& s : world->surfaces) fill(*s, 0);
    struct Case {
        const char* what;
        float x, y0, y1;
        Surface::Kind kind;
        uint32_t id;
        float top;
    } cases[] = {
        {"the window behind, over the one in front", 300, 150, 350, Surface::Kind::window, 2, 200},
        {"the window in front, over the ground", 300, 250, 900, Surface::Kind::window, 1, 300},
        {"the window behind, over the ground", 520, 150, 900, Surface::Kind::window, 2, 200},
        {"both windows and the ground", 300, 150, 900, Surface::Kind::window, 2, 200},
    };
    for (const Case& c : cases) {
        const auto hit = world->landing(c.x, c.y0, c.y1, true);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->surface->kind, c.kind) << c.what;
        EXPECT_EQ(hit->surface->id, c.id) << c.what;
        EXPECT_EQ(hit->top, c.top) << c.what;
    }

    // A clump that passes both tops in one step settles on the higher.
    world->clumps.push_back({{300, 150}, {0, 4000}, 2, 0, 0, 0, 1});
    world->updateClumps(0.05f);
    EXPECT_TRUE(world->clumps.empty());
    EXPECT_GT(sum(ledge(2).h), 0.f);
    EXPECT_EQ(sum(ledge(1).h), 0.f);
}

TEST_F(Material, AFreeClumpFallsWithGravityAndEasesTowardTheWind) {
    make("snow");  // no ledges: nothing to land on
    world->wind = 100;
    world->clumps.push_back({{640, 100}, {0, 0}, 2, 0, 0, 0, 1});
    float vx = 0, y = 100;
    for (int i = 1; i <= 10; ++i) {
        world->updateClumps(0.05f);
        ASSERT_EQ(world->clumps.size(), 1u);
        const Clump& c = world->clumps[0];
        // The goal is 30 percent of the wind, 30 points/s, approached at half the difference per
        // second: the first step gives 30 * 0.5 * 0.05 = 0.75.
        vx = vx + (30 - vx) * 0.5f * 0.05f;
        // The new speed is used for the move in the same step: after step 1 the speed is 41 and y
        // is 100 + 41 * 0.05 = 102.05. Moving first would leave y at 100.
        y = y + 820 * 0.05f * static_cast<float>(i) * 0.05f;
        EXPECT_NEAR(c.v.y, 820 * 0.05f * static_cast<float>(i), 1e-3) << "step " << i;
        EXPECT_NEAR(c.v.x, vx, 1e-4) << "step " << i;
        EXPECT_NEAR(c.p.y, y, 1e-3) << "step " << i;
    }
}

TEST_F(Material, RainStopsOnTheUmbrellaOnlyWhenItCrossesTheDome) {
    make("rain");
    settings.snowing.set(false);
    stage({});
    world->rain().canopy = Rain::Canopy{640, 400, 40, 20};  // dome top at y 380
    Flake crossing = flakeAt(1, 7, 640, 375, 20);
    // 600 points/s is 10 per step, so this streak goes from 375 to 385 and crosses the dome's top
    // at 380.
    crossing.v = {0, 600};
    crossing.fall = 600;
    Flake below = crossing;
    // Starts 3 points under the top, already past it. It must fall on, or rain below the umbrella
    // would be wiped out as well.
    below.p.y = 383;
    world->flakes = {crossing};
    world->updateFlakes(1.f / 60);
    // The streak is gone; what is left are the droplets it splashed up (kind 8).
    for (const Flake& f : world->flakes) EXPECT_EQ(f.kind, 8) << "the streak went through the dome";
    world->flakes = {below};
    world->updateFlakes(1.f / 60);
    EXPECT_EQ(world->flakes.size(), 1u);
}

TEST_F(Material, FullClumpListsGivePuffsAndOnlySnowScenesBurst) {
    make("snow");
    // Already above the limit for clumps, so the next one becomes a puff with 1.5 times its
    // radius: 2 * 1.5 = 3.
    world->clumps.resize(1101);
    world->spawnClump({10, 10}, {10, 0}, 2);
    EXPECT_EQ(world->clumps.size(), 1101u);
    ASSERT_EQ(world->puffs.size(), 1u);
    EXPECT_FLOAT_EQ(world->puffs[0].r, 3);

    make("rain");
    world->burst({10, 10}, 5, 40, 3, 1);
    EXPECT_TRUE(world->puffs.empty());

    make("autumn");
    world->spawnClump({10, 10}, {0, 0}, 3);
    EXPECT_TRUE(world->clumps.empty());
    // The radius of 3 becomes three loose flakes, and kind 5 is one that the autumn scene lets
    // settle.
    ASSERT_EQ(world->flakes.size(), 3u) << "leaves instead of a clump";
    EXPECT_EQ(world->flakes[0].kind, 5);
}

TEST_F(Material, AClumpDoesNotLandOnTheLedgeItJustLeft) {
    make("snow");
    settings.snowing.set(false);
    stage({});
    world->syncSurfaces(0.1f);
    Surface& g = *world->grounds[0];
    fill(g, 0);
    world->spawnClump({640, 799}, {0, 0}, 2);
    world->updateClumps(0.02f);
    EXPECT_EQ(world->clumps.size(), 1u) << "0.02 s old: passes through";
    // Put back by hand, so that the second step starts from the same height and only the clump's
    // age differs.
    world->clumps[0].p.y = 799;
    world->updateClumps(0.03f);
    EXPECT_TRUE(world->clumps.empty());
    // The disc's area times 0.9: 3.14 * 2 * 2 * 0.9, about 11.3, spread over the columns but kept
    // in total.
    EXPECT_NEAR(sum(g.h), 3.1415925f * 4 * 0.9f, 1e-3);
}

TEST_F(Material, PuffsFadeAndGo) {
    make("snow");
    world->puffs.push_back({{10, 10}, {0, 0}, 2, 0.1f, 0.1f, 1});
    world->updatePuffs(0.05f);
    ASSERT_EQ(world->puffs.size(), 1u);
    // The radius grows by 3 points per second: 2 + 3 * 0.05.
    EXPECT_FLOAT_EQ(world->puffs[0].r, 2.15f);
    // 0.05 s of its life are left, so a step of 0.06 s outlasts it and the puff is removed.
    world->updatePuffs(0.06f);
    EXPECT_TRUE(world->puffs.empty());
}

} // namespace
