// Cherry blossom: the held sprig's swing and the perch on it, the toss of petals that
// startles the birds nearby, and the petal gust lifting petals off the piles.
#include "../residents/CastFixture.h"

#include "scenes/Gust.h"
#include "scenes/Sakura.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class SakuraTest : public CastTest {
protected:
    void SetUp() override {
        make("sakura");
        quiet();
        stageDock(1000, {Win{1, {200, 300, 500, 300}}});
        steps(3);
        world->flakes.clear();
    }
    Sakura& sk() { return world->sakura(); }
    // One step of the sprig alone, the scene on.
    void hold(float2 pointer, float dt = 1.f / 60) {
        sk().active = true;
        sk().update(dt, pointer, true);
    }
};

TEST_F(SakuraTest, TheSprigStartsAtRestAndSwingsAgainstHorizontalMotionWithinItsLimits) {
    // Whatever the pointer did before the hold, a new sprig starts at 0.1 rad, at rest.
    for (int i = 0; i < 5; ++i) hold({100.f + 60 * i, 100});
    sk().update(1.f / 60, {400, 100}, false);
    hold({500, 400});
    ASSERT_TRUE(sk().sprig);
    EXPECT_FLOAT_EQ(sk().sprig->ang, 0.1f);
    EXPECT_FLOAT_EQ(sk().sprig->angV, 0);

    // Dragging right at 1000 points/s: -0.9 rad/s^2 at rest angle; vertical motion does nothing.
    const float dt = 0.01f;
    hold({510, 400}, dt);
    EXPECT_NEAR(sk().sprig->angV, -0.9f * dt, 1e-6f);
    EXPECT_NEAR(sk().sprig->ang, 0.1f - 0.9f * dt * dt, 1e-6f);
    sk().sprig->ang = 0.1f;
    sk().sprig->angV = 0;
    hold({510, 900}, dt);
    EXPECT_FLOAT_EQ(sk().sprig->angV, 0);

    // Violent swings stay within -0.6 .. 0.7, the angular speed left as the spring made it.
    for (float dir : {1.f, -1.f}) {
        sk().sprig->ang = 0.1f;
        sk().sprig->angV = 0;
        float x = sk().lastGrip->x;
        for (int i = 0; i < 30; ++i) {
            x += dir * 400;
            const float angV = sk().sprig->angV, ang = sk().sprig->ang;
            const float expected = angV + (-5 * angV - 30 * (ang - 0.1f) - 0.0009f * dir * 400 / dt) * dt;
            hold({x, 400}, dt);
            EXPECT_GE(sk().sprig->ang, -0.6f);
            EXPECT_LE(sk().sprig->ang, 0.7f);
            EXPECT_NEAR(sk().sprig->angV, expected, 1e-3f);
        }
        EXPECT_FLOAT_EQ(sk().sprig->ang, dir > 0 ? -0.6f : 0.7f);
    }

    // Letting go ends the sprig and forgets the grip; a stopped scene ends the sprig only.
    sk().update(dt, {0, 0}, false);
    EXPECT_FALSE(sk().sprig);
    EXPECT_FALSE(sk().lastGrip);
    EXPECT_FALSE(sk().perch());
    hold({300, 300});
    sk().active = false;
    sk().update(dt, {300, 300}, true);
    EXPECT_FALSE(sk().sprig);
    EXPECT_TRUE(sk().lastGrip);
}

TEST_F(SakuraTest, ThePerchTurnsWithTheSprig) {
    struct Case {
        float ang;
        float2 offset;
    };
    const Case cases[] = {
        {0, {22.5f, 5.75f}},
        {0.5f, {22.5f * std::cos(0.5f) + 5.75f * std::sin(0.5f), 5.75f * std::cos(0.5f) - 22.5f * std::sin(0.5f)}},
        {-0.6f, {22.5f * std::cos(0.6f) - 5.75f * std::sin(0.6f), 5.75f * std::cos(0.6f) + 22.5f * std::sin(0.6f)}},
    };
    for (const Case& c : cases) {
        sk().sprig = Sakura::Sprig{{400, 300}, c.ang, 0};
        const auto p = sk().perch();
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x - 400, c.offset.x, 1e-4f) << c.ang;
        EXPECT_NEAR(p->y - 300, c.offset.y, 1e-4f) << c.ang;
    }
    // At 0.5 rad the bird stands about 5.7 points above the grip, still about 22.5 to its right.
    sk().sprig = Sakura::Sprig{{400, 300}, 0.5f, 0};
    EXPECT_NEAR(sk().perch()->y - 300, -5.7f, 0.1f);
    EXPECT_NEAR(sk().perch()->x - 400, 22.5f, 0.5f);
}

TEST_F(SakuraTest, ATossFansPetalsUpwardAndStartlesBirdsEvenWhenNoPetalFits) {
    auto nearBird = place(world->dockSurf, 640, Species::mejiro);
    auto farBird = place(world->dockSurf, 1000, Species::mejiro);
    const float2 at{640, 600};
    sk().toss(at);
    ASSERT_EQ(world->flakes.size(), size_t(Sakura::kTossPetals));
    for (const Flake& f : world->flakes) {
        EXPECT_LE(f.v.y, -40.f) << "every petal starts rising";
        EXPECT_EQ(f.kind, 4);
        EXPECT_EQ(f.layer, 1);
        EXPECT_LE(std::fabs(f.p.x - at.x), 6.f);
        EXPECT_GE(f.size, 4.5f);
        EXPECT_LT(f.size, 7.5f);
    }
    EXPECT_EQ(nearBird->act, Act::fly);
    EXPECT_EQ(farBird->act, Act::idle);

    // A full sky takes no petal, and the birds still scatter.
    nearBird->act = Act::idle;
    world->flakes.resize(9000);
    sk().toss(at);
    EXPECT_EQ(world->flakes.size(), 9000u);
    EXPECT_EQ(nearBird->act, Act::fly);
}

TEST_F(SakuraTest, TheGustLiftsPetalsOffThePilesAndResetRearmsIt) {
    // Two runs of the scene from the same start, a full pile on the window: one with the
    // gust due now, one calm. Only the gust throws petals up off the pile.
    struct Run {
        int rising;    // sightings of petals rising just above the window's pile
        size_t blown;  // gust-sized petals moving fast sideways at the end
        float peakWind;
    };
    auto run = [&](bool gusty) {
        make("sakura", 11);
        stageDock(1000, {Win{1, {200, 300, 500, 300}}});
        steps(3);
        world->flakes.clear();
        Gust& g = sk().petalGust();
        EXPECT_EQ(g.kind, 4);
        EXPECT_FLOAT_EQ(g.rate, 260);
        g.next = gusty ? g.clock : 1e9;
        fill(ledge(1), 8);
        Run r{0, 0, 0};
        for (int i = 0; i < 60 * 4; ++i) {
            step();
            r.peakWind = std::max(r.peakWind, std::fabs(world->gust));
            const Surface& win = ledge(1);
            for (const Flake& f : world->flakes) {
                if (f.kind != 4 || f.p.x < win.x0 || f.p.x > win.x0 + float(win.n)) continue;
                const float top = win.topAt(f.p.x);
                r.rising += f.p.y > top - 14 && f.p.y < top + 1 && f.v.y < -25;
            }
        }
        for (const Flake& f : world->flakes) r.blown += f.kind == 4 && f.size >= 6 && std::fabs(f.v.x) > 60;
        return r;
    };
    const Run calm = run(false), gust = run(true);
    EXPECT_EQ(calm.peakWind, 0.f);
    EXPECT_GT(gust.rising, 10 * std::max(1, calm.rising)) << "petals lifted off the window's pile";
    EXPECT_GE(gust.peakWind, 150.f);
    EXPECT_GT(gust.blown, 300u);

    // A scene switch re-arms it: calm, the next gust 12 s away, no sprig.
    sk().sprig = Sakura::Sprig{{1, 1}, 0.1f, 0};
    world->enter(SceneID::sakura);
    EXPECT_LT(sk().petalGust().t, 0);
    EXPECT_EQ(world->gust, 0.f);
    EXPECT_NEAR(sk().petalGust().next - sk().petalGust().clock, 12.0, 1e-9);
    EXPECT_FALSE(sk().sprig);
}

} // namespace
