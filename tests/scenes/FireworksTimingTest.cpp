// How long the fireworks' effects last and how fast they come, measured over
// simulated time from what the world hands the renderer: the hold-to-launch charge,
// the smoke a burst leaves, and a child's sparkler.
#include "core/Random.h"
#include "core/Settings.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class FireworksTiming : public ::testing::Test {
protected:
    Settings settings{std::make_unique<MemorySettingsStore>()};
    std::unique_ptr<World> world;
    double now = 1000;
    void SetUp() override {
        rng.s = 5;
        settings.sceneMode.set("fireworks");
        world = std::make_unique<World>(settings);
        world->desk.stage({Rect{0, 0, 1280, 800}}, {25}, {}, std::nullopt);
        world->screensChanged();
        fw().autoShow = false;  // nothing in the sky but what a test sends up
        for (int i = 0; i < 300; ++i) step(false, false);
    }
    Fireworks& fw() { return world->fireworks(); }
    void step(bool alt, bool down, float2 at = {640, 400}) {
        world->scripted = ScriptedPointer{at, alt, down};
        now += 1.0 / 60;
        world->advance(now);
    }
    // The sky's smoke as drawn this frame: puffs that show at all.
    int smokeShown() const {
        int n = 0;
        for (const SpriteGPU& s : world->frame.gSky)
            n += s.b.x == rawValue(SK::smoke) && s.a.w > 0.002f;
        return n;
    }
};

// A press held for h seconds charges slowly at first and fully at about two
// seconds: the shell it sends up grows with the hold, and only a press of more
// than two seconds sends the finale ball.
TEST_F(FireworksTiming, TheChargeFillsOverTwoSecondsOfHolding) {
    struct Case {
        double hold;
        float least, most;  // the shell's size
        bool shaku;
    };
    const Case cases[] = {
        {0.15, 0.62f, 0.72f, false},  // nothing gathered yet
        {0.60, 0.72f, 0.83f, false},
        {1.05, 0.99f, 1.10f, false},
        {1.50, 1.30f, 1.41f, false},
        {1.90, 1.51f, 1.62f, false},
        {2.10, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.hold) + " s");
        for (int i = 0; i < 240; ++i) step(false, false);  // the last shell gone, play mode off
        for (int i = 0; i < 20; ++i) step(true, false);
        const size_t before = fw().rising.size();
        for (int i = 0; i < static_cast<int>(std::lround(c.hold * 60)); ++i) step(true, true);
        ASSERT_EQ(fw().rising.size(), before) << "nothing goes up while the press is held";
        step(true, false);
        ASSERT_EQ(fw().rising.size(), before + 1);
        const Fireworks::Rising& sent = fw().rising.back();
        EXPECT_EQ(sent.shaku, c.shaku);
        if (!c.shaku) {
            EXPECT_GE(sent.size, c.least);
            EXPECT_LE(sent.size, c.most);
        }
        fw().program.clear();
        fw().rising.clear();
    }
}

// A burst's smoke drifts in the sky for many seconds, thinning out, and is gone
// well before half a minute.
TEST_F(FireworksTiming, BurstSmokeDriftsForAboutTenSeconds) {
    ASSERT_EQ(smokeShown(), 0);
    fw().burst(Shell::botan, {640, 300}, 1, 0, 1);
    const int puffs = static_cast<int>(fw().smoke.size());
    ASSERT_GT(puffs, 0);
    float alphaAt3 = 0, alphaAt8 = 0;
    auto alpha = [&] {
        float sum = 0;
        for (const SpriteGPU& s : world->frame.gSky)
            if (s.b.x == rawValue(SK::smoke)) sum += s.a.w;
        return sum;
    };
    int lastSeenAt = -1, firstMissing = -1;
    for (int i = 1; i <= 20 * 60; ++i) {
        step(false, false);
        if (i >= 60 && i <= 8 * 60 && smokeShown() != puffs && firstMissing < 0) firstMissing = i;
        if (i == 3 * 60) alphaAt3 = alpha();
        if (i == 8 * 60) alphaAt8 = alpha();
        if (smokeShown() > 0) lastSeenAt = i;
    }
    EXPECT_EQ(firstMissing, -1) << "a puff stopped showing " << firstMissing / 60.0 << " s after the burst";
    EXPECT_LT(alphaAt8, alphaAt3) << "the smoke thins as it drifts";
    EXPECT_GT(lastSeenAt, 9 * 60);
    EXPECT_LE(lastSeenAt, 16 * 60 + 1) << "the last puff goes by its longest life";
}

// A child's sparkler sheds sparks at the rate of its phase: none while it lights,
// a fizz, then the strong burn, the crackling branches, a last trickle, nothing.
TEST_F(FireworksTiming, AChildsSparklerShedsSparksAtItsRate) {
    struct Window {
        float from, to;
        int sparks;
    };
    // Sparks per stretch of the child's sparkler: rate times length.
    const Window windows[] = {
        {0.0f, 1.2f, 0}, {1.2f, 2.5f, 13}, {2.5f, 8.0f, 121}, {8.0f, 12.0f, 64}, {12.0f, 15.0f, 9}, {15.0f, 16.0f, 0},
    };
    const float2 hand{400, 600}, ball{404, 590};
    const float dt = 1.f / 60;
    std::vector<int> counted(std::size(windows), 0);
    for (int i = 1; i <= 16 * 60; ++i) {
        const float t = i * dt;
        fw().update(dt);
        const size_t before = fw().stars.size();
        fw().kidSenko(hand, ball, t, dt);
        for (size_t k = before; k < fw().stars.size(); ++k) {
            const StarGPU& s = fw().stars[k];
            // Only sparks that leave the ball, not the branches they fork into later.
            if (s.a.x != ball.x || s.a.y != ball.y) continue;
            for (size_t w = 0; w < std::size(windows); ++w)
                if (i > std::lround(windows[w].from * 60) && i <= std::lround(windows[w].to * 60)) ++counted[w];
        }
    }
    for (size_t w = 0; w < std::size(windows); ++w)
        EXPECT_NEAR(counted[w], windows[w].sparks, 1.5) << "from " << windows[w].from << " s to " << windows[w].to << " s";
}

}  // namespace
