// The lion dancers: which lion goes for the qing, coming down before walking on, the
// pounce at a lingering pointer, the greens of the chew, and the overlay's pose.
#include "CastFixture.h"

#include "scenes/NewYear.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class Lions : public CastTest {
protected:
    // A quiet Lunar New Year world: nobody born, the director called by the test.
    void quietDesk() {
        make("lunarNewYear");
        quiet();
        stageDock(1400);
        steps(60);
        cast().inviteCooldown = 1e9;
        world->newYear().nextString = 1e9;
    }
    std::shared_ptr<Snowman> lion(float x) {
        auto m = place(world->dockSurf, x, Species::lion);
        m->bodyR = 6.6f;
        m->headR = 12.7f;
        m->nextShake = m->nextChomp = 1e9;
        return m;
    }
    void dangle(float2 ball, bool eaten = false) { world->newYear().qing = NewYear::Qing{ball, {0, 0}, eaten, false}; }
    void direct() { cast().directLions(1.f / 60); }
};

TEST_F(Lions, TheNearestFreeLionWithinReachGoesForTheQingOneAtATime) {
    quietDesk();
    auto a = lion(300), b = lion(700), c = lion(1100);
    struct Case {
        float qingX;
        Snowman* goes;  // none: left alone
    };
    // Equal distance: the first in the list; 430 points is out of reach, 410 is not.
    const Case cases[] = {{500, a.get()}, {1530, nullptr}, {1510, c.get()}, {760, b.get()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.qingX);
        for (auto* m : {a.get(), b.get(), c.get()}) m->act = Act::idle;
        dangle({k.qingX, 600});
        direct();
        for (auto* m : {a.get(), b.get(), c.get()}) EXPECT_EQ(m->act, m == k.goes ? Act::qing : Act::idle);
    }
    // Busy or building lions are no candidates; a chewing lion keeps everyone away.
    for (auto* m : {a.get(), b.get(), c.get()}) m->act = Act::idle;
    b->act = Act::dizzy;
    dangle({700, 600});
    direct();
    EXPECT_EQ(b->act, Act::dizzy);
    EXPECT_EQ(a->act, Act::qing);  // 400 points
    a->act = Act::chew;
    b->act = Act::idle;
    direct();
    EXPECT_EQ(b->act, Act::idle);
    // An eaten qing sends nobody.
    a->act = Act::idle;
    dangle({700, 600}, true);
    direct();
    EXPECT_EQ(b->act, Act::idle);
}

TEST_F(Lions, ReleasingTheHoldSendsTheWalkerBackToIdle) {
    quietDesk();
    auto m = lion(400);
    dangle({700, 600});
    direct();
    ASSERT_EQ(m->act, Act::qing);
    for (int i = 0; i < 10; ++i) stepMan(*m);
    EXPECT_EQ(m->act, Act::qing);
    EXPECT_GT(m->x, 400);
    world->newYear().qing.reset();
    stepMan(*m);
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_FLOAT_EQ(m->timer, 1);
}

TEST_F(Lions, ARearedLionComesDownBeforeFollowingTheQing) {
    quietDesk();
    auto m = lion(600);
    dangle({600, 560});  // out of reach even with a jump
    direct();
    for (int i = 0; i < 90; ++i) stepMan(*m);
    ASSERT_EQ(m->act, Act::qing);
    ASSERT_GT(m->rear.x, 0.4f) << m->y << " " << m->headCenter().y;
    const float x = m->x;
    world->newYear().qing->ball = {700, 560};
    stepMan(*m);
    EXPECT_EQ(m->rear.target, 0);
    EXPECT_EQ(m->x, x);  // no walking while still reared
    for (int i = 0; i < 120 && m->rear.x >= 0.4f; ++i) stepMan(*m);
    for (int i = 0; i < 30; ++i) stepMan(*m);
    EXPECT_GT(m->x, x);
}

TEST_F(Lions, ALingeringPointerSetsALionPouncingSixtyPointsAtMost) {
    quietDesk();
    auto m = lion(600);
    cast().inviteCooldown = 0;
    world->cursorV = {0, 0};
    world->cursor = {700, m->y - 60};  // 100 points to the right, 60 above the feet
    for (int i = 0; i < 55; ++i) direct();
    EXPECT_EQ(m->act, Act::idle);  // not yet a second
    for (int i = 0; i < 10; ++i) direct();
    ASSERT_EQ(m->act, Act::pounce);
    world->cursor = {800, m->y - 60};  // the aim follows it to 200 points away
    EXPECT_EQ(m->side, 1);
    EXPECT_LE(cast().inviteCooldown, 6);
    EXPECT_GT(cast().inviteCooldown, 5.8f);
    float top = 0;
    for (int i = 0; i < 90 && m->act == Act::pounce; ++i) {
        stepMan(*m, 0.02f);
        top = std::max(top, m->lift);
    }
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_NEAR(m->x, 660, 0.01f);
    EXPECT_NEAR(top, 16, 1.f);  // less the settling after the act

    // A fast pointer, or the hold gesture, never sets it off.
    m->act = Act::idle;
    cast().inviteCooldown = 0;
    world->cursorV = {50, 0};
    for (int i = 0; i < 120; ++i) direct();
    EXPECT_EQ(m->act, Act::idle);
    world->cursorV = {0, 0};
    world->playMode = true;
    for (int i = 0; i < 120; ++i) direct();
    EXPECT_EQ(m->act, Act::idle);
}

TEST_F(Lions, TheGreensFlyAtTwoSecondsAndAFullWorldStillGetsTheJump) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        quietDesk();
        auto m = lion(600), onlooker = lion(900);
        m->act = Act::chew;
        m->t = 1.99f;
        m->side = 1;
        world->flakes.clear();
        if (full) world->flakes.resize(kMaxFlakes);
        const size_t before = world->flakes.size();
        const float squash = onlooker->squash.v;
        stepMan(*m, 0.02f);
        EXPECT_EQ(world->flakes.size() - before, full ? 0u : 26u);
        for (size_t i = before; i < world->flakes.size(); ++i) {
            const Flake& f = world->flakes[i];
            EXPECT_EQ(f.seed, -1);
            EXPECT_GE(f.v.x, 60);
            EXPECT_LT(f.v.x, 240);
            EXPECT_GE(f.v.y, -260);
            EXPECT_LT(f.v.y, -80);
        }
        EXPECT_FALSE(cast().stars.empty());
        EXPECT_EQ(onlooker->squash.v, squash - 3);
        EXPECT_EQ(onlooker->jaw, 1);
    }
}

TEST_F(Lions, TheOverlayKeepsTheLionsOwnPose) {
    quietDesk();
    auto m = lion(600);
    // A wave becomes a head shake; a shake ends idle after 1.3 s.
    m->act = Act::wave;
    stepMan(*m);
    EXPECT_EQ(m->act, Act::shake);
    for (int i = 0; i < 90 && m->act == Act::shake; ++i) stepMan(*m);
    EXPECT_EQ(m->act, Act::idle);
    m->nextShake = 1e9;
    // Gait settles to a standing pose.
    m->gait = 2.0f;
    for (int i = 0; i < 120; ++i) stepMan(*m);
    EXPECT_NEAR(m->gait, 3.14159265f, 1e-3);
    // Tail: amplitude 0.6, at 4 rad/s of the cast's clock when idle, 9 otherwise.
    m->nextShake = m->nextChomp = 1e9;
    m->act = Act::idle;
    stepMan(*m);
    EXPECT_NEAR(m->tailWag, 0.6f * std::sin(static_cast<float>(4 * cast().clock) + m->seed), 1e-4);
    m->act = Act::pounce;  // crouching
    m->t = 0;
    stepMan(*m);
    EXPECT_NEAR(m->tailWag, 0.6f * std::sin(static_cast<float>(std::fmod(9 * cast().clock + m->seed, 6.283185307179586))), 1e-4);
    // Carried: the mouth hangs open; other acts come down from rearing.
    m->act = Act::carried;
    m->rear.target = 1;
    m->jaw = 0;
    cast().lionOverlay(*m, 1.f / 60);
    EXPECT_EQ(m->jaw, 0.8f);
    EXPECT_EQ(m->rear.target, 0);
    // Idle: the next shake comes when the clock passes nextShake.
    m->act = Act::idle;
    m->nextShake = cast().clock - 1;
    cast().lionOverlay(*m, 1.f / 60);
    EXPECT_EQ(m->act, Act::shake);
    EXPECT_GE(m->nextShake, cast().clock + 7);
}

} // namespace
