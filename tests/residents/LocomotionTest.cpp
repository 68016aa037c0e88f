// The acts every resident shares and how residents get about: rising and sinking,
// idle decisions, hopping, keeping to a ledge that moves or goes, falling, landing,
// going off stage and coming back, fetching a hat, and the countdown's cheering.
#include "CastFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using Act = Snowman::Act;

// Each test places its residents by hand, then drives them with `stepMan` for one resident, `step`
// for the whole world, or a direct call such as `cast().idle`, `walk` or `air` when exactly one
// decision is under test. Y grows downwards throughout, so a smaller y is higher up.
class Locomotion : public CastTest {
protected:
    // A quiet snow world with a 900-point Dock (x 190..1090, top 728) and these windows.
    void quietDesk(std::vector<Win> windows = {}) {
        make("snow");
        quiet();
        stageDock(900, std::move(windows));
        // Tests read `dockSurf` and `winSurf.at(7)` as soon as this returns, so the step has to
        // follow the staging.
        step();
    }
};

TEST_F(Locomotion, ARiseGrowsWithAnOvershootAndWakesOnce) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->act = Act::rise;
    m->scale = 0.05f;
    m->wake = 0;
    const size_t puffs = world->puffs.size();
    float biggest = 0, biggestAt = 0;
    int wakeSteps = 0;
    size_t stars = 0;
    while (m->act == Act::rise) {
        // The loop runs until the act itself changes, recording the highest scale and the act time
        // at which it occurred. The bound on `t` at its end makes a rise that never finishes fail
        // instead of hanging.
        stepMan(*m);
        if (m->scale > biggest) {
            biggest = m->scale;
            biggestAt = m->t;
        }
        // A change in the number of stars marks the step in which it wakes. Counting such steps,
        // and the stars added in each, shows that the burst happens once and not over several
        // steps.
        if (cast().stars.size() != stars) {
            ++wakeSteps;
            EXPECT_EQ(cast().stars.size() - stars, 5u) << "five sparkles at the head top";
            stars = cast().stars.size();
        }
        ASSERT_LT(m->t, 2.f);
    }
    EXPECT_NEAR(biggest, 1.07f, 0.005f);
    EXPECT_NEAR(biggestAt, 0.83f, 0.03f);
    EXPECT_EQ(m->act, Act::idle);
    EXPECT_EQ(m->scale, 1.f) << "exactly 1 from 1.35 s on";
    EXPECT_EQ(m->wake, 1.f);
    EXPECT_EQ(wakeSteps, 1);
    EXPECT_EQ(world->puffs.size() - puffs, 6u) << "a snowman throws up powder as it wakes";

    // Coming back from off stage, it wakes again.
    m->act = Act::offstage;
    // Three seconds is past the 2.5 s spent off stage, so a single step is enough to bring it
    // back.
    m->t = 3;
    stepMan(*m);
    ASSERT_EQ(m->act, Act::rise);
    EXPECT_EQ(m->wake, 0.f);
    while (m->act == Act::rise) stepMan(*m);
    // Five stars from each of the two risings. This relies on `stepMan` leaving the earlier stars
    // in the list.
    EXPECT_EQ(cast().stars.size(), 10u);
}

TEST_F(Locomotion, OtherSpeciesFadeInAsTheyRise) {
    quietDesk();
    auto m = place(world->dockSurf, 600, Species::rabbit);
    m->act = Act::rise;
    m->alpha = 0;
    stepMan(*m, 0.1f);
    // A quarter after 0.1 s is a rate of 2.5 a second. Four more such steps would make 1.25, so
    // the exact 1 below also shows that alpha is capped.
    EXPECT_FLOAT_EQ(m->alpha, 0.25f);
    for (int i = 0; i < 4; ++i) stepMan(*m, 0.1f);
    EXPECT_EQ(m->alpha, 1.f);
}

TEST_F(Locomotion, ASinkShrinksFadesAndThrowsUpPowderOnceWhateverTheSteps) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->act = Act::sink;
    m->t = 0;
    const size_t puffs = world->puffs.size();
    // The step sizes are chosen to differ. After the second, `t` is 0.025, which is less than 1.5
    // times that step's own 0.02, so a check of `t` against the current step length would take it
    // for the first step again and burst twice.
    stepMan(*m, 0.005f);
    EXPECT_EQ(world->puffs.size() - puffs, 6u);
    stepMan(*m, 0.02f);  // shorter than one and a half of the first step in all
    EXPECT_EQ(world->puffs.size() - puffs, 6u) << "only its first step bursts";
    // The three steps add up to 0.5 s, at which point scale has lost 0.25 and alpha 0.35.
    stepMan(*m, 0.475f);
    EXPECT_FLOAT_EQ(m->scale, 1 - 0.25f);
    EXPECT_FLOAT_EQ(m->alpha, 1 - 0.35f);
    stepMan(*m, 0.05f);
    stepMan(*m, 0.05f);
    // This brings the act to 1.1 s. The scale rests at a floor of 0.02 and does not reach 0.
    stepMan(*m, 0.5f);
    EXPECT_EQ(m->scale, 0.02f);
}

TEST_F(Locomotion, IdleNeighboursCloserThan34PointsStepApart) {
    struct Case {
        float gap;
        bool steps;
    };
    // The limit is strict: 34 points is far enough, 33.9 is not. A negative gap puts the neighbour
    // on the left, so both directions of stepping away are covered.
    for (const Case c : {Case{34, false}, Case{33.9f, true}, Case{-20, true}, Case{40, false}}) {
        quietDesk();
        auto m = place(world->dockSurf, 600);
        place(world->dockSurf, 600 + c.gap);
        cast().idle(*m, 1.f / 60);
        if (c.steps) {
            EXPECT_EQ(m->act, Act::walk) << c.gap;
            // The step is 44 points whatever the gap: a neighbour at 633.9 sends it to 556, one at
            // 580 sends it to 644.
            EXPECT_FLOAT_EQ(m->walkTo, c.gap > 0 ? 600 - 44 : 600 + 44) << "away from the other";
        } else {
            EXPECT_EQ(m->act, Act::idle) << c.gap;
        }
    }
}

TEST_F(Locomotion, NeighboursOnAnotherLedgeOrBusyDoNotCount) {
    quietDesk({{7, {500, 690, 300, 200}}});
    auto m = place(world->dockSurf, 600);
    // Ten points apart is well inside the 34 point limit, so only the ledge or the neighbour's act
    // can keep `m` idle here.
    auto other = place(world->winSurf.at(7), 610);
    cast().idle(*m, 1.f / 60);
    EXPECT_EQ(m->act, Act::idle);
    // Now both are on the same ledge at the same distance, and the rising act alone rules the
    // neighbour out. The scooping one below does count, which also proves that the distance was
    // close enough all along.
    other->surf = world->dockSurf;
    other->act = Act::rise;
    cast().idle(*m, 1.f / 60);
    EXPECT_EQ(m->act, Act::idle);
    other->act = Act::scoop;
    cast().idle(*m, 1.f / 60);
    EXPECT_EQ(m->act, Act::walk);
}

TEST_F(Locomotion, ShortWalksHopOnceAtHalfHeightAndTinyOnesDoNotHop) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->act = Act::walk;
    m->walkTo = 603;
    int hops = 0;
    float peak = 0;
    while (m->act == Act::walk) {
        // `hopT` is negative between hops, so a hop is counted on the step that takes it from
        // negative to zero or more.
        const bool between = m->hopT < 0;
        stepMan(*m);
        if (between && m->hopT >= 0) ++hops;
        peak = std::max(peak, m->lift);
        ASSERT_LT(hops, 5);
    }
    EXPECT_EQ(hops, 1);
    EXPECT_LE(m->hopH, 4.f) << "half of 5.4 to 8";
    EXPECT_GE(m->hopH, 2.7f);
    EXPECT_LE(peak, m->hopH + 1e-4);
    EXPECT_NEAR(m->x, 603, 0.5f);

    m->act = Act::walk;
    m->walkTo = m->x + 1.4f;
    const float x = m->x;
    // A target 1.4 points away counts as reached: `walk` returns true at once, without moving the
    // resident or starting a hop.
    EXPECT_TRUE(cast().walk(*m, 1.f / 60, 16));
    EXPECT_EQ(m->x, x);
    EXPECT_EQ(m->hopT, -1.f);
}

TEST_F(Locomotion, AWalkIsASeriesOfHopsNoLongerThanTheHopLength) {
    quietDesk();
    auto m = place(world->dockSurf, 400);
    m->act = Act::walk;
    m->walkTo = 500;
    float lastX = m->x;
    int hops = 0;
    while (m->act == Act::walk) {
        const bool between = m->hopT < 0;
        stepMan(*m);
        if (between && m->hopT >= 0) {
            ++hops;
            // The third argument of `walk` elsewhere in these tests is this hop length; the small
            // addition only absorbs float rounding.
            EXPECT_LE(std::fabs(m->hopTo - m->hopFrom), 16.f + 1e-4);
        }
        EXPECT_GE(m->x, lastX - 1e-4) << "only forward";
        lastX = m->x;
        ASSERT_LT(hops, 20);
    }
    // Six hops of at most 16 points get no further than 496, short of the 1.5 point tolerance
    // around 500, so seven is the fewest that can arrive.
    EXPECT_EQ(hops, 7);
    EXPECT_NEAR(m->x, 500, 1.5f);
    EXPECT_EQ(m->side, 1.f);
}

TEST_F(Locomotion, StandingResidentsKeepToTheirLedge) {
    make("snow", 3);
    stageDock(1700);
    // Ninety simulated seconds. `quiet()` is not called here, so residents are born and act by
    // themselves, and the rules below are checked after every step.
    for (int i = 0; i < 60 * 90; ++i) {
        step();
        for (const auto& m : cast().men) {
            if (!m->standing()) continue;
            const auto s = m->surf.lock();
            ASSERT_EQ(s, world->dockSurf) << "at " << i;
            // The limits are 18 points in from either end, widened by the 16 of one hop, which
            // leaves at least 2 points between a standing resident and the end of its ledge.
            EXPECT_GE(m->x, s->x0 + 18 - 16);
            EXPECT_LE(m->x, s->x0 + static_cast<float>(s->n - 1) - 18 + 16);
            // The feet sink 1.4 points into the top. The ground is looked up at the resident's own
            // x, since the top may differ from column to column.
            EXPECT_NEAR(m->groundY, s->topAt(m->x) + 1.4f, 1e-3);
            // Never in the pile, never above it by more than a hop or a jump.
            EXPECT_LE(m->y, m->groundY + 1e-3);
            // Twelve points is the most a hop or jump may lift anyone above the ground.
            EXPECT_GE(m->y, m->groundY - 12);
        }
    }
    // Three births, and whatever they built since.
    EXPECT_GE(cast().men.size(), 3u);
    EXPECT_LE(cast().men.size(), static_cast<size_t>(cast().maxPop()));
}

TEST_F(Locomotion, ResidentsRideAMovingWindowAndFallWhenItCloses) {
    quietDesk({{7, {300, 300, 400, 200}}});
    auto m = place(world->winSurf.at(7), 500);
    const auto ledge = world->winSurf.at(7);
    steps(30);
    ASSERT_EQ(m->act, Act::idle);
    EXPECT_NEAR(m->y, ledge->topAt(500) + 1.4f, 1e-3);

    // Ten moves of 3 across and 1 down take the window 30 to the right and 10 lower, so the rider
    // goes from 500 to 530 and the ledge from 300 to 310.
    for (int i = 0; i < 10; ++i) {
        world->desk.windows[0].rect.x += 3;
        world->desk.windows[0].rect.y += 1;
        step();
    }
    steps(10);
    EXPECT_FLOAT_EQ(m->x, 530) << "carried along";
    EXPECT_NEAR(m->y, ledge->topAt(530) + 1.4f, 1e-3);
    EXPECT_NEAR(ledge->y, 310, 1e-3);
    EXPECT_EQ(m->surf.lock(), ledge);

    world->desk.windows.clear();
    steps(7);
    // The local `ledge` pointer keeps the surface object in existence, so its flag can still be
    // read once the window has gone. The resident's own link is weak and has to be locked.
    EXPECT_FALSE(ledge->alive);
    EXPECT_TRUE(m->act == Act::air || m->act == Act::dizzy) << Snowman::actName(m->act);
    ASSERT_TRUE(stepUntil([&] { return m->act != Act::air; }, 120));
    EXPECT_EQ(m->act, Act::dizzy) << "a fall of 400 points lands hard";
    EXPECT_EQ(m->surf.lock(), world->dockSurf);
    EXPECT_NEAR(m->y, dock().topAt(m->x) + 1.1f, 2.f);
    // Ninety steps are 1.5 s, just longer than the 1.4 s a daze lasts.
    steps(90);
    EXPECT_TRUE(m->standing()) << "over the daze";
    EXPECT_NE(m->act, Act::dizzy);
    EXPECT_EQ(m->surf.lock(), world->dockSurf);
}

// A rider hopping along a window that is dragged keeps going its own way on it: the
// hop moves with the window, it does not slide back against it.
TEST_F(Locomotion, AHopOnADraggedWindowMovesWithTheWindow) {
    quietDesk({{7, {300, 300, 400, 200}}});
    auto m = place(world->winSurf.at(7), 400);
    const auto ledge = world->winSurf.at(7);
    // Progress is measured from the ledge's left end, because x on the screen grows with the drag
    // even if the resident slides back on the window.
    float lastOnLedge = m->x - ledge->x0;
    bool hopped = false;
    for (int i = 0; i < 60; ++i) {
        m->walkTo = ledge->x0 + 160;  // 60 points to the right of where it stood
        // Without a rest between hops it is in mid-hop for most of the drag, which is the state
        // under test.
        m->rest = 0;
        cast().walk(*m, 1.f / 60, 14);
        hopped = hopped || m->hopT >= 0;
        const float onLedge = m->x - ledge->x0;
        EXPECT_GE(onLedge, lastOnLedge - 0.01f) << "step " << i << ": slid back on the window";
        lastOnLedge = onLedge;
        // Four points a step is 240 points a second. A hop that kept its start and end fixed on
        // the screen would be outrun by the window, and the position on the ledge would shrink.
        world->desk.windows[0].rect.x += 4;  // dragged the way it hops
        step();
    }
    EXPECT_TRUE(hopped);
    EXPECT_GT(lastOnLedge, 100 + 10) << "it got on along the window";
}

TEST_F(Locomotion, AColumnCoveredUnderAResidentDropsItKeepingItsSidewaysSpeed) {
    quietDesk({{7, {300, 300, 400, 200}}});
    auto m = place(world->winSurf.at(7), 500);
    m->v = {37, 50};
    Surface& s = ledge(7);
    // `vis` is indexed by column from the ledge's left end, so this hides just the column under
    // its feet, number 200 with the ledge starting at 300. `follow` is called directly, with no
    // world step in between.
    s.vis[static_cast<size_t>(roundToInt(500 - s.x0))] = 0;
    cast().follow(*m);
    EXPECT_EQ(m->act, Act::air);
    // The downward 50 is cleared so that the fall starts from rest, while the sideways 37 is kept.
    EXPECT_EQ(m->v, (float2{37, 0}));
    EXPECT_FALSE(m->surf.lock());
    EXPECT_EQ(m->hopT, -1.f);
}

TEST_F(Locomotion, AWindowSlidingUnderAnotherDropsItsRiderAtOnce) {
    // The list runs from front to back, so window 8 covers window 7, which is entry 1.
    quietDesk({{8, {520, 100, 300, 500}}, {7, {200, 300, 300, 200}}});
    auto m = place(world->winSurf.at(7), 470);
    steps(10);
    ASSERT_EQ(m->act, Act::idle);
    ASSERT_EQ(m->surf.lock(), world->winSurf.at(7));
    // Window 7 slides right under window 8, which covers x 520..820 in front of it.
    for (int i = 0; i < 6 && m->act != Act::air; ++i) {
        // The rider moves with the window from 470 by 10 a step and reaches the covered stretch at
        // 520 on the fifth move, so six moves leave one to spare.
        world->desk.windows[1].rect.x += 10;
        step();
    }
    EXPECT_EQ(m->act, Act::air);
}

TEST_F(Locomotion, AHopPastTheEndOfItsLedgeDropsItIntoTheAir) {
    quietDesk({{7, {300, 300, 400, 200}}});
    const auto s = world->winSurf.at(7);
    auto m = place(s, s->x0 + static_cast<float>(s->n) - 6);
    m->act = Act::walk;
    // The target lies 30 points beyond the ledge, so the walk cannot end by arriving: it ends when
    // a hop carries the resident off.
    m->walkTo = s->x0 + static_cast<float>(s->n) + 30;
    while (m->act == Act::walk) stepMan(*m);
    EXPECT_EQ(m->act, Act::air);
    EXPECT_GT(m->v.x, 0) << "on its way";
    EXPECT_FALSE(m->surf.lock());

    // A hop that comes down where there is no column steps off up and forward.
    auto n = place(s, s->x0 + static_cast<float>(s->n) + 2);
    n->act = Act::walk;
    n->walkTo = n->x + 10;
    n->side = 1;
    // The hop is a millisecond from its end, so the next step of 1/60 s completes it, two points
    // past the end of the ledge where there is nothing to land on.
    n->hopT = n->hopDur - 0.001f;
    n->lift = 1;
    EXPECT_FALSE(cast().walk(*n, 1.f / 60, 16));
    EXPECT_EQ(n->act, Act::air);
    EXPECT_EQ(n->v, (float2{60, -60}));
    EXPECT_FALSE(n->surf.lock());
    EXPECT_EQ(n->hopT, -1.f);
}

TEST_F(Locomotion, AResidentRestlessOnAWindowWalksOffItsNearerEndAndFalls) {
    quietDesk({{7, {300, 300, 400, 200}}});
    const auto s = world->winSurf.at(7);
    auto m = place(s, 640);
    const auto [lo, hi] = cast().span(*m);
    EXPECT_FLOAT_EQ(lo, s->x0 + 22);
    EXPECT_FLOAT_EQ(hi, s->x0 + static_cast<float>(s->n - 1) - 22);
    // `homeTimer` counts how often the idle timer has run out on a window. The first three times
    // it just wanders; the fourth sets the count back to 0 and sends it off the ledge.
    for (int expiry = 1; expiry <= 3; ++expiry) {
        m->act = Act::idle;
        m->timer = 0;
        m->x = 640;
        cast().idle(*m, 1.f / 60);
        EXPECT_EQ(m->homeTimer, static_cast<float>(expiry));
        EXPECT_EQ(m->act, Act::walk) << "it wanders meanwhile";
    }
    m->act = Act::idle;
    m->timer = 0;
    m->x = 640;
    cast().idle(*m, 1.f / 60);
    EXPECT_EQ(m->homeTimer, 0.f);
    EXPECT_EQ(m->act, Act::walk);
    // The span stops 22 points short of the last column, so 40 beyond it is 18 points past that
    // column, far enough for the walk to end in a fall.
    EXPECT_FLOAT_EQ(m->walkTo, hi + 40) << "the right end is nearer";
    EXPECT_EQ(m->side, 1.f);
    ASSERT_TRUE(stepUntil([&] { return m->act == Act::air; }, 600));
    ASSERT_TRUE(stepUntil([&] { return m->act != Act::air; }, 600));
    EXPECT_EQ(m->surf.lock(), world->dockSurf);
}

TEST_F(Locomotion, TwoResidentsPinnedOnAShortStretchStillGetOnWithTheirDay) {
    // A window 75 points wide: the stretch they may stand on is 30 points long, so two
    // residents at its ends are too close and neither can step away.
    quietDesk({{7, {500, 400, 75, 200}}});
    const auto s = world->winSurf.at(7);
    auto a = place(s, s->x0 + 22);
    auto b = place(s, s->x0 + 52);
    a->timer = 1;
    b->timer = 1;
    // Both must have left and be standing at the same moment, so one that is still falling does
    // not count.
    const bool bothLeft = stepUntil(
        [&] { return a->surf.lock() != s && b->surf.lock() != s && a->standing() && b->standing(); }, 60 * 120);
    EXPECT_TRUE(bothLeft) << "restless on the window, both hop off in the end";
}

TEST_F(Locomotion, LandingsUpTo300PointsASecondAreSoftFasterOnesDaze) {
    struct Case {
        float vy;
        Act act;
    };
    for (const Case c : {Case{300, Act::idle}, Case{301, Act::dizzy}, Case{120, Act::idle}}) {
        quietDesk();
        auto m = place(world->dockSurf, 600);
        const float top = dock().topAt(600);
        m->surf.reset();
        m->act = Act::air;
        // Two points above the top is less than one step of falling at 300 points a second, which
        // covers about 4.7, so a single call of `air` brings the landing.
        m->y = top - 2;
        const float dt = 1.f / 64;  // gravity adds exactly 15.625 points/s
        m->v = {0, c.vy - 1000 * dt};
        cast().air(*m, dt);
        EXPECT_EQ(m->act, c.act) << c.vy;
        EXPECT_EQ(m->surf.lock(), world->dockSurf);
        EXPECT_FLOAT_EQ(m->y, top + 1.1f);
        EXPECT_EQ(m->v, (float2{0, 0}));
        EXPECT_LT(m->squash.x, 0.91f);
        EXPECT_GE(m->timer, 0.6f);
        EXPECT_LT(m->timer, 1.4f);
    }
}

TEST_F(Locomotion, AHardLandingKnocksAHatOffAboutSixTimesInTen) {
    quietDesk();
    // Drops a fresh resident so that it lands at exactly `vy`, and tells whether its hat came off.
    // The resident is removed again, or those from earlier drops would pile up at the same spot;
    // lost hats stay in the list and are counted below.
    auto landAt = [&](float vy) {
        auto m = place(world->dockSurf, 600);
        const float top = dock().topAt(600);
        m->surf.reset();
        m->act = Act::air;
        m->y = top - 2;
        m->v = {0, vy - 1000.f / 64};
        cast().air(*m, 1.f / 64);
        const bool lost = !m->hatOn;
        cast().men.pop_back();
        return lost;
    };
    int lost = 0;
    for (int i = 0; i < 300; ++i) lost += landAt(521);
    // Six in ten of 300 is 180. The limits lie 30 either side, about three and a half standard
    // deviations, so chance alone rarely breaks them.
    EXPECT_GT(lost, 150);
    EXPECT_LT(lost, 210);
    EXPECT_EQ(cast().hats.size(), static_cast<size_t>(lost));
    int soft = 0;
    // The limit is strict: at 520 no hat is lost in a hundred landings, at 521 most are.
    for (int i = 0; i < 100; ++i) soft += landAt(520);
    EXPECT_EQ(soft, 0);
}

TEST_F(Locomotion, DizzyFor1Point4SecondsThenIdle) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->act = Act::dizzy;
    m->t = 0;
    int steps = 0;
    while (m->act == Act::dizzy) {
        stepMan(*m);
        ++steps;
        ASSERT_LT(steps, 200);
    }
    // 84 steps make 1.4 s, and the act ends on the step after that.
    EXPECT_EQ(steps, 85);
    // Six a second over 1.4 s gives 8.4, hence eight whole sparkles.
    EXPECT_EQ(cast().stars.size(), 8u) << "six warm sparkles a second";
    EXPECT_EQ(cast().stars.front().c, (float4{1, 0.85f, 0.45f, 1}));
}

TEST_F(Locomotion, FlungOffTheScreensItWaitsThenRisesOnTheHomeLedge) {
    quietDesk();
    struct Case {
        float2 p, v;
    };
    // One case each for leaving by the bottom, the right and the left.
    for (const Case c : {Case{{600, 810}, {0, 400}}, Case{{1270, 500}, {900, -300}}, Case{{10, 500}, {-900, -300}}}) {
        auto m = place(world->dockSurf, 600);
        m->surf.reset();
        m->act = Act::air;
        m->x = c.p.x;
        m->y = c.p.y;
        m->v = c.v;
        ASSERT_TRUE(stepUntil([&] { return m->act == Act::offstage; }, 300));
        EXPECT_EQ(m->alpha, 1.f);
        steps(1);
        EXPECT_EQ(m->alpha, 0.f) << "unseen while away";
        // The step just taken already belongs to the wait, so the count starts at 1. 2.5 s is 150
        // steps, and the tolerance below is one and a half steps.
        int waited = 1;
        while (m->act == Act::offstage && waited < 400) {
            step();
            ++waited;
        }
        EXPECT_NEAR(waited / 60.0, 2.5, 1.5 / 60) << "back 2.5 s later";
        EXPECT_NEAR(m->t, 0, 1e-6);
        EXPECT_EQ(m->surf.lock(), world->dockSurf);
        EXPECT_EQ(m->scale, 0.05f);
        EXPECT_EQ(m->wake, 0.f);
        EXPECT_GE(m->x, dock().x0 + 40);
        EXPECT_LE(m->x, dock().x0 + static_cast<float>(dock().n - 1) - 40);
        cast().men.pop_back();
    }
}

TEST_F(Locomotion, AKnockedOffHatIsFetchedFromTheSameLedge) {
    quietDesk();
    auto m = place(world->dockSurf, 500);
    m->timer = 0.3f;
    cast().knockHat(*m, 1);
    ASSERT_EQ(cast().hats.size(), 1u);
    EXPECT_FALSE(m->hatOn);
    // The acts are gathered inside the condition, which is checked as the world steps. This shows
    // that the hat came back by way of `fetchHat` and did not simply reappear.
    std::set<Act> seen;
    ASSERT_TRUE(stepUntil(
        [&] {
            seen.insert(m->act);
            return m->hatOn;
        },
        60 * 20));
    EXPECT_EQ(seen.count(Act::fetchHat), 1u);
    EXPECT_TRUE(cast().hats.empty());
    steps(2);
    EXPECT_EQ(m->act, Act::idle);
}

TEST_F(Locomotion, AHeldResidentFollowsThePointerAndIsFlungAtMost1500PointsASecond) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->surf.reset();
    m->act = Act::carried;
    cast().grabbed = m;
    cast().grabOffset = {0, -20};
    world->scripted->cursor = {700, 400};
    steps(60);
    EXPECT_NEAR(m->x, 700, 0.5f);
    // The offset is the pointer less the resident's position, so a pointer at 400 with an offset
    // of -20 holds the resident at 420.
    EXPECT_NEAR(m->y, 420, 0.5f);
    EXPECT_EQ(m->mouth, -1.f);

    world->cursorV = {3000, -4000};
    cast().release();
    EXPECT_FALSE(cast().holding());
    EXPECT_EQ(m->act, Act::air);
    // The speed is 5000 (3000 and 4000 at right angles), so both parts are scaled by 1500/5000, or
    // 0.3. Capping the length and not each part keeps the direction of the throw.
    EXPECT_NEAR(m->v.x, 900, 1e-3);
    EXPECT_NEAR(m->v.y, -1200, 1e-3);

    // `release` has let go, so the hold is set up again by hand before each further throw.
    m->act = Act::carried;
    cast().grabbed = m;
    world->cursorV = {-1800, 0};
    cast().release();
    EXPECT_NEAR(m->v.x, -1500, 1e-3);

    m->act = Act::carried;
    cast().grabbed = m;
    world->cursorV = {0, 0};
    cast().release();
    EXPECT_EQ(m->v, (float2{0, 0})) << "a pointer at rest drops it straight down";
    cast().release();  // nothing held: nothing happens
    EXPECT_EQ(m->act, Act::air);
}

TEST_F(Locomotion, AFastPointerNearTheHeadMakesIdleResidentsWave) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    const float2 head = m->headCenter();
    world->scripted->cursor = {head.x - 100, head.y};
    step();
    int waved = 0;
    for (int i = 0; i < 120 && !waved; ++i) {
        world->scripted->cursor.x = head.x + ((i % 2) ? 100.f : -100.f);  // 12000 points/s
        step();
        // The loop stops on the step in which the wave begins, so the 1.4 s below are counted from
        // its start. The pointer then rests, and no second wave is set off.
        waved = m->act == Act::wave;
    }
    ASSERT_TRUE(waved);
    steps(60 * 1.4);
    EXPECT_EQ(m->act, Act::idle) << "a wave lasts 1.3 s";
}

TEST_F(Locomotion, DuringTheCountdownSnowmenBobToTheBeatAndCheerAfterZero) {
    quietDesk();
    auto idleMan = place(world->dockSurf, 500);
    auto walker = place(world->dockSurf, 700);
    walker->act = Act::walk;
    CountdownView cd;
    cd.running = true;
    cd.zeroAt = 100;
    // Time is measured against `zeroAt`: 95 is five seconds before zero, and the 101 set later is
    // one second after it.
    cd.clock = 95;
    cd.box = float2{640, 300};
    cd.beat = 1;
    const float dt = 1.f / 60;

    // Before zero: both dip on the new beat and watch the digits; nobody cheers.
    for (auto* m : {idleMan.get(), walker.get()}) {
        cast().countdownOverlay(*m, dt, cd);
        // The resident remembers the last beat it dipped on. The repeated call below with the same
        // beat therefore leaves `squash.v` alone instead of adding another -1.6.
        EXPECT_EQ(m->countBeat, 1);
        EXPECT_FLOAT_EQ(m->squash.v, -1.6f);
        ASSERT_TRUE(m->watching);
        EXPECT_EQ(*m->watching, (float2{640, 300}));
        EXPECT_EQ(m->cheerUntil, 0);
    }
    cast().countdownOverlay(*idleMan, dt, cd);
    EXPECT_FLOAT_EQ(idleMan->squash.v, -1.6f) << "one dip per beat";

    // After zero the idle one cheers and jumps; the walker only bobs.
    cd.clock = 101;
    cd.beat = 2;
    cast().countdownOverlay(*walker, dt, cd);
    EXPECT_EQ(walker->cheerUntil, 0);
    EXPECT_EQ(walker->mouth, 0.6f);
    idleMan->timer = 0.2f;
    cast().countdownOverlay(*idleMan, dt, cd);
    EXPECT_EQ(idleMan->mouth, 1.f);
    EXPECT_EQ(idleMan->timer, 1.f) << "no wandering while cheering";
    EXPECT_GT(idleMan->cheerUntil, 0);

    // The jump peaks at 10 points, with the step's settling of `lift` after the overlay.
    float peak = 0;
    for (int i = 0; i < 60; ++i) {
        // The overlay is called without a world step, so both clocks are moved on by hand, and
        // `lift` is lowered by 40 points a second as the step would do.
        cast().clock += dt;
        cd.clock += dt;
        cast().countdownOverlay(*idleMan, dt, cd);
        idleMan->lift = std::max(0.f, idleMan->lift - 40 * dt);
        peak = std::max(peak, idleMan->lift);
    }
    EXPECT_NEAR(peak, 10, 0.3f);

    // Past 6 s the digits are no longer watched; at 8 s the swing is half; at 9 s it ends.
    cd.clock = 108;
    cast().countdownOverlay(*idleMan, dt, cd);
    EXPECT_FALSE(idleMan->watching);
    // At 8 s the arm may stray 0.14 from its middle position of 1, which makes the full swing
    // 0.28.
    EXPECT_LE(std::fabs(idleMan->armF.target - 1), 0.14f + 1e-5);
    cd.clock = 109;
    // A non-zero value is put in first, so that the 0 below can only come from the overlay
    // clearing it.
    idleMan->cheerUntil = 5;
    cast().countdownOverlay(*idleMan, dt, cd);
    EXPECT_EQ(idleMan->cheerUntil, 0) << "the cheering is over";
}

} // namespace

// A panel that hides and shows again (Xfce's, set to hide by itself): the Dock goes
// and comes back. Those standing on the ground beneath it climb back onto it instead
// of walking over its icons; those beside it stay on the ground.
TEST_F(Locomotion, ResidentsBeneathAReturningDockStandOnIt) {
    make();
    quiet();
    stage({});  // the panel hidden: no Dock
    steps(3);
    ASSERT_FALSE(world->dockSurf);
    auto ground = world->grounds.front();
    // The Dock will span x 340 to 940, so 640 is in its middle and 100 is well clear of it.
    auto beneath = place(ground, 640);
    auto beside = place(ground, 100);
    steps(2);

    stageDock(600);  // it shows again, from x 340 to 940
    ASSERT_TRUE(stepUntil([&] { return world->dockSurf != nullptr; }, 120));
    EXPECT_EQ(beneath->surf.lock(), world->dockSurf) << "left on the ground under the panel";
    EXPECT_NEAR(beneath->groundY, world->dockSurf->topAt(beneath->x) + 1.4f, 2.0f);
    // The Dock's top at 728 plus 1.4 gives about 729, so staying above 740 tells standing on the
    // Dock from standing on the ground.
    EXPECT_LT(beneath->groundY, 740.f);
    EXPECT_EQ(beside->surf.lock(), ground);
}
