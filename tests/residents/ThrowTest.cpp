// Snowball fights: a throw at another resident hits it, it recoils and throws back;
// a throw at the glass bursts into a splat that slides; a knocked-off hat is fetched;
// the odds of answering fall with the length of the exchange.
#include "CastFixture.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

// Stages snowball fights on a level Dock and checks them from throw to aftermath. Some tests start
// a throw and step the world until its shot turns into a recoil or a splat, while others call the
// hit, hat or shot code directly to isolate one rule. What happens is read from the cast's lists
// of shots, splats and hats and from each resident's act, and the long exchange is followed
// through the debug log on stderr. The tests place residents only after the Dock has been staged,
// because they stand on its surface.
class Throws : public CastTest {
protected:
    void quietDock() {
        make("snow");
        quiet();
        stageDock(1100);
        step();
        // The fill comes last because the height array must already have its columns; filling an
        // empty one would change nothing.
        std::fill(dock().h.begin(), dock().h.end(), 5.f);
    }
    // The added newline anchors the end of the line, so "chain 1" does not match "chain 10"; the
    // start is not anchored.
    bool hasLine(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }
};

TEST_F(Throws, AThrowChainHitsAndIsAnsweredUntilItDiesOut) {
    quietDock();
    auto a = place(world->dockSurf, 400);
    auto b = place(world->dockSurf, 620);
    cast().debugLog = true;
    ::testing::internal::CaptureStderr();
    cast().startThrow(*a, Target::snowman(b), 0);
    EXPECT_EQ(b->act, Act::idle) << "the target stops";
    // The thrower at 400 is left of the target at 620, and left is side -1.
    EXPECT_EQ(b->side, -1.f) << "and faces the thrower";

    bool sawArc = false;
    ASSERT_TRUE(stepUntil([&] {
        // Sampled on each step, because the ball has left the list by the time the recoil ends the
        // wait.
        for (const Shot& s : cast().shots) sawArc |= s.kind == Shot::Kind::arc;
        return b->act == Act::recoil;
    }, 60 * 3));
    EXPECT_TRUE(sawArc);
    EXPECT_TRUE(cast().shots.empty()) << "the ball that hit is gone";
    EXPECT_FALSE(world->puffs.empty()) << "it burst";
    // The exchange goes on with a longer chain each time until one side lets it go.
    steps(60 * 40);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The expected lines call a 1 and b 2. Whether b answers is a matter of odds, so the chain 1
    // lines also depend on the run's random draws.
    EXPECT_TRUE(hasLine(log, "hit 2 by snowman(1) chain 0")) << log;
    EXPECT_TRUE(hasLine(log, "startThrow 2 -> snowman(1) chain 1")) << log;
    EXPECT_TRUE(hasLine(log, "hit 1 by snowman(2) chain 1")) << log;
    EXPECT_EQ(log.find("chain 7"), std::string::npos) << "chain 6 is never answered";
    EXPECT_TRUE(cast().shots.empty());
    EXPECT_NE(a->act, Act::recoil);
    EXPECT_NE(b->act, Act::recoil);
}

TEST_F(Throws, AThrowAtTheGlassEndsAtTheAimPointAsASlidingSplat) {
    quietDock();
    auto a = place(world->dockSurf, 500);
    // The glass target carries no point of its own; the cursor set here is where the splat must
    // appear.
    world->scripted->cursor = {700, 300};
    step();
    cast().startThrow(*a, Target::glass(), 0);
    ASSERT_TRUE(stepUntil([&] { return !cast().shots.empty(); }, 90));
    const Shot shot = cast().shots.front();
    EXPECT_EQ(shot.kind, Shot::Kind::toGlass);
    EXPECT_GE(shot.T, 0.42f);
    EXPECT_LE(shot.T, 0.8f);
    EXPECT_EQ(a->held, 0.f);
    ASSERT_TRUE(stepUntil([&] { return !cast().splats.empty(); }, 60));
    const Splat s = cast().splats.front();
    EXPECT_EQ(s.p, (float2{700, 300})) << "exactly the aim point";
    EXPECT_GE(s.r, 40.f);
    EXPECT_LT(s.r, 48.f);
    EXPECT_TRUE(cast().shots.empty());
    // At 60 steps a second the checks fall at 0.83, 3.83, 4.83 and 5.83 s after the splat: inside
    // the still time, twice during the slide, and past its end.
    steps(50);
    EXPECT_EQ(cast().splats.front().p.y, 300.f) << "still for 0.9 s";
    steps(180);
    const float y0 = cast().splats.front().p.y;
    steps(60);
    EXPECT_GT(cast().splats.front().p.y, y0);
    EXPECT_LE(cast().splats.front().p.y - y0, 9.01f) << "at most 9 points a second";
    steps(60);
    EXPECT_TRUE(cast().splats.empty()) << "gone after 5.5 s";
}

TEST_F(Throws, AKnockedOffHatFliesLandsAndIsFetchedByItsOwner) {
    quietDock();
    auto m = place(world->dockSurf, 500);
    m->hat = 2;
    m->timer = 0.5f;
    cast().knockHat(*m, 1);
    EXPECT_FALSE(m->hatOn);
    ASSERT_EQ(cast().hats.size(), 1u);
    EXPECT_EQ(cast().hats[0].type, 2);
    // The wait also ends if the list empties, so the size is checked again before the hat is read.
    ASSERT_TRUE(stepUntil([&] { return cast().hats.empty() || cast().hats[0].resting; }, 120));
    ASSERT_EQ(cast().hats.size(), 1u);
    EXPECT_GT(cast().hats[0].p.x, 500.f) << "knocked to the right";
    EXPECT_NEAR(cast().hats[0].p.y, dock().topAt(cast().hats[0].p.x) + 0.6f, 1e-3);
    bool fetching = false;
    ASSERT_TRUE(stepUntil([&] {
        fetching |= m->act == Act::fetchHat;
        return m->hatOn;
    }, 60 * 10));
    EXPECT_TRUE(fetching);
    EXPECT_TRUE(cast().hats.empty());
}

TEST_F(Throws, AnArcShotSparesItsThrowerOnlyForItsFirstThreeTenths) {
    quietDock();
    struct Case {
        float t;
        bool hits;
    };
    // One step adds 1/60 s, so 0.28 becomes 0.297 and stays under the limit whether the age is
    // tested before or after it advances.
    for (const Case c : {Case{0.f, false}, Case{0.28f, false}, Case{0.31f, true}}) {
        cast().men.clear();
        cast().shots.clear();
        auto m = place(world->dockSurf, 500);
        Shot s;
        s.kind = Shot::Kind::arc;
        s.p = m->bodyCenter();
        s.v = {0, -10};
        s.t = c.t;
        s.thrower = m;
        cast().shots.push_back(s);
        cast().updateShots(1.f / 60);
        EXPECT_EQ(m->act == Act::recoil, c.hits) << c.t;
        EXPECT_EQ(cast().shots.empty(), c.hits) << c.t;
    }
}

TEST_F(Throws, TheOddsOfAnsweringFallWithTheChain) {
    quietDock();
    auto a = place(world->dockSurf, 400);
    auto b = place(world->dockSurf, 600);
    const int trials = 4000;
    for (int chain = 0; chain <= 6; ++chain) {
        int grudges = 0;
        for (int i = 0; i < trials; ++i) {
            b->grudge.reset();
            b->hatOn = false;
            cast().hit(*b, b->bodyCenter(), 1, Target::snowman(a), chain);
            grudges += b->grudge.has_value();
            if (b->grudge) { EXPECT_EQ(b->chain, chain); }
        }
        // Gives 0.92 at chain 0, 0.74 at chain 1 and 0.02 at chain 5; chain 6 would be -0.16 and
        // is clamped to 0. With 4000 trials the tolerance is about three standard deviations at
        // worst.
        const double expected = std::max(0.0, 0.92 - 0.18 * chain);
        EXPECT_NEAR(static_cast<double>(grudges) / trials, expected, 0.025) << "chain " << chain;
        // The tolerance alone would let as many as 100 grudges pass here.
        if (chain == 6) { EXPECT_EQ(grudges, 0); }
    }
    // Without an attacker there is nobody to bear a grudge against.
    b->grudge.reset();
    cast().hit(*b, b->bodyCenter(), 1, std::nullopt, 0);
    EXPECT_FALSE(b->grudge);
    EXPECT_EQ(b->act, Act::recoil);
    EXPECT_EQ(b->side, -1.f) << "turned toward where the ball came from";
}

} // namespace
