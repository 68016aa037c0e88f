// The gust of autumn and cherry blossom, driven step by step on a staged desktop: its
// timing and wind curve, where the flurry comes from, and what it lifts off the piles.
#include "../world/WorldFixture.h"

#include "scenes/Gust.h"
#include "world/Surface.h"

#include <cmath>

namespace {

// Tests one gust object by calling its update and flurry directly, so the world itself is not
// stepped once set-up is done. The update tests follow the clock from calm through a whole gust,
// or cut it short by leaving the scene. The flurry tests first force a gust of known direction,
// then set the debt of owed particles by hand to separate blown-in particles from those lifted off
// a pile. Results are read from the world's shared wind value and flake list and from the pile
// heights.
class GustTest : public WorldTest {
protected:
    void SetUp() override {
        make("snow");
        stage({Win{1, {200, 300, 400, 300}}}, Rect{340, 728, 600, 66});
        steps(3);
        // Flakes left by the set-up steps would spoil the tests that count particles.
        world->flakes.clear();
    }
    Gust leaves() { return Gust(*world, 5, {13, 19}, {26, 36}, 120); }
    // Starts a gust of the wanted direction: draws seeds until the start gives it.
    void startGust(Gust& g, bool toTheRight) {
        // Each try puts the gust back to calm with its clock just past the due time, so an update
        // of zero length starts it without advancing it. The sign of the amplitude is the
        // direction.
        for (uint64_t seed = 1;; ++seed) {
            rng.s = seed;
            g.t = -1;
            g.clock = g.next + 0.01;
            g.update(0, true);
            if ((g.amp > 0) == toTheRight) return;
        }
    }
};

TEST_F(GustTest, SwellsAlongHalfASineAndEndsAfterFiveSeconds) {
    Gust g = leaves();
    // 715 steps are 11.92 s, and the ten after them reach 12.08 s.
    const float dt = 1.0f / 60;
    // Calm until the clock passes 12 s.
    for (int i = 0; i < 715; ++i) g.update(dt, true);
    EXPECT_LT(g.t, 0.0f) << "a gust before 12 s";
    for (int i = 0; i < 10; ++i) g.update(dt, true);
    ASSERT_GE(g.t, 0.0f) << "no gust started after 12.1 s";
    // Clock minus gust time is the moment the gust began; the wait for the next one is measured
    // from there too.
    EXPECT_NEAR(g.clock - g.t, 12.0, 0.05);
    const float amp = g.amp;
    EXPECT_GE(std::fabs(amp), 150.0f);
    EXPECT_LT(std::fabs(amp), 230.0f);
    EXPECT_GE(g.next - (g.clock - g.t), 24.0);
    EXPECT_LT(g.next - (g.clock - g.t), 42.0);

    float peak = 0;
    size_t addedLate = 0;
    while (g.t >= 0) {
        const size_t before = world->flakes.size();
        g.update(dt, true);
        if (g.t > 3.76f) addedLate += world->flakes.size() - before;
        // Keeps the sign, so the comparison with the amplitude also checks the direction.
        if (std::fabs(world->gust) > std::fabs(peak)) peak = world->gust;
    }
    EXPECT_NEAR(peak, amp, 0.01f * std::fabs(amp)) << "the wind peaks at the gust's amplitude, 2.5 s in";
    EXPECT_EQ(world->gust, 0.0f);
    EXPECT_EQ(addedLate, 0u) << "particles blow in only during the first 3.75 s";
    EXPECT_GT(world->flakes.size(), 100u);
}

TEST_F(GustTest, FlurryComesFromTheUpwindEdgeAndCarriesTheFraction) {
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "to the right" : "to the left");
        world->flakes.clear();
        Gust g = leaves();
        startGust(g, right);
        g.debt = 0;
        g.flurry(1.0f / 60, 1);  // 120 per second: 2 owed
        size_t fromEdge = 0;
        for (const Flake& f : world->flakes) {
            // Only particles exactly 20 points beyond the upwind edge count, as the flurry may
            // also lift some off piles.
            if (f.p.x == (right ? world->minX - 20 : world->maxX + 20)) {
                ++fromEdge;
                EXPECT_EQ(f.v.x > 0, right);
            }
        }
        EXPECT_EQ(fromEdge, 2u);
        g.debt = 0;
        world->flakes.clear();
        g.flurry(0.25f / 120, 1);  // a quarter each step
        g.flurry(0.25f / 120, 1);
        g.flurry(0.25f / 120, 1);
        EXPECT_EQ(world->flakes.size() - 0, 0u);
        g.flurry(0.25f / 120, 1);
        EXPECT_EQ(world->flakes.size(), 1u) << "the fractions add up to one particle";
    }
}

TEST_F(GustTest, LiftsExactlyPointEightAndTwoMidLayerParticlesFromAVisibleColumn) {
    Surface& s = ledge(1);
    Gust g = leaves();
    startGust(g, true);
    struct Case {
        float height;
        bool visible;
        bool lifted;
    };
    // A height of exactly 0.6 lifts nothing, so the limit is exclusive; the hidden column stays
    // put however high it is.
    for (const Case c : {Case{2.0f, true, true}, Case{0.5f, true, false}, Case{0.6f, true, false}, Case{3.0f, false, false}}) {
        SCOPED_TRACE(c.height);
        fill(s, c.height);
        std::fill(s.vis.begin(), s.vis.end(), uint8_t(c.visible));
        for (auto& other : world->surfaces)
            if (other.get() != &s) other->alive = false;  // this ledge alone
        world->flakes.clear();
        const float before = sum(s.h);
        // The debt is far too negative for 40 steps of 2 owed particles to bring it back above
        // zero.
        g.debt = -1e9f;  // no blown-in particles
        for (int i = 0; i < 40; ++i) g.flurry(1.0f / 60, 1);  // p = 0.15 a step
        const float lost = before - sum(s.h);
        // A loss of 4.0 means five lifts; the next checks then demand a whole multiple of 0.8 and
        // ten particles.
        const size_t lifts = size_t(std::lround(lost / 0.8f));
        if (c.lifted) {
            ASSERT_GT(lifts, 0u);
            EXPECT_NEAR(lost, 0.8f * float(lifts), 1e-3f);
            EXPECT_EQ(world->flakes.size(), 2 * lifts);
            for (const Flake& f : world->flakes) {
                EXPECT_EQ(f.layer, 1);
                EXPECT_GE(f.size, 13.0f);
                EXPECT_LE(f.size, 19.0f);
            }
        } else {
            EXPECT_EQ(lost, 0.0f);
            EXPECT_TRUE(world->flakes.empty());
        }
        // The next case calls for the same world, so the other ledges come back.
        for (auto& other : world->surfaces) other->alive = true;
    }
}

TEST_F(GustTest, AFullWorldStillLosesThePileButGainsNoParticle) {
    Surface& s = ledge(1);
    fill(s, 2);
    for (auto& other : world->surfaces)
        if (other.get() != &s) other->alive = false;
    Gust g = leaves();
    startGust(g, false);
    // Filled only after the gust has started, so every flurry call meets a full list.
    world->flakes.assign(9000, Flake{});
    g.debt = -1e9f;
    const float before = sum(s.h);
    for (int i = 0; i < 40; ++i) g.flurry(1.0f / 60, 1);
    EXPECT_LT(sum(s.h), before);
    EXPECT_EQ(world->flakes.size(), 9000u);
}

TEST_F(GustTest, LeavingTheSceneDropsTheGustAndARearmWaitsTwelveSeconds) {
    Gust g = leaves();
    startGust(g, true);
    // One second into a five-second gust, the half sine is well above zero.
    for (int i = 0; i < 60; ++i) g.update(1.0f / 60, true);
    ASSERT_NE(world->gust, 0.0f);
    g.update(1.0f / 60, false);
    EXPECT_LT(g.t, 0.0f);
    EXPECT_EQ(world->gust, 0.0f);
    g.rearm();
    EXPECT_NEAR(g.next - g.clock, 12.0, 1e-9);
}

}  // namespace
