// The snowman director: snowball fights between free residents on one ledge, building
// projects on the home ledge, and the throw at the glass when the pointer lingers.
#include "CastFixture.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

// Tests the director's choices one at a time: residents are placed by hand, the timers are pushed
// far away, and a test makes one of them due and calls direct itself, so nothing else moves
// between cause and result. A throw shows as a resident in the scoop act with a target, a build as
// one with a project. The first test instead runs the whole world and steers only the pointer.
class Director : public CastTest {
protected:
    // A quiet snow world (nobody born, nobody directed unless the test calls `direct`).
    void quietDesk(double dockWidth = 1400, std::vector<Win> windows = {}) {
        make("snow");
        quiet();
        stageDock(dockWidth, std::move(windows));
        step();
        // Set after the step, so values given to the timers during it do not survive. At 1e9
        // neither a fight nor a build comes due by itself, and the cooldown does not run out
        // within a test.
        cast().nextFight = cast().nextBuild = 1e9;
        cast().inviteCooldown = 1e9;
    }
    // A time already past makes the fight due at the next call to direct.
    void fightNow() { cast().nextFight = cast().clock - 1; }
    void buildNow() { cast().nextBuild = cast().clock - 1; }
    // Scooping is how a throw begins, so this counts throws just started, whether at a resident or
    // at the glass.
    int throwers() const {
        int n = 0;
        for (const auto& m : world->cast().men) n += m->act == Act::scoop;
        return n;
    }
};

TEST_F(Director, EveryActTheDirectorLeadsToIsReachedInASeededRun) {
    make("snow", 5);
    cast().demo = true;  // the first fight and build come early
    stageDock(1500, {{7, {300, 250, 500, 300}}});
    std::set<Act> seen;
    bool glassThrow = false, fight = false;
    auto watch = [&] {
        for (const auto& m : cast().men) {
            seen.insert(m->act);
            // A scoop with a target is a throw; the kind of target decides which of the two flags
            // is set.
            if (m->act == Act::scoop && m->target) (m->target->isGlass() ? glassThrow : fight) = true;
        }
    };
    // Births, the early build and fight.
    for (int i = 0; i < 60 * 12; ++i) {
        step();
        watch();
    }
    // Has to stop the test on failure: the loops below index the second resident and pick among
    // three.
    ASSERT_EQ(cast().men.size(), 3u);
    // The pointer lingers by a resident's head until it throws at the glass.
    for (int i = 0; i < 60 * 40 && !glassThrow; ++i) {
        const float2 head = cast().men[1]->headCenter();
        // Rounding to whole points keeps the pointer still while the head sways slightly;
        // following it exactly would count as movement and restart the linger.
        world->scripted->cursor = {std::round(head.x) + 30, std::round(head.y) - 40};
        step();
        watch();
    }
    // Then it sweeps fast past their heads until one waves.
    for (int i = 0; i < 60 * 20 && !seen.count(Act::wave); ++i) {
        const float2 head = cast().men[static_cast<size_t>(i / 120) % 3]->headCenter();
        // Jumping from 90 points on one side to 90 on the other at every step makes the pointer
        // very fast. The resident it passes changes every 120 steps.
        world->scripted->cursor = {head.x + ((i % 2) ? 90.f : -90.f), head.y};
        step();
        watch();
    }
    // A builder is not free for a fight: wait for the next one if need be.
    for (int i = 0; i < 60 * 120 && !fight; ++i) {
        step();
        watch();
    }
    for (Act a : {Act::rise, Act::idle, Act::walk, Act::wave, Act::scoop, Act::build}) {
        EXPECT_EQ(seen.count(a), 1u) << Snowman::actName(a);
    }
    EXPECT_TRUE(glassThrow) << "the lingering pointer";
    EXPECT_TRUE(fight) << "a snowball fight";

    // Switched off, everyone sinks and the list empties.
    settings.snowmen.set(false);
    // The setting is read while stepping, so the residents begin to sink only now; 70 further
    // steps are enough for them to be gone.
    step();
    for (const auto& m : cast().men) EXPECT_EQ(m->act, Act::sink);
    steps(70);
    EXPECT_TRUE(cast().men.empty());
}

TEST_F(Director, FightersStandOnOneLedgeMoreThan60AndLessThan460PointsApart) {
    struct Case {
        float gap;
        bool fight;
    };
    // Both limits are exclusive: 60 and 460 give no fight, 61 and 459 do.
    for (const Case c : {Case{60, false}, Case{61, true}, Case{459, true}, Case{460, false}, Case{30, false}}) {
        quietDesk();
        auto a = place(world->dockSurf, 500);
        auto b = place(world->dockSurf, 500 + c.gap);
        fightNow();
        cast().direct(1.f / 60);
        EXPECT_EQ(throwers(), c.fight ? 1 : 0) << c.gap;
        EXPECT_GE(cast().nextFight, cast().clock + 40) << "the next fight comes 40 to 90 s later either way";
        EXPECT_LT(cast().nextFight, cast().clock + 90);
        if (!c.fight) continue;
        // Either of the two may be picked to throw, so the roles are read from the acts.
        Snowman& thrower = a->act == Act::scoop ? *a : *b;
        Snowman& target = a->act == Act::scoop ? *b : *a;
        ASSERT_TRUE(thrower.target);
        EXPECT_EQ(thrower.target->resident().get(), &target);
        EXPECT_EQ(thrower.chain, 0);
        EXPECT_EQ(target.act, Act::idle) << "the target stops";
        EXPECT_EQ(target.timer, 3.2f);
        // With the thrower at 500 and the target at 561, the target turns to -1 and the thrower to
        // 1.
        EXPECT_EQ(target.side, thrower.x >= target.x ? 1.f : -1.f) << "and faces the thrower";
        EXPECT_EQ(thrower.side, -target.side);
    }
}

TEST_F(Director, ResidentsOnDifferentWindowsNeverFight) {
    quietDesk(1400, {{7, {200, 300, 300, 200}}, {8, {500, 300, 300, 200}}});
    // The two stand 110 points apart at the same height, well within fighting distance, so only
    // the separate ledges can prevent the fight.
    place(world->winSurf.at(7), 450);
    place(world->winSurf.at(8), 560);
    fightNow();
    cast().direct(1.f / 60);
    EXPECT_EQ(throwers(), 0);
}

TEST_F(Director, OnlyFreeResidentsAreChosen) {
    struct Case {
        Act act;
        bool hasProject;
        bool chosen;
    };
    // A walking or waving resident still counts as free. One with a project does not, even when
    // idle, and neither does one already throwing, dizzy, carried or recoiling.
    const Case cases[] = {
        {Act::walk, false, true},    {Act::wave, false, true},   {Act::idle, true, false},
        {Act::scoop, false, false},  {Act::windup, false, false}, {Act::dizzy, false, false},
        {Act::carried, false, false}, {Act::recoil, false, false},
    };
    for (const Case& c : cases) {
        quietDesk();
        auto a = place(world->dockSurf, 500);
        auto b = place(world->dockSurf, 700);
        b->act = c.act;
        if (c.hasProject) b->project = std::make_shared<Project>();
        fightNow();
        cast().direct(1.f / 60);
        // The idle resident is the one to watch: it can only throw if the other is accepted as a
        // partner.
        EXPECT_EQ(a->act == Act::scoop, c.chosen) << Snowman::actName(c.act);
        if (c.chosen) {
            EXPECT_EQ(b->act, Act::idle) << "a walking or waving target stops";
            // No hop under way and no lift: the target waits with its feet on the ledge and not
            // frozen in mid-hop.
            EXPECT_EQ(b->hopT, -1.f);
            EXPECT_EQ(b->lift, 0.f);
        }
    }
}

TEST_F(Director, ABuildStartsOnAHomeLedgeWiderThan300PointsOneAtATime) {
    struct Case {
        double dockWidth;
        float builderAt;  // from the ledge's left end, as a share of n - 1
        bool builds;
        float dir;
    };
    // The width limit falls between 301 and 302. A builder left of the middle rolls right and one
    // right of it rolls left; the exact middle, 0.5, rolls left while 0.49 still rolls right.
    const Case cases[] = {
        {301, 0.5f, false, 0},  {302, 0.25f, true, 1}, {302, 0.75f, true, -1},
        {900, 0.5f, true, -1},  {900, 0.49f, true, 1},
    };
    for (const Case& c : cases) {
        quietDesk(c.dockWidth);
        const Surface& d = dock();
        const float x = d.x0 + c.builderAt * static_cast<float>(d.n - 1);
        auto m = place(world->dockSurf, x);
        buildNow();
        cast().direct(1.f / 60);
        EXPECT_EQ(m->act == Act::build, c.builds) << c.dockWidth << " at " << c.builderAt;
        // The next build is put off by 60 to 120 s even when this one was refused, so a narrow
        // ledge is not tried again at every step.
        EXPECT_GE(cast().nextBuild, cast().clock + 60);
        EXPECT_LT(cast().nextBuild, cast().clock + 120);
        if (!c.builds) continue;
        ASSERT_TRUE(m->project);
        EXPECT_EQ(m->project->stage, 0);
        EXPECT_EQ(m->project->dir, c.dir) << "rolls toward the middle";
        // The body's target lies from 11.18 up to 13.78, and the head's is a share of the body
        // actually drawn: a body of 12 gets a head of 8.4 to 9.36.
        EXPECT_GE(m->project->targetBody, 1.3f * 8.6f);
        EXPECT_LT(m->project->targetBody, 1.3f * 10.6f);
        EXPECT_GE(m->project->targetHead, 0.7f * m->project->targetBody);
        EXPECT_LT(m->project->targetHead, 0.78f * m->project->targetBody);
        EXPECT_EQ(m->t, 0.f);

        // While one project runs, no other starts.
        auto other = place(world->dockSurf, x + 100);
        // The first call moved the timer ahead, so it must be made due again; otherwise the second
        // resident would stay idle for the wrong reason.
        buildNow();
        cast().direct(1.f / 60);
        EXPECT_EQ(other->act, Act::idle);
    }
}

TEST_F(Director, NoBuildWhenTheCastIsFullOrTheBuilderIsAway) {
    quietDesk(900);  // room for three
    for (float x : {300.f, 600.f, 900.f}) place(world->dockSurf, x);
    buildNow();
    cast().direct(1.f / 60);
    for (const auto& m : cast().men) EXPECT_FALSE(m->project);

    // A fresh world, so the three residents above are gone and the cast has room. The window is
    // 400 wide, enough for a build, which leaves the ledge as the only reason to refuse.
    quietDesk(900, {{7, {300, 300, 400, 200}}});
    auto onWindow = place(world->winSurf.at(7), 500);
    buildNow();
    cast().direct(1.f / 60);
    EXPECT_FALSE(onWindow->project) << "builds start on the home ledge only";
}

TEST_F(Director, APointerLingeringNearAHeadGetsASnowballAtTheGlass) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    cast().inviteCooldown = 0;
    const float2 head = m->headCenter();
    // This is about 78 points from the head, close enough to count as lingering.
    world->scripted->cursor = {head.x + 50, head.y - 60};
    step();
    // The step carries the scripted pointer into the world, and that jump would leave a speed
    // behind. Clearing it lets the linger start counting at the first call.
    world->cursorV = {0, 0};
    int stepsToThrow = 0;
    while (m->act != Act::scoop && stepsToThrow < 400) {
        cast().direct(1.f / 60);
        ++stepsToThrow;
    }
    // 2.2 s at 60 calls a second is 132, so the throw comes at about the next call; the margin
    // covers the rounding of the summed time.
    EXPECT_NEAR(stepsToThrow, 133, 1) << "after 2.2 s";
    ASSERT_TRUE(m->target);
    EXPECT_TRUE(m->target->isGlass());
    EXPECT_EQ(m->side, 1.f) << "toward the pointer";
    EXPECT_EQ(cast().inviteCooldown, 24.f);
    EXPECT_EQ(cast().still, 0.f);

    // Lingering on, the next throw comes as soon as the cooldown is over.
    m->act = Act::idle;
    int stepsToSecond = 0;
    while (m->act != Act::scoop && stepsToSecond < 3000) {
        cast().direct(1.f / 60);
        ++stepsToSecond;
    }
    // The linger builds up again while the cooldown runs, so the wait is 24 * 60 = 1440 calls and
    // not the cooldown plus another 2.2 s.
    EXPECT_NEAR(stepsToSecond, 24 * 60, 2);
}

TEST_F(Director, AMovingPointerOrThePlayGestureResetsTheLinger) {
    struct Case {
        float2 cursorV;
        bool play;
        float distance;
    };
    // Each row breaks one condition: speed, the play gesture, or distance. In the last row each
    // axis is below 45, but the two together make about 45.3, so speed is measured along the path
    // and not per axis.
    const Case cases[] = {
        {{45, 0}, false, 60}, {{0, 0}, true, 60}, {{0, 0}, false, 125}, {{32, 32}, false, 60},
    };
    for (const Case& c : cases) {
        quietDesk();
        auto m = place(world->dockSurf, 600);
        cast().inviteCooldown = 0;
        const float2 head = m->headCenter();
        world->cursor = {head.x, head.y - c.distance};
        world->cursorV = c.cursorV;
        world->playMode = c.play;
        // Five seconds, more than twice the time a linger needs, so an idle resident at the end
        // means the count never got there.
        for (int i = 0; i < 300; ++i) cast().direct(1.f / 60);
        EXPECT_EQ(m->act, Act::idle) << c.cursorV.x << " " << c.play << " " << c.distance;
        EXPECT_EQ(cast().still, 0.f);
    }
}

TEST_F(Director, ALingerNearABusySnowmanWaitsForAFreeOne) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    m->act = Act::dizzy;
    cast().inviteCooldown = 0;
    const float2 head = m->headCenter();
    world->cursor = {head.x, head.y - 30};
    world->cursorV = {0, 0};
    for (int i = 0; i < 300; ++i) cast().direct(1.f / 60);
    EXPECT_EQ(m->act, Act::dizzy);
    // 300 calls sum to about 5 s. The count is not reset when no one can throw, which is why a
    // single call is enough once the resident is free.
    EXPECT_GT(cast().still, 4.9f) << "still counting";
    m->act = Act::idle;
    cast().direct(1.f / 60);
    EXPECT_EQ(m->act, Act::scoop) << "thrown as soon as it is free";
}

TEST_F(Director, TheNearestFreeHeadThrows) {
    quietDesk();
    auto near = place(world->dockSurf, 640);  // first in the list, so the order cannot decide
    auto far = place(world->dockSurf, 560);
    cast().inviteCooldown = 0;
    // The heads are about 41 and 98 points from the pointer, so the nearer one wins by a clear
    // margin.
    world->cursor = {near->headCenter().x + 10, near->headCenter().y - 40};
    world->cursorV = {0, 0};
    // Just past the 133 calls a linger takes, so there is time for one throw and no more.
    for (int i = 0; i < 140; ++i) cast().direct(1.f / 60);
    EXPECT_EQ(near->act, Act::scoop);
    EXPECT_EQ(far->act, Act::idle);
}

TEST_F(Director, OtherSpeciesAreNotDirectedLikeSnowmen) {
    make("autumn");
    quiet();
    stageDock(1400);
    step();
    auto a = place(world->dockSurf, 500, Species::squirrel);
    auto b = place(world->dockSurf, 700, Species::squirrel);
    // Both timers are due and the pair stands 200 points apart on a wide Dock, where snowmen would
    // fight or build; only the species holds them back.
    cast().nextFight = cast().nextBuild = cast().clock - 1;
    cast().direct(1.f / 60);
    EXPECT_EQ(a->act, Act::idle);
    EXPECT_EQ(b->act, Act::idle);
    EXPECT_FALSE(a->project);
    EXPECT_FALSE(b->project);
}

} // namespace
