// The frogs: the row under the umbrella and its release, the tongue at a firefly
// above the head and its catch only at full reach, a croak instead of a wave, calls
// of two or three croaks, and the flick at a lingering pointer.
#include "CastFixture.h"

#include "scenes/Rain.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class Frogs : public CastTest {
protected:
    // A quiet rain world: nobody born, the director and overlay called by the test.
    void quietDesk() {
        make("rain");
        quiet();
        stageDock(1400);
        steps(60);
        cast().inviteCooldown = 1e9;
        world->rain().showerAt = 1e9;
    }
    std::shared_ptr<Snowman> frog(float x) {
        auto m = place(world->dockSurf, x, Species::frog);
        m->bodyR = m->headR = 7.8f;
        m->nextCroak = 1e9;
        return m;
    }
    void open(float x) { world->rain().canopy = Rain::Canopy{x, world->dockSurf->y - 60, 40, 15}; }
    static Rain::Firefly fly(float2 p) {
        Rain::Firefly f;
        f.p = p;
        f.life = 30;
        f.age = 5;
        return f;
    }
    void direct() { cast().directFrogs(1.f / 60); }
};

TEST_F(Frogs, ThreeFrogsUnderTheUmbrellaTakeTheirSlotsNearestLeftmost) {
    quietDesk();
    const float shaft = 700;
    auto far = frog(shaft + 200), nearest = frog(shaft - 10), middle = frog(shaft + 50);
    auto above = frog(shaft + 100), away = frog(shaft - 420);
    above->y = world->dockSurf->y - 80;  // its feet above the rim line
    open(shaft);
    direct();
    const float gap = 22 * 1.3f;
    EXPECT_EQ(nearest->walkTo, shaft - gap);
    EXPECT_EQ(middle->walkTo, shaft);
    EXPECT_EQ(far->walkTo, shaft + gap);
    for (auto* m : {nearest.get(), middle.get(), far.get()}) {
        EXPECT_EQ(m->act, Act::walk);
        EXPECT_TRUE(m->sheltering);
    }
    for (auto* m : {above.get(), away.get()}) {
        EXPECT_EQ(m->act, Act::idle);
        EXPECT_FALSE(m->sheltering);
    }

    // Within 8 points of its slot a frog stays sitting, yet shelters.
    for (auto* m : {nearest.get(), middle.get(), far.get()}) {
        m->act = Act::idle;
        m->sheltering = false;
    }
    nearest->x = shaft - gap + 4.6f;  // still the nearest to the shaft
    const float walkTo = nearest->walkTo = -1;
    direct();
    EXPECT_EQ(nearest->act, Act::idle);
    EXPECT_EQ(nearest->walkTo, walkTo);
    EXPECT_TRUE(nearest->sheltering);
    EXPECT_EQ(middle->act, Act::walk);

    // Closed: each is released with one to three seconds to wait.
    world->rain().canopy.reset();
    direct();
    for (auto* m : {nearest.get(), middle.get(), far.get()}) {
        EXPECT_FALSE(m->sheltering);
        EXPECT_GE(m->timer, 1);
        EXPECT_LT(m->timer, 3);
    }
}

TEST_F(Frogs, AFireflyJustAboveTheHeadIsEatenOneLevelWithItOnlyWatched) {
    quietDesk();
    auto m = frog(700);
    const float2 head = m->headCenter();
    struct Case {
        float2 at;
        bool eaten;
    };
    const Case cases[] = {
        {{head.x + 10, head.y - 30}, true},   // above, in reach
        {{head.x + 40, head.y + 2}, false},   // level with the head: followed, never snapped at
        {{head.x + 5, head.y - 110}, false},  // above, out of reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.y - head.y);
        world->rain().flies = {fly(c.at)};
        m->act = Act::idle;
        m->look = {0, 0};
        m->tongueT = -1;
        bool flicked = false;
        for (int i = 0; i < 240 && !world->rain().flies.empty(); ++i) {
            world->rain().flies[0].p = c.at;  // held still
            stepMan(*m);
            flicked = flicked || m->tongueT >= 0;
        }
        EXPECT_EQ(world->rain().flies.empty(), c.eaten);
        EXPECT_EQ(flicked, c.eaten);
        if (c.eaten) {
            EXPECT_GE(m->squint, 0.9f);
        }
        // The eyes follow it in every case.
        EXPECT_GT(m->look.x, 0.05f);
    }
}

TEST_F(Frogs, TheTongueCatchesOnlyAtFullReach) {
    quietDesk();
    auto m = frog(700);
    // Level with the head, so the frog does not flick at it again by itself.
    const float2 target{m->headCenter().x + 30, m->headCenter().y + 4};
    // A firefly that moves 20 points away before full reach survives; one that stays is eaten.
    for (const float moved : {20.f, 0.f}) {
        SCOPED_TRACE(moved);
        world->rain().flies = {fly(target)};
        m->tongueT = 0;
        m->tongueTgt = target;
        float peak = 0;
        for (int i = 0; i < 3; ++i) stepMan(*m);  // 0.05 s: not yet at full reach
        ASSERT_EQ(world->rain().flies.size(), 1u);
        world->rain().flies[0].p.x += moved;
        for (int i = 0; i < 20; ++i) {
            if (!world->rain().flies.empty() && moved > 0) world->rain().flies[0].p = {target.x + moved, target.y};
            stepMan(*m);
            peak = std::max(peak, m->tongue);
        }
        EXPECT_EQ(peak, 1);
        EXPECT_EQ(m->tongueT, -1);
        EXPECT_EQ(m->tongue, 0);
        EXPECT_EQ(world->rain().flies.empty(), moved == 0);
    }
}

TEST_F(Frogs, AFrogCroaksInsteadOfWavingAndCallsInTwosOrThrees) {
    quietDesk();
    auto m = frog(700);
    m->act = Act::wave;
    stepMan(*m);
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_EQ(m->croakN, 1);
    // One croak of 0.42 s: the sac swells full, then empties.
    float peak = 0;
    for (int i = 0; i < 26; ++i) {
        stepMan(*m);
        peak = std::max(peak, m->croak);
    }
    EXPECT_EQ(peak, 1);
    EXPECT_EQ(m->croakN, 0);
    EXPECT_LT(m->croak, 0.12f);

    // A call when due: two or three croaks, the next no sooner than 9 s later.
    for (int trial = 0; trial < 8; ++trial) {
        m->act = Act::idle;
        m->croakN = 0;
        m->nextCroak = cast().clock - 1;
        stepMan(*m);
        EXPECT_GE(m->croakN, 2);
        EXPECT_LE(m->croakN, 3);
        EXPECT_GE(m->nextCroak, cast().clock + 9);
        EXPECT_LE(m->nextCroak, cast().clock + 20);
    }
}

TEST_F(Frogs, APointerLingeringStillAboveAFrogGetsTheTongueOnceInFourSeconds) {
    quietDesk();
    auto m = frog(700);
    cast().inviteCooldown = 0;
    const float2 head = m->headCenter();
    world->scripted = ScriptedPointer{{head.x + 20, head.y - 30}, false, false};
    step();
    m->act = Act::idle;
    int flicks = 0;
    for (int i = 0; i < 60 * 6; ++i) {
        const bool before = m->tongueT >= 0;
        m->act = Act::idle;
        m->timer = 100;
        world->cursor = {head.x + 20, head.y - 30};
        world->cursorV = {0, 0};
        cast().directFrogs(1.f / 60);
        stepMan(*m);
        if (!before && m->tongueT >= 0) {
            ++flicks;
            EXPECT_EQ(m->tongueTgt, world->cursor);
        }
    }
    // The first after 0.9 s, the next 4 s later.
    EXPECT_EQ(flicks, 2);
}

} // namespace
