// The jade rabbits: where the mortar goes, who claims a mooncake and who gazes at the
// lantern, the four bites and the leap after them, the pounding's strikes, moon
// viewing, the sniff at a lingering pointer and the hop away from a fast one.
#include "CastFixture.h"

#include "scenes/MidAutumn.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class Rabbits : public CastTest {
protected:
    // A quiet Mid-Autumn world: nobody born, the director called by the test.
    void quietDesk() {
        make("midAutumn");
        quiet();
        stageDock(1000);
        steps(2);
        cast().inviteCooldown = 1e9;
        cast().nextPound = 1e9;
        cast().nextMoonViewing = 1e9;
    }
    MidAutumn& ma() { return world->midAutumn(); }
    std::shared_ptr<Snowman> rabbit(float x, const std::shared_ptr<Surface>& on = nullptr) {
        auto m = place(on ? on : world->dockSurf, x, Species::rabbit);
        m->bodyR = 7.2f;
        m->headR = 6.8f;
        m->nextTwitch = 1e9;
        return m;
    }
    // A cake resting on the Dock at x.
    int restingCake(float x) {
        ma().dropCake({x, dock().topAt(x) - 4.6f});
        MidAutumn::Cake& c = ma().cakes.back();
        c.v = {0, 0};
        c.surf = world->dockSurf;
        return c.id;
    }
    void direct() { cast().directRabbits(1.f / 60); }
};

TEST_F(Rabbits, TheMortarStandsAThirdOfTheWayInOnTheDockOnceThereIsARabbit) {
    quietDesk();
    direct();
    EXPECT_FALSE(ma().mortar);  // nobody to pound
    rabbit(600);
    const float lo = dock().x0, span = static_cast<float>(dock().n - 1);
    int left = 0, right = 0;
    for (int i = 0; i < 40; ++i) {
        ma().mortar.reset();
        direct();
        ASSERT_TRUE(ma().mortar);
        EXPECT_EQ(ma().mortar->surf.lock(), world->dockSurf);
        const float f = (ma().mortar->x - lo) / span;
        if (std::fabs(f - 0.36f) < 1e-4f) ++left;
        else if (std::fabs(f - 0.64f) < 1e-4f) ++right;
        else ADD_FAILURE() << f;
    }
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
}

TEST_F(Rabbits, EachRestingCakeClaimsTheNearestStandingRabbitOnItsLedge) {
    quietDesk();
    auto a = rabbit(300), b = rabbit(500), c = rabbit(700);
    auto reset = [&] {
        ma().cakes.clear();
        for (auto* m : {a.get(), b.get(), c.get()}) m->act = Act::idle, m->cakeId.reset();
    };
    // Equal distances: the earlier rabbit.
    reset();
    const int first = restingCake(400);
    direct();
    EXPECT_EQ(a->cakeId, first);
    EXPECT_EQ(a->act, Act::nibble);
    EXPECT_FALSE(b->cakeId);
    // Two cakes near the same rabbit: the second goes to the next nearest; a claimed
    // cake and a rabbit with a cake are not taken again.
    reset();
    const int k1 = restingCake(520), k2 = restingCake(530);
    direct();
    direct();
    EXPECT_EQ(b->cakeId, k1);
    EXPECT_EQ(c->cakeId, k2);
    EXPECT_FALSE(a->cakeId);
    // A pounding rabbit may be taken; a carried one not.
    reset();
    b->act = Act::carried;
    c->act = Act::pound;
    const int k3 = restingCake(560);
    direct();
    EXPECT_EQ(c->cakeId, k3);
    EXPECT_FALSE(b->cakeId);
    // A falling cake calls nobody; nor one on a ledge where no rabbit stands.
    reset();
    b->act = Act::idle;
    ma().dropCake({500, 300});
    direct();
    for (auto* m : {a.get(), b.get(), c.get()}) EXPECT_FALSE(m->cakeId);
}

TEST_F(Rabbits, TwoRabbitsAtMostGazeAtTheLanternOnItsTwoSidesOneSentPerStep) {
    quietDesk();
    auto a = rabbit(300), b = rabbit(560), c = rabbit(880);
    ma().lantern = MidAutumn::Lantern{{600, 500}, {0, 0}};
    direct();
    EXPECT_EQ(b->act, Act::gaze);
    EXPECT_EQ(b->gazeSlot, -1);  // the lantern is right of it: it stays on its left
    EXPECT_EQ(a->act, Act::idle);
    EXPECT_EQ(c->act, Act::idle);
    direct();
    EXPECT_EQ(c->act, Act::gaze);  // 280 from the lantern, a 300
    EXPECT_EQ(c->gazeSlot, 1);
    direct();
    EXPECT_EQ(a->act, Act::idle);
    // The gazers sit up on either side of the lantern; released, they go back to idle.
    for (int i = 0; i < 600; ++i) {
        stepMan(*b);
        stepMan(*c);
    }
    const float S = 1.3f;
    EXPECT_NEAR(b->x, 600 - 16 * S, 24);
    EXPECT_NEAR(c->x, 600 + 16 * S, 24);
    EXPECT_EQ(b->prop, 1);
    EXPECT_EQ(b->side, 1);
    EXPECT_EQ(c->side, -1);
    ma().lantern.reset();
    stepMan(*b);
    EXPECT_EQ(b->act, Act::idle);
    EXPECT_EQ(b->prop, 0);
}

TEST_F(Rabbits, FourBitesASecondApartThenTheCakeIsGoneAndTheRabbitLeaps) {
    quietDesk();
    auto m = rabbit(600);
    m->side = 1;
    const int id = restingCake(600 + 10.5f * 1.3f);
    direct();
    ASSERT_EQ(m->act, Act::nibble);
    std::vector<float> bites;
    float leap = 0;
    bool sawBinky = false;
    float t = 0;
    for (int i = 0; i < 600; ++i) {
        const float dt = 1.f / 60;
        const int before = ma().cake(id) ? ma().cake(id)->bites : 4;
        stepMan(*m, dt);
        ma().updateCakes(dt);
        if (m->poundT >= 0 || !bites.empty()) t += dt;
        const MidAutumn::Cake* c = ma().cake(id);
        if ((c ? c->bites : 4) > before) bites.push_back(t);
        if (c && m->poundT > 0.4f) {
            EXPECT_TRUE(c->held);
            EXPECT_EQ(m->prop, 1.25f);
        }
        if (m->act == Act::binky) sawBinky = true, leap = std::max(leap, m->lift);
        if (sawBinky && m->act == Act::idle) break;
    }
    ASSERT_EQ(bites.size(), 4u);
    const float expected[] = {1.2f, 2.2f, 3.2f, 4.2f};
    // Each second may end a step late as the float timer rounds.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bites[i], expected[i] + (i + 1) / 120.f, (i + 1) / 120.f + 1e-3f) << i;
    EXPECT_FALSE(ma().cake(id));  // the scene removed it at the fourth bite
    EXPECT_FALSE(m->cakeId);
    EXPECT_TRUE(sawBinky);
    EXPECT_NEAR(leap, 15, 1.f);
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_FALSE(cast().stars.empty());  // the bites' sparkles
}

TEST_F(Rabbits, ARabbitThatLosesItsCakeOrIsSnatchedAwayDropsIt) {
    for (bool snatched : {false, true}) {
        SCOPED_TRACE(snatched);
        quietDesk();
        auto m = rabbit(600);
        const int id = restingCake(620);
        direct();
        for (int i = 0; i < 60; ++i) stepMan(*m);
        ASSERT_TRUE(ma().cake(id)->held);
        if (snatched) {
            m->act = Act::carried;  // picked up by the pointer, then let go
        } else {
            ma().cake(id)->held = false;  // knocked out of its paws onto another ledge
            ma().cake(id)->surf.reset();
        }
        stepMan(*m);
        const MidAutumn::Cake* c = ma().cake(id);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->held);
        EXPECT_FALSE(c->surf.lock());
        if (snatched) {
            EXPECT_EQ(c->v.y, -40);
        }
        EXPECT_EQ(m->act, snatched ? Act::air : Act::idle);
        EXPECT_FALSE(m->cakeId);
        // Nobody holds it: the next director's pass may send a rabbit for it once it rests.
    }
}

TEST_F(Rabbits, EveryStrokeOfThePestleStrikesTheMochiOnce) {
    quietDesk();
    auto m = rabbit(480);
    direct();  // the mortar
    ASSERT_TRUE(ma().mortar);
    ma().mortar->x = 500;
    cast().nextPound = 0;
    direct();
    ASSERT_EQ(m->act, Act::pound);
    int strikes = 0;
    float started = -1, lastStrikeT = -1;
    float topLift = 0;
    for (int i = 0; i < 60 * 40 && m->act == Act::pound; ++i) {
        const float dt = 1.f / 60;
        ma().mortar->squash = 0;
        stepMan(*m, dt);
        if (m->poundT >= 0 && started < 0) started = m->timer;
        if (ma().mortar->squash == 1) {
            ++strikes;
            // At 0.7 of each 0.9 s stroke, after the 0.4 s wait.
            const float c = std::fmod(m->poundT - 0.4f, 0.9f) / 0.9f;
            EXPECT_GE(c, 0.7f);
            EXPECT_LT(c, 0.7f + dt / 0.9f + 1e-4f);
            EXPECT_EQ(m->propAng, 0);
            lastStrikeT = m->poundT;
        }
        if (m->prop > 1.5f) topLift = std::max(topLift, m->propAng);
    }
    ASSERT_GE(started, 14);
    ASSERT_LT(started, 20);
    EXPECT_EQ(m->act, Act::walk);
    // The pounding ends within a stroke past its length, and every stroke struck once.
    EXPECT_GT(lastStrikeT, started - 0.9f);
    EXPECT_LT(lastStrikeT, started + 0.9f);
    EXPECT_EQ(strikes, static_cast<int>(std::floor((lastStrikeT - 0.4f) / 0.9f)) + 1);
    EXPECT_FLOAT_EQ(topLift, 1);
    EXPECT_EQ(m->prop, 0);
    EXPECT_NEAR(m->walkTo, m->x - 34, 0.01f);  // steps away from the mortar on its right
    EXPECT_NEAR(m->x, 500 - (0.45f * 7.2f + 4.2f) * 1.3f, 0.5f);
}

TEST_F(Rabbits, PoundingWaitsForTheLanternAndMoonViewingStopsTheWalkers) {
    quietDesk();
    auto a = rabbit(300), b = rabbit(700);
    direct();
    ma().mortar->x = 690;
    ma().lantern = MidAutumn::Lantern{{100, 500}, {0, 0}};
    cast().nextPound = 0;
    a->act = Act::walk, b->act = Act::walk;
    b->cakeId.reset();
    // The lantern calls a gazer and holds the pounding back.
    direct();
    direct();
    EXPECT_NE(b->act, Act::pound);
    EXPECT_EQ(cast().nextPound, 0);
    ma().lantern.reset();
    a->act = Act::walk, b->act = Act::walk;
    direct();
    EXPECT_EQ(b->act, Act::pound);
    EXPECT_GE(cast().nextPound, cast().clock + 25);
    // A moon viewing once the moon is up: the walking stop, every idle rabbit sits up facing it.
    b->act = Act::idle;
    a->act = Act::walk;
    a->walkTo = 100;
    ma().rise = 1;
    cast().nextMoonViewing = 0;
    direct();
    EXPECT_GT(cast().moonViewing, cast().clock + 8.9);
    EXPECT_EQ(a->walkTo, a->x);
    for (int i = 0; i < 30; ++i) stepMan(*b);
    EXPECT_EQ(b->prop, 1);
    EXPECT_EQ(b->side, ma().moon()->p.x >= b->x ? 1 : -1);
    EXPECT_FLOAT_EQ(b->facing.target, 0.75f * b->side);
    EXPECT_EQ(b->earA.target, 0.08f);
}

TEST_F(Rabbits, ALingeringPointerIsSniffedAndAFastOneSendsTheRabbitHoppingAway) {
    quietDesk();
    auto m = rabbit(600);
    cast().inviteCooldown = 0;
    world->cursorV = {0, 0};
    world->cursor = {m->headCenter().x + 40, m->headCenter().y};
    for (int i = 0; i < 47; ++i) direct();
    EXPECT_LT(m->sniffUntil, cast().clock);
    for (int i = 0; i < 3; ++i) direct();
    EXPECT_NEAR(m->sniffUntil, cast().clock + 2.6, 0.05);
    EXPECT_EQ(m->side, 1);
    EXPECT_GT(cast().inviteCooldown, 4.9f);  // 5 less the steps since
    stepMan(*m);
    EXPECT_EQ(m->prop, 1);  // sits up sniffing
    // The idle act's answer to a sweeping pointer becomes a hop away from it.
    m->act = Act::wave;
    world->cursor = {580, 600};
    stepMan(*m);
    EXPECT_EQ(m->act, Act::walk);
    EXPECT_GE(m->walkTo, 600 + 70 - 1);
    EXPECT_LE(m->walkTo, 600 + 120 + 1);
}

} // namespace
