// The cast's driver: who is on, how many are born and when, the switch off, the
// reset, and a clock that keeps ticking after days of running.
#include "CastFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using Act = Snowman::Act;

// Adds nothing to CastTest beyond the suite's name. Its tests keep one order: make builds the
// scene, stageDock gives it a Dock, and a step then turns that Dock into the home ledge and
// switches the residents on.
class CastCore : public CastTest {};

TEST_F(CastCore, ThePopulationCapFollowsTheHomeLedgesWidthAndTheSpecies) {
    struct Case {
        const char* scene;
        double dockWidth;
        int cap;
    };
    // The snow rows fit one resident per 280 points, with at least 2 and at most 6: 839 gives 2,
    // 840 gives 3, 1400 gives 5, and 1960 would give 7 but stops at 6. The other scenes have
    // limits of their own, so the same 1960 points give 2 in lunarNewYear and 3 in qixi.
    const Case cases[] = {
        {"snow", 300, 2},      {"snow", 839, 2},       {"snow", 840, 3},       {"snow", 1400, 5},
        {"snow", 1960, 6},     {"snow", 2400, 6},      {"countdown", 1120, 4}, {"fireworks", 1960, 6},
        {"lunarNewYear", 1960, 2}, {"sakura", 1960, 5}, {"sakura", 900, 4},     {"midAutumn", 1960, 3},
        {"rain", 1120, 3},     {"autumn", 840, 3},     {"qixi", 1960, 3},      {"rain", 600, 2},
    };
    for (const Case& c : cases) {
        make(c.scene);
        stageDock(c.dockWidth);
        step();
        ASSERT_TRUE(world->dockSurf);
        EXPECT_EQ(cast().maxPop(), c.cap) << c.scene << " on a Dock " << c.dockWidth << " wide";
    }
}

TEST_F(CastCore, WithoutAScreenThereIsNoHomeLedgeAndNobody) {
    make("snow");
    // 300 steps are 5 s, well past the last planned birth at 2.3 s, so an empty cast here is not
    // just an early look.
    steps(300);
    EXPECT_FALSE(cast().home());
    EXPECT_EQ(cast().maxPop(), 0);
    EXPECT_FALSE(cast().residentsOn());
    EXPECT_TRUE(cast().men.empty());
}

TEST_F(CastCore, ThreeBirthsAtTheirTimesUpToTheCap) {
    struct Case {
        double dockWidth;
        size_t born;
    };
    // 620 points have room for 2, so the third planned birth finds the cast full. 1700 points have
    // room for more than 3, yet no more than the three planned births come.
    for (const Case c : {Case{620, 2}, Case{900, 3}, Case{1700, 3}}) {
        make("snow");
        stageDock(c.dockWidth);
        step();
        ASSERT_TRUE(cast().wasOn) << "the first step with a Dock switches the residents on";
        // Read after the switch-on step, because the planned birth times count from the clock of
        // that step.
        const double on = cast().clock;
        std::vector<double> bornAt;
        for (int i = 0; i < 60 * 6; ++i) {
            const size_t before = cast().men.size();
            step();
            if (cast().men.size() > before) {
                bornAt.push_back(cast().clock - on);
                const Snowman& newborn = *cast().men.back();
                EXPECT_EQ(newborn.act, Act::rise) << "a newborn takes its first rise step in its birth step";
                // The newborn is updated in the same step that adds it, so its timer already
                // stands at one step and not at 0.
                EXPECT_FLOAT_EQ(newborn.t, 1.f / 60);
            }
        }
        ASSERT_EQ(bornAt.size(), c.born) << "Dock " << c.dockWidth;
        const double planned[] = {0.9, 1.6, 2.3};
        for (size_t i = 0; i < bornAt.size(); ++i) {
            // A birth comes at the first step whose clock has reached its time, so it may be late
            // by less than one step but not early. The 1e-9 absorbs rounding in the summed clock:
            // 0.9 s is 54 steps, right on a step's edge.
            EXPECT_GE(bornAt[i], planned[i] - 1e-9) << "birth " << i;
            EXPECT_LT(bornAt[i], planned[i] + 1.0 / 60 + 1e-9) << "birth " << i;
        }
        EXPECT_TRUE(cast().births.empty()) << "a birth while the cast is full is dropped, not postponed";
        for (const auto& m : cast().men) {
            EXPECT_NE(m->act, Act::rise) << "all risen by now";
            const Surface& d = dock();
            // Births keep 40 points away from both ends of the ledge; x0 + n - 1 is its last
            // column.
            EXPECT_GE(m->x, d.x0 + 40);
            EXPECT_LE(m->x, d.x0 + static_cast<float>(d.n - 1) - 40);
        }
        // No further births come by themselves.
        steps(60 * 30);
        EXPECT_EQ(cast().men.size(), c.born);
    }
}

TEST_F(CastCore, TheWelcomeSnowfallDelaysTheFirstBirthsInTheSnowScenesOnly) {
    struct Case {
        const char* scene;
        double snowingFor;  // seconds of welcome snowfall before the switch-on step
        double births[3];   // seconds after the switch-on
    };
    // The snow rows fit births at 26, 36 and 47 s of snowfall, but no sooner than 0.9 s after the
    // switch-on. After 10 s that leaves 16, 26 and 37; after 30 s the first is overdue and becomes
    // 0.9, the others 6 and 17; after 89 s each is overdue. From 90 s the usual 0.9, 1.6 and 2.3
    // apply, as they do at once in the other scenes.
    const Case cases[] = {
        {"snow", 10, {16, 26, 37}},
        {"countdown", 30, {0.9, 6, 17}},
        {"snow", 89, {0.9, 0.9, 0.9}},
        {"snow", 90, {0.9, 1.6, 2.3}},
        {"fireworks", 10, {0.9, 1.6, 2.3}},
        {"rain", 10, {0.9, 1.6, 2.3}},
    };
    for (const Case& c : cases) {
        make(c.scene);
        stageDock(900);
        world->firstSnowAt = -c.snowingFor;  // the world's time is 0 before its first step
        step();
        ASSERT_EQ(cast().births.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The switch-on step itself adds 1/60 s to the snowfall's age.
            EXPECT_NEAR(cast().births[i] - cast().clock, c.births[i], 0.02)
                << c.scene << " after " << c.snowingFor << " s, birth " << i;
        }
    }
}

TEST_F(CastCore, BirthsDueTogetherComeOnePerStep) {
    make("snow");
    stageDock(900);
    // At 89 s of snowfall the three births are overdue together, so they share the same time, 0.9
    // s after the switch-on.
    world->firstSnowAt = -89;
    step();
    // 53 steps are 0.883 s, just short of the due time. The 54th step reaches it, and the 55th and
    // 56th bring the two births that had to wait.
    steps(53);  // 0.9 s
    const size_t first = cast().men.size();
    EXPECT_EQ(first, 0u);
    step();
    EXPECT_EQ(cast().men.size(), 1u);
    step();
    EXPECT_EQ(cast().men.size(), 2u);
    step();
    EXPECT_EQ(cast().men.size(), 3u);
}

TEST_F(CastCore, BirthsSpreadOutAndWearDifferentScarvesAndHats) {
    int distinctScarves = 0, distinctHats = 0;
    for (uint64_t seed = 11; seed < 31; ++seed) {
        make("snow", seed);
        stageDock(1700);
        // 3 s is past the last planned birth at 2.3 s.
        steps(60 * 3);
        ASSERT_EQ(cast().men.size(), 3u);
        std::set<int> scarves, hats, ids;
        std::vector<float> xs;
        for (const auto& m : cast().men) {
            scarves.insert(m->scarf);
            hats.insert(m->hat);
            ids.insert(m->id);
            xs.push_back(m->x);
            EXPECT_GE(m->bodyR, 9.4f);
            EXPECT_LT(m->bodyR, 10.8f);
            EXPECT_GE(m->headR, 0.7f * m->bodyR);
            EXPECT_LT(m->headR, 0.78f * m->bodyR);
            EXPECT_EQ(m->species, Species::snowman);
        }
        // The comparison counts as 1 or 0, so the sum is the number of seeds, out of 20, whose
        // three scarves all differ.
        distinctScarves += scarves.size() == 3;
        distinctHats += hats.size() == 3;
        // Each make starts a new cast, so ids begin at 1 again for every seed.
        EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
        EXPECT_EQ(cast().nextId, 4);
        // On a 1,620-point stretch three births find places more than 120 points apart.
        std::sort(xs.begin(), xs.end());
        // The positions are sorted, so checking the two neighbouring gaps covers the third pair as
        // well.
        EXPECT_GT(xs[1] - xs[0], 120) << "seed " << seed;
        EXPECT_GT(xs[2] - xs[1], 120) << "seed " << seed;
    }
    // Redrawn on a clash: a clash that survives every redraw is very rare.
    EXPECT_EQ(distinctScarves, 20);
    EXPECT_GE(distinctHats, 18);
}

TEST_F(CastCore, OtherSpeciesTakeTheirOwnSizesAndVariants) {
    struct Case {
        const char* scene;
        Species species;
        float bodyLo, bodyHi;
    };
    const Case cases[] = {
        {"fireworks", Species::yukata, 8.6f, 9.8f}, {"lunarNewYear", Species::lion, 6.6f, 6.6f},
        {"midAutumn", Species::rabbit, 6.8f, 7.6f}, {"rain", Species::frog, 7.4f, 8.4f},
        {"autumn", Species::squirrel, 5.6f, 6.2f},
    };
    for (const Case& c : cases) {
        make(c.scene);
        stageDock(1700);
        // One step switches the residents on, but the first planned birth is still 0.9 s away. The
        // cast is therefore filled by the direct calls below, in a known order that the indexed
        // checks rely on.
        step();
        for (int i = 0; i < 3; ++i) cast().spawnRising();
        // Two is the common minimum because the cap differs by scene: lunarNewYear allows 2 even
        // on a 1960-point Dock.
        ASSERT_GE(cast().men.size(), 2u) << c.scene;
        for (const auto& m : cast().men) {
            EXPECT_EQ(m->species, c.species) << c.scene;
            EXPECT_GE(m->bodyR, c.bodyLo) << c.scene;
            EXPECT_LE(m->bodyR, c.bodyHi) << c.scene;
            EXPECT_GE(m->hat, 0);
            EXPECT_LE(m->hat, 4);
        }
        const auto& men = cast().men;
        if (c.species == Species::lion) {
            EXPECT_EQ(men[0]->hat, 0) << "red first";
            EXPECT_EQ(men[1]->hat, 1) << "then yellow";
            EXPECT_GE(men[0]->headR, 12.2f);
            EXPECT_LT(men[0]->headR, 13.2f);
        }
        if (c.species == Species::rabbit) {
            EXPECT_EQ(men[0]->hat, 0);
            EXPECT_EQ(men[1]->hat, 1);
            EXPECT_EQ(men[2]->hat, 2) << "each takes the first fur nobody wears";
        }
        if (c.species == Species::frog) {
            for (const auto& m : men) {
                EXPECT_LE(m->hat, 1);
                EXPECT_EQ(m->headR, m->bodyR);
                EXPECT_GT(m->nextCroak, cast().clock + 3 - 1e-6);
            }
        }
        if (c.species == Species::squirrel) {
            EXPECT_EQ(men[0]->hat, 0);
            EXPECT_EQ(men[1]->hat, 1);
            EXPECT_TRUE(men[0]->witch) << "the first squirrel wears the witch's hat";
        }
    }
}

TEST_F(CastCore, TurningResidentsOffSinksEveryoneAndGivesTheBallsSnowBack) {
    make("snow");
    stageDock(1700);
    steps(60 * 4);
    ASSERT_EQ(cast().men.size(), 3u);
    auto builder = cast().men.front();
    auto ball = std::make_shared<Ball>(float2{builder->x + 20, 700}, 6.f, world->dockSurf);
    cast().balls.push_back(ball);
    auto project = std::make_shared<Project>();
    project->body = ball;
    builder->project = project;
    std::fill(dock().h.begin(), dock().h.end(), 0.f);  // so the whole deposit stays

    // One cast step on its own, so no falling snow adds to the Dock meanwhile.
    settings.snowmen.set(false);
    // Calling the cast directly leaves out the rest of the world's step. This one update must
    // start the sinking, drop the project and give back the snow.
    cast().update(1.f / 60);
    for (const auto& m : cast().men) {
        EXPECT_EQ(m->act, Act::sink);
        EXPECT_FALSE(m->project);
    }
    EXPECT_TRUE(cast().balls.empty());
    // Half of the ball's disc area goes back: radius 6 gives 3.1416 * 36 * 0.5, about 56.5.
    EXPECT_NEAR(dock().total(), 3.14159265f * 36 * 0.5f, 1e-3) << "the ball's snow goes back to the Dock";
    EXPECT_FALSE(cast().wasOn);

    // Gone 1.1 s after they began to sink.
    steps(64);
    EXPECT_EQ(cast().men.size(), 3u);
    steps(2);
    EXPECT_TRUE(cast().men.empty());
    steps(600);
    EXPECT_TRUE(cast().men.empty()) << "no births while off";

    // Back on: three new births.
    settings.snowmen.set(true);
    steps(60 * 3);
    EXPECT_EQ(cast().men.size(), 3u);
    // Ids are not used again after a switch-off: the first three residents had 1 to 3, so the next
    // one is 4.
    EXPECT_EQ(cast().men.front()->id, 4);
}

TEST_F(CastCore, PausingTheSceneSwitchesTheResidentsOffToo) {
    make("snow");
    stageDock(900);
    steps(60 * 4);
    ASSERT_FALSE(cast().men.empty());
    settings.snowing.set(false);
    // 80 steps are 1.33 s, enough for the 1.1 s of sinking.
    steps(80);
    EXPECT_TRUE(cast().men.empty());
}

TEST_F(CastCore, AResidentHeldWhenItIsRemovedIsNoLongerHeld) {
    make("snow");
    stageDock(900);
    steps(60 * 3);
    ASSERT_FALSE(cast().men.empty());
    // The hold is set up by hand, with both halves in agreement: grabbed names the resident and
    // its act is carried. The removal has to work from this state without a release from the
    // pointer.
    cast().grabbed = cast().men.front();
    cast().men.front()->act = Act::carried;
    settings.snowmen.set(false);
    steps(80);
    EXPECT_TRUE(cast().men.empty());
    EXPECT_FALSE(cast().holding()) << "the pointer lets go of a resident that left the cast";
}

TEST_F(CastCore, AResetEmptiesTheCastButKeepsItsClock) {
    make("snow");
    stageDock(900);
    steps(60 * 5);
    ASSERT_FALSE(cast().men.empty());
    cast().stars.push_back({});
    cast().hats.push_back({});
    cast().grabbed = cast().men.front();
    const double clock = cast().clock;
    const int nextId = cast().nextId;
    // A value unlike the one after a reset, so the check below shows that reset wrote it.
    cast().nextPound = 99;

    cast().reset();
    EXPECT_TRUE(cast().men.empty());
    EXPECT_TRUE(cast().stars.empty());
    EXPECT_TRUE(cast().hats.empty());
    EXPECT_FALSE(cast().holding());
    EXPECT_FALSE(cast().wasOn);
    EXPECT_EQ(cast().clock, clock);
    // Clock and id counter run on through a reset, so later residents do not repeat earlier ids.
    EXPECT_EQ(cast().nextId, nextId);
    EXPECT_EQ(cast().nextPound, 5) << "the value itself";
    // This time is set relative to the clock that was kept, whereas nextPound above goes back to a
    // fixed number.
    EXPECT_EQ(cast().nextMoonViewing, clock + 34);

    step();
    ASSERT_EQ(cast().births.size(), 3u) << "the next step switches on again";
    EXPECT_NEAR(cast().births[0], cast().clock + 0.9, 1e-9);
}

TEST_F(CastCore, AClockStartedNearSixDaysStillTicks) {
    make("snow");
    stageDock(900);
    // At about 518,400 s neighbouring float values lie 1/32 s apart, wider than a 1/60 s step. A
    // clock held in a float could not count such steps correctly; a double can.
    const double sixDays = 6 * 24 * 3600.0 + 0.01;
    world->time = sixDays;
    cast().clock = sixDays;
    step();
    const double on = cast().clock;
    EXPECT_EQ(on, sixDays + static_cast<double>(world->lastDt)) << "every step's length counts";
    steps(59);
    EXPECT_NEAR(cast().clock - on, 59.0 / 60, 1e-6);

    // Births, waking, idling and the sway all still run.
    steps(60 * 4);
    ASSERT_EQ(cast().men.size(), 3u);
    for (const auto& m : cast().men) {
        EXPECT_NE(m->act, Act::rise);
        EXPECT_EQ(m->wake, 1.f);
    }
    Snowman& m = *cast().men.front();
    float previous = m.armF.target;
    int changes = 0;
    for (int i = 0; i < 8; ++i) {
        // The world's time is moved by hand because idle is called without a world step. The eight
        // calls span 0.13 s, in which a float time could take at most five different values, so
        // some targets would repeat.
        world->time += 1.0 / 60;
        cast().idle(m, 1.f / 60);
        changes += m.armF.target != previous;
        previous = m.armF.target;
    }
    EXPECT_EQ(changes, 8) << "the sway moves at every step, not in jumps";
}

TEST_F(CastCore, AWalkThatArrivesBecomesIdleWithAFreshTimer) {
    make("snow");
    stageDock(900);
    step();
    auto m = place(world->dockSurf, 600);
    // Both start outside the expected range of 1.5 to 4.5 s, so the first draw replaces them.
    float shortest = 10, longest = 0;
    for (int i = 0; i < 300; ++i) {
        m->act = Act::walk;
        // One point away is near enough to arrive within a single step, so each pass draws one new
        // idle timer.
        m->walkTo = m->x + 1;
        m->hopT = -1;
        stepMan(*m);
        EXPECT_EQ(m->act, Act::idle);
        shortest = std::min(shortest, m->timer);
        longest = std::max(longest, m->timer);
    }
    EXPECT_GE(shortest, 1.5f);
    // If the draw is even over 3 s, 300 tries miss the lowest tenth of a second with a chance of
    // (29/30)^300, about 0.00004. The same holds for the upper end, so both ends of the range can
    // be checked closely.
    EXPECT_LT(shortest, 1.6f);
    EXPECT_LT(longest, 4.5f);
    EXPECT_GT(longest, 4.4f);
}

TEST_F(CastCore, AnotherSpeciesActWithoutItsSpeciesReturnsToIdle) {
    make("snow");
    stageDock(900);
    step();
    auto m = place(world->dockSurf, 600);
    for (Act a : {Act::qing, Act::pound, Act::nibble, Act::gaze, Act::dive}) {
        // The act is forced onto a snowman, and one step must bring it back to idle instead of
        // leaving it stuck in an act it has no way to carry on.
        m->act = a;
        stepMan(*m);
        EXPECT_EQ(m->act, Act::idle) << Snowman::actName(a);
    }
}

TEST_F(CastCore, OtherSpeciesAreBornAndStandButAreNotDirected) {
    make("midAutumn");
    stageDock(1700);
    // A full minute, long after the births, gives a director time to hand out work if it were
    // going to. The checks look at the state at its end.
    steps(60 * 60);
    ASSERT_EQ(cast().men.size(), 3u);
    for (const auto& m : cast().men) {
        EXPECT_EQ(m->species, Species::rabbit);
        EXPECT_FALSE(m->project);
        EXPECT_NE(m->act, Act::scoop);
        EXPECT_NE(m->act, Act::build);
        EXPECT_EQ(m->surf.lock(), world->dockSurf);
        EXPECT_EQ(m->alpha, 1.f) << "faded in as it rose";
    }
}

} // namespace

namespace {

// Checks who keeps whom alive. The cast's lists and the test's own pointers are the strong owners
// here, so a test must drop both before it can expect an object to be gone.
class Lifetimes : public CastTest {
protected:
    void quietDesk() {
        make("snow");
        quiet();
        stageDock(900);
        step();
    }
};

TEST_F(Lifetimes, AHatWhoseOwnerLeftTheCastGoesAtTheNextStep) {
    quietDesk();
    // Both states of a hat are covered, since a flying and a resting one must each notice that the
    // owner has gone.
    for (const bool resting : {false, true}) {
        auto m = place(world->dockSurf, 500);
        cast().knockHat(*m, 1);
        if (resting) {
            ASSERT_TRUE(stepUntil([&] { return cast().hats.front().resting; }, 120));
        }
        std::weak_ptr<Snowman> watch = m;
        cast().men.clear();
        // The cast's list and m both own the resident. Without this line the test itself would
        // keep it alive and the weak pointer could not expire.
        m.reset();
        EXPECT_TRUE(watch.expired()) << "a hat does not keep its owner alive";
        ASSERT_EQ(cast().hats.size(), 1u);
        step();
        EXPECT_TRUE(cast().hats.empty()) << (resting ? "resting" : "flying");
    }
}

TEST_F(Lifetimes, TargetsAndGrudgesOfResidentsThatLeftAreSeenAsGone) {
    quietDesk();
    auto a = place(world->dockSurf, 400);
    auto b = place(world->dockSurf, 600);
    cast().startThrow(*a, Target::snowman(b), 0);
    a->grudge = Target::snowman(b);
    b->target = Target::snowman(a);
    b->grudge = Target::snowman(a);  // a cycle, were these strong
    std::weak_ptr<Snowman> watchB = b;
    // Residents stand in the list in the order they were placed, so index 1 is b.
    cast().men.erase(cast().men.begin() + 1);
    b.reset();
    EXPECT_TRUE(watchB.expired()) << "nothing keeps a resident alive once it has left the cast";
    ASSERT_TRUE(a->target);
    // The target is still set but leads to no resident. Code that uses a target must check for
    // this as well as for having no target.
    EXPECT_FALSE(a->target->resident());

    cast().debugLog = true;
    ::testing::internal::CaptureStderr();
    // startThrow has already put a to work on a throw, so it is set back to idle by hand. With 5 s
    // left on the timer, the grudge is what makes it act in the next call.
    a->act = Act::idle;
    a->timer = 5;
    cast().idle(*a, 1.f / 60);  // pays its grudge back at nobody
    // Paying back a grudge starts a throw one link further along the chain, here 1 after the 0
    // passed above. The log has to cope with a target that no longer exists.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "startThrow 1 -> snowman(gone) chain 1\n");
    EXPECT_EQ(a->act, Act::scoop);
    EXPECT_FALSE(a->grudge);
    steps(3);
    EXPECT_EQ(a->act, Act::scoop) << "it scoops first";
    // With the 3 steps before, that is 53 steps, about 0.9 s. The missing target ends the throw
    // without a shot, and the snow in hand is cleared.
    steps(50);
    EXPECT_EQ(a->act, Act::idle) << "then gives the throw up";
    EXPECT_EQ(a->held, 0.f);
    EXPECT_TRUE(cast().shots.empty());
}

TEST_F(Lifetimes, AProjectsBallThatLeftTheListIsMissingAndACarriedOneIsLetGo) {
    quietDesk();
    auto m = place(world->dockSurf, 500);
    auto body = std::make_shared<Ball>(float2{520, 700}, 5.f, world->dockSurf);
    auto head = std::make_shared<Ball>(float2{480, 700}, 4.f, world->dockSurf);
    head->carried = true;
    cast().balls = {body, head};
    auto project = std::make_shared<Project>();
    project->body = body;
    project->head = head;
    m->project = project;
    // The body stands first in the list. Once it is erased and the local pointer reset, the
    // project's own reference is the last one left, and that does not keep the ball alive.
    cast().balls.erase(cast().balls.begin());
    body.reset();
    EXPECT_TRUE(project->body.expired()) << "missing";
    // Stepping off the ledge drops the project and lets go of the carried ball.
    m->surf.reset();
    // With its ledge gone, follow has to end the project. The carried flag must be cleared with
    // it, as no builder is left to move or put down the head.
    cast().follow(*m);
    EXPECT_FALSE(m->project);
    EXPECT_FALSE(head->carried);
}

TEST_F(Lifetimes, AResidentOnAClosedWindowsLedgeHoldsNoLedgeAlive) {
    quietDesk();
    stage({{7, {300, 300, 400, 200}}}, Rect{190, 728, 900, 66});
    step();
    // Kept as a weak pointer, and locked just for the call to place, so that the test does not
    // hold the ledge alive itself.
    std::weak_ptr<Surface> ledge = world->winSurf.at(7);
    auto m = place(ledge.lock(), 500);
    world->desk.windows.clear();
    // Makes the world look at the window list again in the very next step, so the closed window is
    // noticed at once.
    world->lastWinPoll = -1;
    step();
    EXPECT_TRUE(ledge.expired()) << "residents hold their ledge weakly";
    // The resident is not removed with its ledge; it goes on without one, in the air.
    EXPECT_EQ(m->act, Act::air);
}

} // namespace
