// The fireworks on a staged 1280 x 800 screen, seeded: shell recipes, the show
// programme and the hand-held gestures, driven through the real world.
#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

class FireworksTest : public ::testing::Test {
protected:
    Settings settings{std::make_unique<MemorySettingsStore>()};
    std::unique_ptr<World> world;
    void SetUp() override {
        rng.s = 7;
        settings.sceneMode.set("fireworks");
        world = std::make_unique<World>(settings);
        world->desk.stage({Rect{0, 0, 1280, 800}}, {25}, {}, std::nullopt);
        world->screensChanged();
    }
    Fireworks& fw() { return world->fireworks(); }
    // Runs due events as the update does, without the rest of the step.
    void runEventsUntil(double t) {
        while (fw().clock < t) {
            fw().clock += 1.0 / 60;
            fw().runDueEvents();
        }
    }
};

TEST_F(FireworksTest, EveryShellKindWritesItsStarsLightAndSmoke) {
    // Size 1: counts from the recipes (constant terms included), puffs trunc(3 s + 3).
    struct Case {
        Shell shell;
        size_t minStars, maxStars;
    };
    const Case cases[] = {
        {Shell::botan, 200, 200},  {Shell::kiku, 200, 200},      {Shell::yanagi, 120, 120},
        {Shell::kamuro, 160, 160}, {Shell::henka, 180 + 80, 260}, {Shell::ring, 94, 94 + 66},
        {Shell::palm, 46, 48},     {Shell::crossette, 22, 22},   {Shell::senrin, 30, 30},
        {Shell::strobe, 140, 140},
    };
    for (const Case& c : cases) {
        fw().reset();
        fw().burst(c.shell, {640, 300}, 1, 1, 5);
        SCOPED_TRACE(static_cast<int>(c.shell));
        EXPECT_GE(fw().stars.size(), c.minStars);
        EXPECT_LE(fw().stars.size(), c.maxStars);
        ASSERT_EQ(fw().lights.size(), 1u);
        EXPECT_FLOAT_EQ(fw().lights[0].peak, 1.2f);
        EXPECT_FLOAT_EQ(fw().lights[0].radius, 2.2f * 0.2f * 800);
        EXPECT_EQ(fw().smoke.size(), 6u);
        EXPECT_EQ(fw().lastBurst.p, (float2{640, 300}));
        for (const StarGPU& s : fw().stars) {
            const int flags = static_cast<int>(s.e.w);
            EXPECT_LT(s.e.w - static_cast<float>(flags), 0.99f);
            EXPECT_GT(s.b.z, 0);  // the shader divides by the drag
        }
    }
}

TEST_F(FireworksTest, SecondaryExplosionsArriveAsEvents) {
    fw().burst(Shell::crossette, {640, 300}, 1, 2, 6);
    EXPECT_EQ(fw().events.size(), 22u);
    runEventsUntil(1.2);
    EXPECT_EQ(fw().stars.size(), 22u + 22u * 4u);

    fw().reset();
    fw().burst(Shell::senrin, {640, 300}, 1, 2, 6);
    EXPECT_EQ(fw().events.size(), 14u);  // trunc(9 + 5) flowerlets
    runEventsUntil(0.8);
    EXPECT_EQ(fw().stars.size(), 30u + 14u * 26u);
    EXPECT_EQ(fw().lights.size(), 15u);
}

TEST_F(FireworksTest, HenkaCoreTakesThePaletteFourOnFromTheSecondColour) {
    fw().burst(Shell::henka, {640, 300}, 1, 1, 5);
    const StarGPU& core = fw().stars.back();
    EXPECT_EQ(core.c.x, Fireworks::palette[0].x);
    EXPECT_EQ(core.c.y, Fireworks::palette[0].y);
}

TEST_F(FireworksTest, TheShakuBallWritesSevenHundredSeventyStarsAndCheers) {
    auto kid = std::make_shared<Snowman>();
    kid->species = Species::yukata;
    kid->act = Snowman::Act::idle;
    world->cast().men.push_back(kid);
    fw().shakuBurst({640, 300}, 0, 4);
    EXPECT_EQ(fw().stars.size(), 770u);
    EXPECT_EQ(fw().smoke.size(), 12u);
    EXPECT_GE(kid->cheerAt, world->cast().clock + 0.15);
    EXPECT_LT(kid->cheerAt, world->cast().clock + 0.55);
}

TEST_F(FireworksTest, OnlyBigBurstsAndSenrinCheer) {
    auto kid = std::make_shared<Snowman>();
    kid->species = Species::yukata;
    world->cast().men.push_back(kid);
    fw().burst(Shell::kiku, {640, 300}, 1.12f, 0, 1);
    EXPECT_LT(kid->cheerAt, 0);
    fw().burst(Shell::senrin, {640, 300}, 0.5f, 0, 1);
    EXPECT_GE(kid->cheerAt, 0);
    kid->cheerAt = -1;
    kid->act = Snowman::Act::senko;  // holding a sparkler: no cheer
    fw().burst(Shell::kiku, {640, 300}, 1.3f, 0, 1);
    EXPECT_LT(kid->cheerAt, 0);
}

TEST_F(FireworksTest, ClimbDurationIsClampedAndColoursDiffer) {
    for (int i = 0; i < 200; ++i) fw().launch(Shell::kiku, {640, -2000}, 1, std::nullopt);
    for (const auto& r : fw().rising) {
        EXPECT_NEAR(r.dur, 2.4 * 1.1, 1e-5);
        EXPECT_NE(r.col, r.col2);
    }
    fw().rising.clear();
    fw().launch(Shell::kiku, {640, 829}, 1, std::nullopt);
    EXPECT_NEAR(fw().rising[0].dur, 0.7 * 1.1, 1e-5);
}

TEST_F(FireworksTest, NoScreenNoLaunch) {
    world->desk.stage({}, {}, {}, std::nullopt);
    world->screensChanged();
    const uint64_t before = rng.s;
    fw().launch(Shell::kiku, {1, 1}, 1, std::nullopt);
    fw().launchRandom(1, false, std::nullopt);
    EXPECT_TRUE(fw().rising.empty());
    EXPECT_EQ(rng.s, before);
}

TEST_F(FireworksTest, ProgrammeHasItsBlocksInOrder) {
    const std::vector<Fireworks::Step> p = fw().act();
    // singles 3-4, pairs 8-12 steps, starmine 9-14 + fans, pause, climax, finale 2, intermission.
    ASSERT_GE(p.size(), 3u + 8u + 11u + 5u);
    EXPECT_DOUBLE_EQ(p[p.size() - 3].wait, 2.2);  // the finale's pause
    EXPECT_DOUBLE_EQ(p[p.size() - 2].wait, 1.0);  // the shaku step
    EXPECT_GE(p.back().wait, 18);
    EXPECT_LT(p.back().wait, 28);
    EXPECT_FALSE(p.back().act);
}

TEST_F(FireworksTest, ShowPausesWhileTheHandIsUsedAndResumesWithTheDueStep) {
    fw().active = true;
    world->fade = 1;
    fw().dusk = 1;
    fw().clock = 10;
    fw().nextShow = 10;
    fw().program = fw().act();
    const size_t before = fw().program.size();
    fw().handAt = 8;  // used 2 s ago
    fw().runShow();
    EXPECT_EQ(fw().program.size(), before);  // untouched
    EXPECT_EQ(fw().rising.size(), 1u);       // one small shell instead
    fw().clock = 14.5;
    fw().nextShow = 0;
    fw().runShow();
    EXPECT_EQ(fw().program.size(), before - 1);
}

TEST_F(FireworksTest, ForcedShakuGoesStraightToTheFinale) {
    fw().forced = "shaku";
    fw().clock = 2.1;
    fw().runShow();
    EXPECT_FALSE(fw().forced);
    ASSERT_EQ(fw().program.size(), 1u);  // the pause was taken
    fw().clock = 4.4;
    fw().runShow();
    ASSERT_EQ(fw().rising.size(), 1u);
    EXPECT_TRUE(fw().rising[0].shaku);
    EXPECT_DOUBLE_EQ(fw().hushUntil, 4.4 + 7);
}

TEST_F(FireworksTest, AReturnToTheSceneStartsTheShowAfreshWithItsFinale) {
    double now = 1000;
    auto advanceUntil = [&](auto done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) world->advance(now += 1.0 / 60);
        return done();
    };
    ASSERT_TRUE(advanceUntil([&] { return world->scene == SceneID::fireworks && world->fade == 1; }, 10));
    // Long into the show, the hand has just been used and a shell has just burst.
    fw().clock = 5000;
    fw().handAt = 5000;
    fw().lastBurst = {{640, 300}, 5000};
    settings.sceneMode.set("snow");
    ASSERT_TRUE(advanceUntil([&] { return world->scene == SceneID::snow; }, 10));
    settings.sceneMode.set("fireworks");
    ASSERT_TRUE(advanceUntil([&] { return world->scene == SceneID::fireworks; }, 10));
    EXPECT_LT(fw().clock, 0.1) << "the clock starts again";

    // The whole programme up to the shaku step: at most 14.4 s of singles, 20.1 s
    // of pairs, 5 s of curtain, 5.1 s of starmine, 3.2 + 5.5 + 2.2 s of pause,
    // climax and finale, after the dusk and the first second.
    auto shaku = [&] {
        return std::any_of(fw().rising.begin(), fw().rising.end(), [](const Fireworks::Rising& r) { return r.shaku; });
    };
    EXPECT_TRUE(advanceUntil(shaku, 60)) << "no finale; the show still waits for the hand";
}

// A scripted pointer in the fireworks scene: Alt held alone, presses of given lengths.
class HandTest : public FireworksTest {
protected:
    double now = 1000;
    void step(bool alt, bool down, float2 at = {640, 400}) {
        world->scripted = ScriptedPointer{at, alt, down};
        now += 1.0 / 60;
        world->advance(now);
    }
    void settle() {
        for (int i = 0; i < 200; ++i) step(false, false);
    }
    // Holds Alt, presses for `seconds`, releases; answers the new climbing shells.
    std::vector<Fireworks::Rising> press(double seconds) {
        for (int i = 0; i < 20; ++i) step(true, false);
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) step(true, true);
        step(true, false);
        // The shell the release sent up is the one launched at this very clock.
        std::vector<Fireworks::Rising> sent;
        for (const auto& r : fw().rising)
            if (r.t0 == fw().clock - world->lastDt || r.t0 == fw().clock) sent.push_back(r);
        return sent;
    }
};

TEST_F(HandTest, AltShowsTheSparklerAndItsLight) {
    settle();
    EXPECT_FALSE(fw().senko);
    for (int i = 0; i < 150; ++i) step(true, false);
    ASSERT_TRUE(fw().senko);
    EXPECT_TRUE(fw().senko->held);
    EXPECT_TRUE(fw().handLight);
    world->buildFrame();
    EXPECT_GE(world->frame.gGlass.size(), 4u);  // the string and three glows
    bool sparks = false;
    for (const StarGPU& s : fw().stars) sparks |= static_cast<int>(s.e.w) == 50;
    EXPECT_TRUE(sparks);
}

TEST_F(HandTest, ShortAndLongPressesLaunchTheirKindsAndAFullChargeTheShaku) {
    settle();
    const auto quick = press(0.1);
    ASSERT_EQ(quick.size(), 1u);
    const Shell small[] = {Shell::botan, Shell::kiku, Shell::ring, Shell::crossette, Shell::strobe, Shell::palm};
    EXPECT_NE(std::find(std::begin(small), std::end(small), quick[0].shell), std::end(small));
    EXPECT_GE(quick[0].size, 0.62f);
    EXPECT_LT(quick[0].size, 0.72f);

    const auto longer = press(1.5);
    ASSERT_EQ(longer.size(), 1u);
    const Shell large[] = {Shell::kiku, Shell::henka, Shell::kamuro, Shell::yanagi, Shell::senrin};
    EXPECT_NE(std::find(std::begin(large), std::end(large), longer[0].shell), std::end(large));

    const auto full = press(2.2);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_TRUE(full[0].shaku);
    EXPECT_TRUE(fw().program.empty());
}

// How many draws took the generator from `from` to `to` (at most `limit`).
int drawsBetween(RNG from, uint64_t to, int limit = 100000) {
    for (int n = 0; n <= limit; ++n) {
        if (from.s == to) return n;
        from.next();
    }
    return -1;
}

TEST_F(FireworksTest, BurstsTakeTheirDrawsInTheRecipesCount) {
    // Rotation 4, then per star the direction jitter, f, life and seed; 7 per smoke puff.
    struct Case {
        Shell shell;
        int draws;
    };
    const Case cases[] = {
        {Shell::botan, 4 + 200 * 4 + 6 * 7},
        {Shell::strobe, 4 + 140 * 4 + 6 * 7},
        {Shell::palm, 2 + 4 + 40 * 4 + 6 * 7},  // arm count, base angle, a core; per arm below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shell));
        rng.s = 99;
        fw().reset();
        const RNG before = rng;
        fw().burst(c.shell, {640, 300}, 1, 1, 5);
        int arms = 0;  // life and seed each
        for (const StarGPU& st : fw().stars) arms += static_cast<int>(st.e.w) == StarFlag::wide;
        EXPECT_EQ(drawsBetween(before, rng.s), c.draws + 2 * arms);
    }
    rng.s = 99;
    const RNG before = rng;
    fw().shakuBurst({640, 300}, 0, 4);
    EXPECT_EQ(drawsBetween(before, rng.s), 3 * 4 + 770 * 4 + 12 * 7);
}

TEST_F(FireworksTest, ASeededShowReplaysExactly) {
    auto run = [&] {
        SetUp();
        fw().forced = "shaku";
        double now = 1000;
        for (int i = 0; i < 60 * 20; ++i) {
            now += 1.0 / 60;
            world->advance(now);
        }
        return std::pair{fw().stars, rng.s};
    };
    const auto a = run();
    const auto b = run();
    ASSERT_GT(a.first.size(), 100u);
    ASSERT_EQ(a.first.size(), b.first.size());
    EXPECT_EQ(std::memcmp(a.first.data(), b.first.data(), a.first.size() * sizeof(StarGPU)), 0);
    EXPECT_EQ(a.second, b.second);
}

TEST(SparkFork, OneSparkBecomesAtMostSeventeenStars) {
    Settings settings{std::make_unique<MemorySettingsStore>()};
    World world(settings);
    world.desk.stage({Rect{0, 0, 1280, 800}}, {25}, {}, std::nullopt);
    world.screensChanged();
    Fireworks& fw = world.fireworks();
    for (uint64_t seed : {3u, 7u, 11u, 19u}) {
        rng.s = seed;
        fw.reset();
        fw.spark({100, 100}, 0, 0, std::nullopt, std::nullopt, 1);
        for (int i = 0; i < 60; ++i) {
            fw.clock += 1.0 / 60;
            fw.runDueEvents();
        }
        EXPECT_GE(fw.stars.size(), 1u + 2u + 4u);
        EXPECT_LE(fw.stars.size(), 17u);
    }
}

} // namespace

// Dusk falls over the screens in a few seconds and then holds: once the veil no longer
// changes visibly it does not change at all, or every frame would redraw the whole
// screen for invisible steps (half a minute of them on the way to exactly 1).
TEST_F(FireworksTest, TheDuskVeilHoldsStillOnceItHasFallen) {
    double now = 1000;
    for (int i = 0; i < 60 * 12; ++i) world->advance(now += 1.0 / 60);
    auto veil = [&] {
        for (const SpriteGPU& s : world->frame.gSky)
            if (s.b.x == rawValue(SK::skyRect)) return s.a.w;
        return -1.f;
    };
    const float settled = veil();
    ASSERT_GT(settled, 0.8f) << "the dusk has fallen";
    for (int i = 0; i < 60; ++i) {
        world->advance(now += 1.0 / 60);
        ASSERT_EQ(veil(), settled) << "the veil still changes " << i + 1 << " steps later";
    }
}

// A puff's look is held while it drifts by less than it shows (half a point of
// place or size, half a level of opacity or light) and taken anew once it would;
// a held look draws its curl from its own clock, so it needs no redraw.
TEST_F(FireworksTest, ASmokePuffIsHeldUntilItsDriftWouldShow) {
    double now = 1000;
    for (int i = 0; i < 60 * 8; ++i) world->advance(now += 1.0 / 60);
    ASSERT_FALSE(fw().smoke.empty()) << "the show has burst";
    bool held = false, retaken = false;
    std::vector<SpriteGPU> before;
    for (int i = 0; i < 60 * 3; ++i) {
        world->advance(now += 1.0 / 60);
        std::vector<SpriteGPU> shown;
        for (const Fireworks::Smoke& s : fw().smoke) {
            if (s.front) continue;
            ASSERT_TRUE(s.shown);
            const SpriteGPU exact = fw().smokeLook(s, world->fade);
            EXPECT_FALSE(Fireworks::smokeMoved(*s.shown, exact)) << "a held look lags by more than it may";
            EXPECT_GT(s.shown->b.y, 0) << "the curl's clock is in the record";
            shown.push_back(*s.shown);
        }
        for (size_t k = 0; k < std::min(before.size(), shown.size()); ++k) {
            if (before[k].b.z != shown[k].b.z) continue;  // another puff (the list dropped one)
            const bool same = std::memcmp(&before[k], &shown[k], sizeof(SpriteGPU)) == 0;
            held = held || same;
            retaken = retaken || !same;
        }
        before = shown;
    }
    EXPECT_TRUE(held) << "a slow puff is held between looks";
    EXPECT_TRUE(retaken) << "and taken anew as it drifts";

    // The measure itself: opacity and light by a third of a level; place and size by
    // a shift that shrinks with the puff's strength (0.2 x 60 / (255 x 0.08) = 0.59).
    const SpriteGPU a{{100, 100, 60, 0.08f}, {rawValue(SK::smoke), 5, 3, 1}, {0.2f, 0.2f, 0.25f, 1}};
    struct Case {
        int lane;  // 0..3 a, 5 b.y (the curl's clock), 8..10 c
        float by;
        bool moved;
    };
    const float light = 0.33f / 255 / 0.08f;
    const Case cases[] = {{0, 0.55f, false},        {0, 0.62f, true},         {1, -0.62f, true},
                          {2, 0.62f, true},         {3, 0.3f / 255, false},   {3, 0.36f / 255, true},
                          {8, light * 0.9f, false}, {10, light * 1.1f, true}, {5, 1.f, false}};
    for (const Case& c : cases) {
        SpriteGPU b = a;
        reinterpret_cast<float*>(&b)[c.lane] += c.by;
        EXPECT_EQ(Fireworks::smokeMoved(a, b), c.moved) << "lane " << c.lane << " by " << c.by;
    }
    // A brighter puff moves on sooner.
    SpriteGPU lit = a, litMoved = a;
    lit.c = litMoved.c = {2, 1.4f, 1, 1};
    litMoved.a.x += 0.35f;
    EXPECT_TRUE(Fireworks::smokeMoved(lit, litMoved));
    SpriteGPU nan = a;
    nan.a.x = NAN;
    EXPECT_TRUE(Fireworks::smokeMoved(a, nan));
}
