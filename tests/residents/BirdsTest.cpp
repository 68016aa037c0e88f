// White-eyes: the eased flight along its raised curve, where a bird may land, the one
// bird that perches on the held sprig and what sends it off again, and the take-offs
// that replace falling, dizziness and waving.
#include "CastFixture.h"

#include "scenes/Sakura.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class Birds : public CastTest {
protected:
    // A quiet cherry-blossom world with a Dock: nobody born, the director called by the test.
    void quietDesk(std::vector<Win> windows = {}) {
        make("sakura");
        quiet();
        stageDock(1400, std::move(windows));
        steps(30);
        cast().nextBuild = 1e9;
    }
    std::shared_ptr<Snowman> bird(float x) {
        auto m = place(world->dockSurf, x, Species::mejiro);
        m->bodyR = 5.2f;
        m->headR = 3.8f;
        m->nextLook = m->nextSong = 1e9;
        return m;
    }
    // One step of the sprig held at the pointer, the birds' director and every bird.
    void stepHeld(float2 pointer, const std::vector<std::shared_ptr<Snowman>>& birds, float dt = 1.f / 60) {
        Sakura& sk = world->sakura();
        sk.active = true;
        sk.update(dt, pointer, true);
        cast().clock += dt;
        cast().directBirds(dt);
        for (const auto& m : birds) stepMan(*m, dt);
    }
    float dockTop(float x) { return dock().topAt(x); }
};

TEST_F(Birds, AFlightEasesAlongACurveBowedUpwardWithItsLengthsDuration) {
    quietDesk();
    struct Case {
        float dist, dur, rise;
    };
    const Case cases[] = {{10, 0.5f, 32.8f}, {100, 0.642308f, 58}, {1000, 2.2f, 160}, {464.3f, 1.342885f, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dist);
        auto m = bird(300);
        m->x = 300;
        m->y = 500;
        cast().birdFlyTo(*m, {300 + c.dist, 500}, nullptr, false);
        EXPECT_EQ(m->act, Act::fly);
        EXPECT_NEAR(m->flyDur, c.dur, 1e-4f);
        EXPECT_NEAR(500 - m->flyCtrl.y, c.rise, 0.02f);
        EXPECT_NEAR(m->flyCtrl.x, 300 + c.dist / 2, 1e-3f);
        cast().men.pop_back();
    }
    // Smoothstep timing: a quarter of the way in, 15.6 % of the curve; at half, half.
    auto m = bird(200);
    cast().birdFlyTo(*m, {1200, dockTop(1200) + 1.4f}, world->dockSurf, false);
    const float2 from = m->flyFrom, ctrl = m->flyCtrl, to = m->flyTo;
    auto curve = [&](float e) {
        return float2{(1 - e) * (1 - e) * from.x + 2 * (1 - e) * e * ctrl.x + e * e * to.x,
                      (1 - e) * (1 - e) * from.y + 2 * (1 - e) * e * ctrl.y + e * e * to.y};
    };
    cast().birdFly(*m, m->flyDur / 4);
    EXPECT_NEAR(m->x, curve(0.15625f).x, 0.05f);
    EXPECT_NEAR(m->y, curve(0.15625f).y, 0.05f);
    EXPECT_EQ(m->side, 1.f);
    cast().birdFly(*m, m->flyDur / 4);
    EXPECT_NEAR(m->x, curve(0.5f).x, 0.05f);
    // Arrival: standing idle on the Dock's pile, 3 to 7 s before its next decision.
    cast().birdFly(*m, m->flyDur);
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_EQ(m->surf.lock(), world->dockSurf);
    EXPECT_FLOAT_EQ(m->y, dockTop(1200) + 1.4f);
    EXPECT_GE(m->timer, 3.f);
    EXPECT_LT(m->timer, 7.f);
    EXPECT_FLOAT_EQ(m->tail, -0.8f);
}

TEST_F(Birds, ExactlyOneWhiteEyePerchesOnTheHeldSprigAndATossStartlesIt) {
    quietDesk();
    auto a = bird(300), b = bird(620), c = bird(1300);
    const std::vector<std::shared_ptr<Snowman>> birds{a, b, c};
    const float2 grip{600, 500};
    int perchedSteps = 0;
    for (int i = 0; i < 60 * 4; ++i) {
        stepHeld(grip, birds);
        int onSprig = 0;
        for (const auto& m : birds) onSprig += m->act == Act::perch || (m->act == Act::fly && m->perching);
        ASSERT_LE(onSprig, 1) << "step " << i;
        if (i == 0) {
            ASSERT_TRUE(b->act == Act::fly && b->perching) << "the nearest is called at once";
        }
        perchedSteps += b->act == Act::perch;
    }
    ASSERT_EQ(b->act, Act::perch);
    EXPECT_GT(perchedSteps, 60 * 2);
    const float2 p = *world->sakura().perch();
    EXPECT_FLOAT_EQ(b->x, p.x);
    EXPECT_FLOAT_EQ(b->y, p.y);
    EXPECT_EQ(a->act, Act::idle);
    EXPECT_EQ(c->act, Act::idle);

    // A toss below the grip: the perched bird and its neighbour within 220 points fly
    // off to ledge spots; the far one stays.
    a->x = 560;
    world->sakura().toss({600, 600});
    EXPECT_EQ(b->act, Act::fly);
    EXPECT_FALSE(b->perching);
    EXPECT_TRUE(b->flySurf);
    EXPECT_EQ(a->act, Act::fly);
    EXPECT_EQ(c->act, Act::idle);
}

TEST_F(Birds, AFastPointerScaresTheBirdOffAfterItsFirstMomentsAndADroppedSprigSendsItAway) {
    quietDesk();
    auto m = bird(640);
    const float2 grip{600, 500};
    for (int i = 0; i < 120 && m->act != Act::perch; ++i) stepHeld(grip, {m});
    ASSERT_EQ(m->act, Act::perch);
    struct Case {
        float speed, sat;
        bool stays;
    };
    const Case cases[] = {{1100, 5, true}, {1101, 0.5f, true}, {1101, 0.61f, false}, {-1200, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        m->act = Act::perch;
        m->t = k.sat;
        world->cursorV = {k.speed, 0};
        stepMan(*m);
        EXPECT_EQ(m->act == Act::perch, k.stays);
    }
    world->cursorV = {0, 0};
    m->act = Act::perch;
    world->sakura().update(1.f / 60, grip, false);
    stepMan(*m);
    EXPECT_EQ(m->act, Act::fly);
    EXPECT_FALSE(m->perching);
}

TEST_F(Birds, SpotsKeepClearOfOtherBirdsAndFallBackToTheBirdsOwnX) {
    // A wide window and a narrow one: about 45 % of the spots on the wide window, none
    // on the narrow, none within 26 points of a bird standing or flying there.
    quietDesk({Win{1, {100, 200, 400, 300}}, Win{2, {700, 250, 80, 200}}});
    auto a = bird(500), b = bird(700), m = bird(900);
    cast().birdFlyTo(*b, {300, ledge(1).topAt(300) + 1.4f}, world->winSurf[1], false);
    int onWide = 0, onNarrow = 0;
    const int n = 400;
    for (int i = 0; i < n; ++i) {
        const auto s = cast().birdSpot(*m, std::nullopt);
        ASSERT_TRUE(s);
        onWide += s->ledge == world->winSurf[1];
        onNarrow += s->ledge == world->winSurf[2];
        EXPECT_GE(std::hypot(s->point.x - a->x, s->point.y - 1.4f - a->y), 26.f - 1.5f);
        EXPECT_GE(std::fabs(s->point.x - 300) + (s->ledge == world->winSurf[1] ? 0 : 100), 25.9f);
        EXPECT_GE(s->point.x, s->ledge->x0 + 24);
        EXPECT_LE(s->point.x, s->ledge->x0 + s->ledge->n - 24);
    }
    EXPECT_EQ(onNarrow, 0);
    EXPECT_NEAR(onWide, 0.45 * n, 0.1 * n);

    // No usable column anywhere: the bird flies to its own x on the home ledge, kept 24 inside.
    std::fill(dock().vis.begin(), dock().vis.end(), uint8_t(0));
    world->winSurf[1]->alive = false;
    m->x = dock().x0 - 300;
    cast().birdTakeOff(*m, m->x);
    EXPECT_EQ(m->act, Act::fly);
    EXPECT_FLOAT_EQ(m->flyTo.x, dock().x0 + 24);
    EXPECT_EQ(m->flySurf, world->dockSurf);
}

TEST_F(Birds, ABirdFliesInsteadOfFallingReelingOrWaving) {
    quietDesk();
    for (Act act : {Act::air, Act::dizzy, Act::wave, Act::offstage}) {
        SCOPED_TRACE(Snowman::actName(act));
        auto m = bird(700);
        m->act = act;
        m->homeTimer = 3;
        m->y -= 80;
        stepMan(*m);
        EXPECT_EQ(m->act, Act::fly);
        EXPECT_EQ(m->homeTimer, 0.f);
        EXPECT_TRUE(m->flySurf);
        cast().men.pop_back();
    }
    // A long walk is cut to 36 points when it does not become a flight.
    auto m = bird(700);
    int flights = 0, cut = 0;
    for (int i = 0; i < 100; ++i) {
        m->act = Act::walk;
        m->x = 700;
        m->walkTo = 900;
        m->hopT = -1;
        cast().birdOverlay(*m, 1.f / 60);
        flights += m->act == Act::fly;
        cut += m->act == Act::walk && m->walkTo == 736;
    }
    EXPECT_EQ(flights + cut, 100);
    EXPECT_NEAR(flights, 40, 15);
}

TEST_F(Birds, WhiteEyesAreBornFlyingInToTheDock) {
    make("sakura");
    stageDock(1400);
    ASSERT_TRUE(stepUntil([&] { return !cast().men.empty(); }, 60 * 20));
    const Snowman& m = *cast().men.front();
    EXPECT_EQ(m.species, Species::mejiro);
    EXPECT_EQ(m.act, Act::fly);
    EXPECT_EQ(m.flySurf, world->dockSurf);
    EXPECT_TRUE(m.flyFrom.x < world->minX || m.flyFrom.x > world->maxX) << "from beside the screens";
    ASSERT_TRUE(stepUntil([&] { return cast().men.front()->act == Act::idle; }, 60 * 3));
    EXPECT_EQ(cast().men.front()->surf.lock(), world->dockSurf);
}

} // namespace
