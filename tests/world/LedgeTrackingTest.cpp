// Ledges following the staged desktop: making, carrying, shedding, caching, ranks.
#include "WorldFixture.h"

#include <cmath>

namespace {

class Ledges : public WorldTest {
protected:
    // One window (id 7) at (x, y, w, h) and no Dock; ledges made, air cleared.
    void oneWindow(Rect r) {
        // A fresh world per call lets the loops below run their cases independently. References to
        // ledges of the previous world must not be used after it.
        make("snow");
        settings.snowing.set(false);  // nothing falls, piles stay as we set them
        stage({{7, r}});
        step();
    }
    // Changes the staged window alone. Its ledge hears of it at the next syncSurfaces, so the dt
    // given there turns the distance into a speed. The left edge stays put when just dw is given.
    void moveWindow(uint32_t id, double dx, double dy, double dw = 0) {
        for (Win& w : world->desk.windows)
            if (w.id == id) w.rect = {w.rect.x + dx, w.rect.y + dy, w.rect.w + dw, w.rect.h};
    }
};

TEST_F(Ledges, WindowNeedsSkyAndItsCapFollowsTheGapToTheTopBar) {
    struct Case {
        double belowBar;  // window top minus the top bar's bottom (25)
        bool ledge;
        // The cap is the gap less 2 and at most 13: a gap of 7 gives 5, 10 gives 8, and 20 would
        // give 18 but is held at 13. A gap of 6 is still too little for a ledge.
        float cap;
    } cases[] = {{0, false, 0}, {6, false, 0}, {7, true, 5}, {10, true, 8}, {20, true, 13}, {300, true, 13}};
    for (const Case& c : cases) {
        oneWindow({100, 25 + c.belowBar, 400, 300});
        ASSERT_EQ(world->winSurf.count(7), c.ledge ? 1u : 0u) << "top " << c.belowBar << " below the bar";
        if (c.ledge) {
            EXPECT_EQ(ledge(7).cap, c.cap) << "top " << c.belowBar << " below the bar";
        }
    }
}

TEST_F(Ledges, DragSpeedDecidesHowMuchIsShed) {
    // Polls 0.1 s apart (k = 1, so the shed share equals f).
    struct Case {
        // Distance per poll of 0.1 s, so ten times the value is the speed in points per second.
        double dx, dy;
        // The share is (jolt - 160) / 900, at most 0.92. A sideways speed of 1000 would give 840 /
        // 900 = 0.933 and is capped; a jolt of 200 gives 40 / 900, about 0.04.
        float shed;  // share of every column thrown off
    } cases[] = {
        {16, 0, 0},            // 160 points/s: no jolt beyond the threshold
        {100, 0, 0.92f},       // 1000 points/s: capped
        {0, 60, 800.f / 900},  // 600 down: jolt 960
        {0, -60, 0},           // up to 600 up: nothing
        {0, -100, 40.f / 900}, // 1000 up: jolt 200
    };
    for (const Case& c : cases) {
        oneWindow({200, 300, 400, 200});
        Surface& s = ledge(7);
        fill(s, 4);
        moveWindow(7, c.dx, c.dy);
        world->syncSurfaces(0.1f);
        // Column 200 lies in the middle, far from the ends. With the capped share 4 * 0.08 = 0.32
        // is left of the pile.
        EXPECT_NEAR(s.h[200], 4 * (1 - c.shed), 1e-4) << c.dx << "," << c.dy;
        // Heights are indexed from the ledge's own left end, so moving x0 and y takes the pile
        // along without touching the columns.
        EXPECT_EQ(s.x0, static_cast<float>(200 + c.dx)) << "the ledge rides along";
        EXPECT_EQ(s.y, static_cast<float>(300 + c.dy));
    }
}

TEST_F(Ledges, APileFollowsSmallStepsOfItsWindowAtEveryPoll) {
    // Two points a poll is past the 1.5-point threshold: the ledge must go along each
    // time, not lag behind and catch up later. At 20 points/s nothing is shed.
    struct Case {
        double dx, dy;
    } cases[] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, -2}};
    for (const Case& c : cases) {
        oneWindow({200, 300, 400, 200});
        Surface& s = ledge(7);
        // Neighbouring columns differ by 0.01, so a pile shifted by even one column against its
        // window would no longer match the copy.
        for (int i = 0; i < s.n; ++i) s.h[i] = 1 + 0.01f * static_cast<float>(i);  // a shape to recognise
        const std::vector<float> pile = s.h;
        for (int poll = 1; poll <= 4; ++poll) {
            moveWindow(7, c.dx, c.dy);
            world->syncSurfaces(0.1f);
            // The stored rectangle must be the window's current one after each poll. If it lagged,
            // the next poll would see a doubled distance and so a doubled speed.
            EXPECT_EQ(s.rect, world->desk.windows[0].rect) << c.dx << "," << c.dy << " poll " << poll;
            // Counted from the start, not from the last poll: after four polls of 2 points x0 must
            // be 208, which also catches a drift that builds up.
            EXPECT_EQ(s.x0, static_cast<float>(200 + poll * c.dx)) << c.dx << "," << c.dy << " poll " << poll;
            EXPECT_EQ(s.y, static_cast<float>(300 + poll * c.dy)) << c.dx << "," << c.dy << " poll " << poll;
            // Whole vectors are compared exactly. Nothing but syncSurfaces has run since the copy,
            // so no settling or falling snow can excuse a difference.
            EXPECT_EQ(s.h, pile) << c.dx << "," << c.dy << " poll " << poll;
        }
    }
}

TEST_F(Ledges, ShortPollIntervalsAreMeasuredOverAtLeastFiftyMilliseconds) {
    struct Case {
        double dx;
        // Over the real 1/60 s the 8 points would be 480 points/s and shed snow; over the floor of
        // 0.05 s they are 160 and shed none. The share still goes by the real interval: a poll of
        // 1/60 s is a sixth of 0.1 s, so 0.08 to the power 1/6, about 0.656, stays. Six such polls
        // leave the same 0.08 as one long poll.
        float shed;
    } cases[] = {{8, 0}, {50, 1 - std::pow(0.08f, 1.f / 6)}};  // v = 160 and 1000 after the floor
    for (const Case& c : cases) {
        oneWindow({200, 300, 400, 200});
        Surface& s = ledge(7);
        fill(s, 4);
        moveWindow(7, c.dx, 0);
        world->syncSurfaces(1.f / 60);
        // For the fast drag about 4 * 0.656 = 2.63 is left in the column.
        EXPECT_NEAR(s.h[100], 4 * (1 - c.shed), 1e-4) << "moved " << c.dx;
    }
    // Pins the formula used in the table to a plain number, so a slip in the expression itself
    // would show.
    EXPECT_NEAR(1 - std::pow(0.08f, 1.f / 6), 0.3436f, 1e-4);
}

TEST_F(Ledges, ADragCarriesTheRidersAndAHardJerkThrowsThemOff) {
    oneWindow({200, 300, 400, 200});
    Surface& s = ledge(7);
    auto rider = std::make_shared<Snowman>();
    rider->x = 300;
    rider->y = rider->groundY = 300;
    // Ties the rider to the ledge, so that its movement and its jerk reach him; the list of men
    // alone says nothing about where he stands.
    rider->surf = world->winSurf[7];
    world->cast().men.push_back(rider);

    // 5 and 3 points in 0.1 s are 50 and 30 points/s, gentle enough that he is carried by the same
    // offset and stays idle.
    moveWindow(7, 5, 3);
    world->syncSurfaces(0.1f);
    EXPECT_FLOAT_EQ(rider->x, 305);
    EXPECT_FLOAT_EQ(rider->y, 303);
    EXPECT_EQ(rider->act, Snowman::Act::idle);

    fill(s, 3);
    moveWindow(7, 300, 0);  // 3000 points/s, clamped to 900 before the riders hear of it
    world->syncSurfaces(0.1f);
    EXPECT_EQ(rider->act, Snowman::Act::air);
    // He takes 0.32 of the clamped speed: 288 points/s. Without the clamp it would be 960.
    EXPECT_FLOAT_EQ(rider->v.x, 0.32f * 900);
    // Negative is up: 0.12 * 900 = 108 on top of a fixed 110 gives -218.
    EXPECT_FLOAT_EQ(rider->v.y, -0.12f * 900 - 110);
}

TEST_F(Ledges, ResizingWiderKeepsThePileNarrowerThrowsTheRest) {
    oneWindow({200, 300, 400, 200});
    Surface& s = ledge(7);
    fill(s, 2);
    // Clumps already in the air are counted first, so that the later checks see just those the
    // resizing adds.
    const size_t clumpsBefore = world->clumps.size();
    moveWindow(7, 0, 0, 100);
    world->syncSurfaces(0.1f);
    EXPECT_EQ(s.n, 500);
    EXPECT_EQ(s.h[100], 2.f);
    // Columns 400 to 499 are new. They start bare, and the old pile is neither stretched nor moved
    // across them.
    EXPECT_EQ(s.h[450], 0.f);
    EXPECT_EQ(world->clumps.size(), clumpsBefore);

    moveWindow(7, 0, 0, -300);
    world->syncSurfaces(0.1f);
    EXPECT_EQ(s.n, 200);
    EXPECT_EQ(s.h[100], 2.f);
    // The ledge shrinks from 500 to 200 columns. Of the 300 lost, 200 to 399 hold 2 and throw a
    // clump, while 400 to 499 were still bare and throw none: 200 clumps.
    EXPECT_EQ(world->clumps.size(), clumpsBefore + 200) << "one clump per lost column above 0.3";
}

TEST_F(Ledges, OnePointMovesCountAsJumpsButDoNotMoveTheLedge) {
    // The two runs differ in a single window: with two jumps the move of window 3 is a drag, with
    // three it is a desktop switch.
    for (bool third : {false, true}) {
        make("snow");
        settings.snowing.set(false);
        stage({{1, {100, 300, 300, 200}}, {2, {500, 300, 300, 200}}, {3, {900, 300, 300, 200}}});
        step();
        fill(ledge(3), 4);
        moveWindow(1, 1, 0);
        if (third) moveWindow(2, 1, 0);
        // As a drag this sheds (400 - 160) / 900, about 27 percent, so the remaining sum must lie
        // strictly between 0 and 4 * 300.
        moveWindow(3, 40, 0);  // 400 points/s
        world->syncSurfaces(0.1f);
        EXPECT_EQ(ledge(1).x0, 100.f) << "a one-point move leaves the ledge where it is";
        if (third) {
            // Three jumped at once: a desktop switch; the pile is cached, nothing is shed.
            EXPECT_EQ(sum(ledge(3).h), 0.f);
            ASSERT_EQ(world->cache.count(3), 1u);
            // The entry keeps the rectangle from before the jump, since that is the place where
            // the window will be when its desktop comes back.
            EXPECT_EQ(world->cache[3].rect, (Rect{900, 300, 300, 200}));
        } else {
            EXPECT_GT(sum(ledge(3).h), 0.f);
            EXPECT_LT(sum(ledge(3).h), 4.f * 300);
            EXPECT_EQ(world->cache.count(3), 0u);
        }
    }
}

TEST_F(Ledges, WindowsLeavingWithADesktopSwitchComeBackWithTheirPiles) {
    make("snow");
    settings.snowing.set(false);
    const std::vector<Win> wins = {{1, {100, 300, 300, 200}}, {2, {500, 300, 300, 200}}};
    stage(wins);
    step();
    fill(ledge(1), 3);
    fill(ledge(2), 5);

    // The switch has to be announced before the sync that finds the windows gone; otherwise they
    // would count as closed and drop their snow.
    world->spaceChanged();
    world->desk.windows.clear();
    world->syncSurfaces(0.1f);
    EXPECT_TRUE(world->winSurf.empty());
    EXPECT_EQ(world->cache.size(), 2u);
    EXPECT_TRUE(world->clumps.empty()) << "cached, not shed";

    steps(60 * 10);  // within 30 s
    world->desk.windows = wins;
    world->syncSurfaces(0.1f);
    // The exact height returns after ten seconds, so a pile in the cache does not settle, melt or
    // grow.
    EXPECT_EQ(ledge(1).h[150], 3.f);
    EXPECT_EQ(ledge(2).h[150], 5.f);
    // A returned pile leaves the cache; a leftover entry could hand the same snow out a second
    // time.
    EXPECT_TRUE(world->cache.empty());
}

TEST_F(Ledges, WindowsThatJumpAwayTogetherComeBackWithTheirPiles) {
    // All three windows jump at once (a display change, a desktop sliding away), then come
    // back to exactly where they were: the piles they had before the first jump return.
    enum class Then { jumpBack, vanishThenReturn };
    for (Then then : {Then::jumpBack, Then::vanishThenReturn}) {
        make("snow");
        settings.snowing.set(false);
        // Kept apart from the desk's own list, so that the windows can later be put back exactly
        // where they were.
        const std::vector<Win> wins = {{1, {100, 300, 300, 200}}, {2, {500, 300, 300, 200}}, {3, {900, 300, 300, 200}}};
        stage(wins);
        step();
        fill(ledge(1), 3);
        fill(ledge(2), 4);
        fill(ledge(3), 5);

        // 40 points in 0.1 s would be a shedding drag for a single window. Three at once are read
        // as a switch instead.
        for (Win& w : world->desk.windows) w.rect.y += 40;
        world->syncSurfaces(0.1f);
        // The ledges live on at the new place but empty, because their snow now belongs to the
        // cached rectangle.
        ASSERT_EQ(sum(ledge(1).h), 0.f) << "cached, not carried";
        ASSERT_TRUE(world->clumps.empty()) << "nothing shed";

        // In this variant the emptied ledges vanish as well. Their bare state must not replace the
        // piles already stored, or nothing would come back below.
        if (then == Then::vanishThenReturn) {
            world->spaceChanged();
            world->desk.windows.clear();
            world->syncSurfaces(0.1f);
            ASSERT_TRUE(world->winSurf.empty());
        }
        steps(60 * 5);
        world->desk.windows = wins;
        // In the jump-back run this is again three jumps at once, so the sync has to give the
        // stored piles back even though the move looks like another switch.
        world->syncSurfaces(0.1f);
        const char* what = then == Then::jumpBack ? "jumped back" : "vanished and returned";
        EXPECT_EQ(ledge(1).h[150], 3.f) << what;
        EXPECT_EQ(ledge(2).h[150], 4.f) << what;
        EXPECT_EQ(ledge(3).h[150], 5.f) << what;
        EXPECT_TRUE(world->cache.empty()) << what;
    }
}

// A live desktop whose windows the test sets. Like a window manager's, its desktop
// counter moves while the window list is read: the step that reads the pointer first
// has not heard of the switch yet when its window poll finds the windows gone.
class SwitchingDesktop : public DeskSource {
public:
    std::vector<WindowInfo> shown;
    // Good for one reading: the next windows() call raises the counter, clears this flag and then
    // returns the list, so later polls see a quiet desktop.
    bool switchDuringNextList = false;
    uint64_t changes = 0;
    std::vector<ScreenInfo> screens() override { return {ScreenInfo{{0, 0, 1280, 800}, 25}}; }
    std::optional<std::vector<WindowInfo>> windows() override {
        if (switchDuringNextList) {
            ++changes;
            switchDuringNextList = false;
        }
        return shown;
    }
    std::optional<DockReading> measuredDock() override { return std::nullopt; }
    std::optional<DockReading> estimatedDock() override { return std::nullopt; }
    uint64_t desktopChanges() override { return changes; }
    int32_t ownPid() override { return 4242; }
};

TEST_F(Ledges, ADesktopSwitchFoundByTheWindowPollCachesThePiles) {
    rng.s = 7;
    settings.sceneMode.set("snow");
    auto source = std::make_unique<SwitchingDesktop>();
    SwitchingDesktop& desktop = *source;
    WindowInfo editor;
    editor.id = 1;
    editor.rect = {100, 300, 300, 200};
    desktop.shown = {editor};
    // Built by hand because the world needs a live source here; a staged desktop would not change
    // its counter in the middle of a poll.
    world = std::make_unique<World>(settings, std::move(source));
    world->scripted = ScriptedPointer{{640, 400}, false, false};
    steps(60 * 3);  // well past any earlier switch
    fill(ledge(1), 3);
    const std::vector<float> pile = ledge(1).h;

    desktop.shown.clear();
    desktop.switchDuringNextList = true;
    // Puts the last poll far enough back that it is due at once, so the switch and the missing
    // window meet in this very step.
    world->lastWinPoll = -1;  // the next step polls
    step();
    EXPECT_TRUE(world->winSurf.empty());
    ASSERT_EQ(world->cache.count(1), 1u) << "the switch was heard of only during the poll: cache, do not shed";
    // Exact equality shows that the pile was stored as it stood when the window was found missing,
    // before the step could alter it.
    EXPECT_EQ(world->cache[1].h, pile);

    desktop.shown = {editor};
    // Coming back is a switch too and is again counted only while the list is being read.
    desktop.switchDuringNextList = true;
    world->lastWinPoll = -1;
    step();
    // The step goes on after the pile is restored, and snow is not switched off here, so the sum
    // may differ by up to 2 percent.
    EXPECT_NEAR(sum(ledge(1).h), sum(pile), 0.02f * sum(pile)) << "back with its pile";
    EXPECT_TRUE(world->cache.empty());
}

TEST_F(Ledges, CacheEntriesExpireAfterThirtySeconds) {
    make("snow");
    settings.snowing.set(false);
    stage({{1, {100, 300, 300, 200}}});
    step();
    world->spaceChanged();
    world->desk.windows.clear();
    world->syncSurfaces(0.1f);
    ASSERT_EQ(world->cache.size(), 1u);
    // 31 s of steps with the window still away: the entry must go by age alone, without a return
    // to trigger the clean-up.
    steps(60 * 31);
    EXPECT_TRUE(world->cache.empty());
}

TEST_F(Ledges, AClosedWindowDropsItsSnow) {
    oneWindow({200, 300, 400, 200});
    // A weak pointer watches the ledge without keeping it alive, so the last check can tell
    // whether it was really given up.
    std::weak_ptr<Surface> weak = world->winSurf[7];
    steps(60 * 3);  // well past any desktop switch
    fill(ledge(7), 4);
    // Removes what the earlier steps left in the air, so that any clump found below comes from the
    // closing.
    world->clumps.clear();
    world->desk.windows.clear();
    world->syncSurfaces(0.1f);
    EXPECT_TRUE(world->winSurf.empty());
    EXPECT_TRUE(world->cache.empty());
    EXPECT_FALSE(world->clumps.empty());
    // The clumps take 0.35 of the given 40 downwards and an upward kick of at most 55, so none is
    // faster upwards than 55 - 14 = 41; the 1e-3 is for rounding.
    for (const Clump& c : world->clumps) EXPECT_GT(c.v.y, -55 + 0.35f * 40 - 1e-3f) << "thrown with (0, 40)";
    EXPECT_TRUE(weak.expired() || !weak.lock()->alive);
}

TEST_F(Ledges, OccludersListTheDockThenWindowsFrontToBackAndRanksFollow) {
    make("snow");
    staged::threeWindows(*world);
    // A full step is needed and not just a sync, because the occluder list is part of the built
    // frame.
    step();
    const auto& occ = world->frame.gOcc;
    ASSERT_EQ(occ.size(), 4u);
    EXPECT_EQ(occ[0].x, 330.f);  // the Dock
    EXPECT_EQ(occ[1].x, 700.f);
    EXPECT_EQ(occ[2].x, 120.f);
    EXPECT_EQ(occ[3].x, 940.f);

    const auto& s = world->surfaces;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0]->kind, Surface::Kind::dock);
    // A ledge's rank is the index of its own occluder: the Dock 0, then the windows 1 to 3. The
    // ground has no occluder and gets 4, the length of the list, which puts it behind them all.
    EXPECT_EQ(s[0]->rank, 0);
    EXPECT_EQ(s[1]->id, 301u);
    EXPECT_EQ(s[1]->rank, 1);
    EXPECT_EQ(s[2]->id, 302u);
    EXPECT_EQ(s[2]->rank, 2);
    EXPECT_EQ(s[3]->id, 303u);
    EXPECT_EQ(s[3]->rank, 3);
    EXPECT_EQ(s[4]->kind, Surface::Kind::ground);
    EXPECT_EQ(s[4]->rank, 4);
}

TEST_F(Ledges, ColumnsUnderAWindowInFrontCannotReceiveMaterial) {
    make("snow");
    staged::threeWindows(*world);
    step();
    // Window 302 (x 120..880, top 180) lies behind 301 (x 700..1120, y 260..560): its top
    // line is above 301, so all of it is open; 303 (x 940.., top 90) lies behind 302 and 301
    // but its top line at 89.5 is above both. Move 301 up so it covers part of 302's top.
    for (Win& w : world->desk.windows)
        if (w.id == 301) w.rect.y = 150;
    world->syncSurfaces(0.1f);
    const Surface& back = ledge(302);
    // Left edge of window 301 counted in columns of ledge 302: 580 of 760. Its right edge at 1120
    // lies beyond 880, so the rest of the top line is covered.
    const int l = 700 - 120;
    EXPECT_EQ(back.vis[l - 2], 1);
    EXPECT_EQ(back.vis[l - 1], 0) << "one extra column at the side";
    EXPECT_EQ(back.vis[l + 50], 0);
    EXPECT_EQ(back.vis[back.n - 1], 0);
    // The window in front keeps its own top open: covering works from front to back, never the
    // other way.
    EXPECT_EQ(ledge(301).vis[10], 1);
}

TEST_F(Ledges, ColumnsOffEveryScreenAreHidden) {
    oneWindow({1000, 300, 400, 200});  // runs 120 points past the screen's right edge
    const Surface& s = ledge(7);
    // The window starts at 1000, so column 279 is x 1279, the last on the 1280-point screen, and
    // column 280 is the first outside it.
    EXPECT_EQ(s.vis[279], 1);
    EXPECT_EQ(s.vis[280], 0);

    oneWindow({1100, 300, 400, 200});  // the middle of its top is off every screen
    // The middle is at 1100 + 200 = 1300, past the edge, so there is no ledge at all, although 180
    // of its points are still on the screen.
    EXPECT_EQ(world->winSurf.count(7), 0u);
}

TEST_F(Ledges, NewLedgesArePrefilledByScene) {
    struct Case {
        const char* scene;
        float factor;  // of the snow scene's pile
    } cases[] = {{"snow", 1}, {"autumn", 0.55f}, {"sakura", 0.55f}, {"rain", 0}, {"fireworks", 0}};
    std::vector<float> snowPile;
    for (const Case& c : cases) {
        // The same seed for each scene gives the same random shape, so the piles can be compared
        // column by column and differ by the factor alone.
        make(c.scene, 11);
        stage({}, Rect{300, 700, 600, 60});
        world->syncSurfaces(0.1f);
        ASSERT_TRUE(world->dockSurf) << c.scene;
        const std::vector<float>& h = world->dockSurf->h;
        // The first case must be the snow scene: its pile is kept as the measure for the others.
        if (snowPile.empty()) {
            snowPile = h;
            float mid = 0;
            for (int i = 100; i < 500; ++i) mid += h[i];
            // The mean of the 400 inner columns may lie between 4.5 and 10.5; the ends are left
            // out.
            EXPECT_NEAR(mid / 400, 7.5f, 7.5f * 0.4f);
        }
        for (int i = 100; i < 500; i += 37) EXPECT_NEAR(h[i], c.factor * snowPile[i], 1e-4) << c.scene;
    }
}

TEST_F(Ledges, TheWelcomeSnowfallStartsFromCleanLedges) {
    make("snow");
    // Has to be set before the first sync, because a pile is prefilled at the moment its ledge is
    // made.
    world->firstSnowAt = 0;
    stage({}, Rect{300, 700, 600, 60});
    world->syncSurfaces(0.1f);
    EXPECT_EQ(sum(world->dockSurf->h), 0.f);
    EXPECT_EQ(sum(world->grounds[0]->h), 0.f);
}

TEST_F(Ledges, WindowsOnlyGetPrefilledPilesEarlyInTheWorldsLife) {
    oneWindow({200, 300, 400, 200});
    EXPECT_GT(sum(ledge(7).h), 0.f);
    steps(60 * 3);
    world->desk.windows.push_back({8, {700, 300, 300, 200}});
    world->syncSurfaces(0.1f);
    // Read straight after the sync that made the ledge, so snow falling later cannot blur the
    // result: a window opened after three seconds starts bare.
    EXPECT_EQ(sum(ledge(8).h), 0.f);
}

TEST_F(Ledges, TheDockLedgeFollowsTheDock) {
    make("snow");
    settings.snowing.set(false);
    stage({}, Rect{300, 700, 600, 60});
    step();
    // A shared copy, so that the test can tell whether the Dock keeps the same ledge and can still
    // read alive once the world has let it go.
    auto dock = world->dockSurf;
    ASSERT_TRUE(dock);
    fill(*dock, 3);

    world->desk.dock = Rect{300, 710, 500, 50};  // narrower, lower by 10: remapped
    world->syncSurfaces(0.1f);
    EXPECT_EQ(world->dockSurf, dock);
    EXPECT_EQ(dock->n, 500);
    // A small move and a resize keep the snow: column 250 lies inside the new width of 500 and
    // still holds its 3.
    EXPECT_EQ(dock->h[250], 3.f);

    world->desk.dock = Rect{300, 600, 500, 160};  // top moved by 110: shed and emptied
    world->syncSurfaces(0.1f);
    EXPECT_EQ(sum(dock->h), 0.f);

    world->desk.dock.reset();
    world->syncSurfaces(0.1f);
    EXPECT_FALSE(world->dockSurf);
    EXPECT_FALSE(dock->alive);
    // Without a Dock the stage falls back to the ground of the first screen.
    EXPECT_EQ(world->stage(), world->grounds[0]);
}

TEST_F(Ledges, SwitchingSettlingOffShedsEveryWindowPile) {
    oneWindow({200, 300, 400, 200});
    settings.windowSnow.set(false);
    // The window is still open on the desk; the setting alone takes its ledge away.
    world->syncSurfaces(0.1f);
    EXPECT_TRUE(world->winSurf.empty());
    EXPECT_EQ(world->surfaces.size(), 1u) << "only the ground is left";
}

TEST_F(Ledges, StagePrefersTheDock) {
    make("snow");
    stage({}, Rect{300, 700, 600, 60});
    // Staging fills in the desktop, but ledges appear with the first step, so callers must expect
    // a null stage before it.
    EXPECT_EQ(world->stage(), nullptr);
    step();
    ASSERT_TRUE(world->dockSurf);
    EXPECT_EQ(world->stage(), world->dockSurf);
}

// ---- Piles on the world: spill, melt, shed, shake ----

TEST_F(Ledges, SpillIsThrownAsAClumpOnlyOnceMoreThanFiveGathered) {
    oneWindow({200, 300, 400, 200});
    Surface& s = ledge(7);
    fill(s, 0);
    world->clumps.clear();
    s.spill[0] = s.spill[1] = 0;
    s.h[0] = 1.6f;
    world->relaxSurface(s, 1.f / 60);
    // Half a unit slides over the end and is only gathered, since it is far below the 5 that make
    // a clump.
    EXPECT_NEAR(s.spill[0], 0.5f, 1e-6);
    EXPECT_TRUE(world->clumps.empty());

    s.spill[0] = 4.9f;
    // The same height again moves the same 0.5: 4.9 + 0.5 = 5.4 passes 5, so the whole store is
    // thrown and starts again at 0.
    s.h[0] = 1.6f;
    world->relaxSurface(s, 1.f / 60);
    EXPECT_EQ(s.spill[0], 0.f);
    ASSERT_EQ(world->clumps.size(), 1u);
    EXPECT_LT(world->clumps[0].v.x, 0.f) << "thrown off the left end";
}

TEST_F(Ledges, PausedPilesMeltOnWindowsButNotOnTheGround) {
    oneWindow({200, 300, 400, 200});
    world->fade = 0;
    Surface& s = ledge(7);
    Surface& g = *world->grounds[0];
    fill(s, 6);
    fill(g, 6);
    for (int i = 0; i < 60; ++i) {
        world->relaxSurface(s, 1.f / 60);
        world->relaxSurface(g, 1.f / 60);
    }
    // A fade of 0 is the paused state: within the 60 steps, one second, a window pile of 6 is gone
    // while the ground keeps all of its own.
    EXPECT_NEAR(s.h[200], 0, 1e-4);
    EXPECT_EQ(g.h[640], 6.f);
}

TEST_F(Ledges, ShedWithFractionOneEmptiesEveryColumnAndSmallChunksThrowNothing) {
    oneWindow({200, 300, 400, 200});
    Surface& s = ledge(7);
    fill(s, 0.04f);  // chunks of at most 12 columns hold at most 0.48
    world->clumps.clear();
    world->shed(s, {0, 0}, 1, 0.35f, std::nullopt);
    EXPECT_EQ(sum(s.h), 0.f);
    // The snow still leaves the ledge; 12 * 0.04 = 0.48 is just too little to be worth a clump, so
    // it vanishes unseen.
    EXPECT_TRUE(world->clumps.empty());

    fill(s, 3);
    world->shed(s, {0, -120}, 1, 0.35f, std::nullopt);
    EXPECT_EQ(sum(s.h), 0.f);
    EXPECT_FALSE(world->clumps.empty());
}

TEST_F(Ledges, ShakeOffEmptiesWindowsAndDockAndLeavesThirtyPercentOnTheGround) {
    make("snow");
    settings.snowing.set(false);
    staged::threeWindows(*world);
    step();
    for (auto& s : world->surfaces) fill(*s, 2);
    // He has no ledge and is not in the air, so the reaction checked below comes from the shaking
    // itself and not from a pile being shed under him.
    auto idle = std::make_shared<Snowman>();
    world->cast().men.push_back(idle);
    world->shakeAll();
    for (auto& [id, s] : world->winSurf) EXPECT_EQ(sum(s->h), 0.f);
    EXPECT_EQ(sum(world->dockSurf->h), 0.f);
    // 30 percent of 2. The ground is thinned evenly and not cleared like the windows and the Dock.
    EXPECT_FLOAT_EQ(world->grounds[0]->h[10], 0.6f);
    // The shake sets the speeds of the springs, not their positions, so the squash and the nod
    // develop over the steps that follow.
    EXPECT_EQ(idle->squash.v, -4.f);
    EXPECT_EQ(idle->headDy.v, -60.f);
    EXPECT_EQ(idle->squint, 0.5f);
}

} // namespace
