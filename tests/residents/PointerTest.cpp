// The pointer and the residents: the user's snowball (the hold gesture, then a click),
// picking a resident up, carrying it and dropping it, riders on a dragged or shaken
// window, a startling bang, and nothing left stuck when the residents or the scene
// are switched off in the middle of play.
#include "CastFixture.h"
#include "residents/CastMath.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class Pointer : public CastTest {
protected:
    // A quiet desk: a Dock 1100 wide and one window, the scene faded in.
    void quietDesk() {
        make("snow");
        quiet();
        stageDock(1100, {{7, {300, 300, 400, 200}}});
        steps(90);  // the scene fades in
        std::fill(dock().h.begin(), dock().h.end(), 5.f);
    }
};

TEST_F(Pointer, TheUsersSnowballFromTheHoldGestureHitsASnowmanThatThrowsBack) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    steps(2);
    const float2 aim{m->bodyCenter().x + 30, m->bodyCenter().y - 30};  // near, not on it
    // Alt held alone, then a click, as the overlay passes it on.
    settings.snowmen.set(true);  // the gesture is for the residents
    world->scripted->option = true;
    world->scripted->cursor = aim;
    steps(12);
    ASSERT_TRUE(world->playMode);
    world->userClick(world->cursor);
    ASSERT_EQ(cast().shots.size(), 1u);
    const Shot shot = cast().shots[0];
    EXPECT_EQ(shot.kind, Shot::Kind::fromViewer);
    EXPECT_EQ(shot.lock.lock(), m) << "it homes on the snowman near the click";
    EXPECT_EQ(shot.start.y, 840.f) << "from 40 points below the screen";
    EXPECT_GE(shot.T, 0.3f);
    EXPECT_LE(shot.T, 0.55f);
    world->scripted->option = false;
    m->walkTo = m->x + 60;  // it walks away during the flight
    m->act = Act::walk;
    ASSERT_TRUE(stepUntil([&] { return cast().shots.empty(); }, 40));
    EXPECT_EQ(m->act, Act::recoil) << "hit where it walked to";
    ASSERT_TRUE(m->grudge);
    EXPECT_TRUE(m->grudge->isGlass());
    // It throws back at the pointer.
    ASSERT_TRUE(stepUntil([&] { return !cast().splats.empty(); }, 60 * 4));
    EXPECT_EQ(cast().splats[0].p, world->cursor);
}

TEST_F(Pointer, TheUsersSnowballLocksOnByBodyOrHeadDistance) {
    quietDesk();
    // A tall resident, so that a point can be near the head and far from the body.
    auto m = place(world->dockSurf, 600);
    m->bodyR = 30;
    m->headR = 10;
    const float2 head = m->headCenter();
    struct Case {
        float above;  // points above the head centre
        bool locks;
    };
    for (const Case c : {Case{30, true}, Case{32, false}}) {
        cast().shots.clear();
        const float2 P{head.x, head.y - c.above};
        ASSERT_GT(castmath::distance(P, m->bodyCenter()), 57.f);
        cast().userThrow(P);
        ASSERT_EQ(cast().shots.size(), 1u);
        EXPECT_EQ(cast().shots[0].lock.lock() != nullptr, c.locks) << c.above;
    }
    cast().shots.clear();
    cast().userThrow({5000, 300});
    EXPECT_TRUE(cast().shots.empty()) << "a click outside every screen throws nothing";
}

TEST_F(Pointer, TheUsersSnowballLandsOnWhatIsThere) {
    quietDesk();
    Surface& win = ledge(7);
    std::fill(win.h.begin(), win.h.end(), 10.f);
    struct Case {
        const char* what;
        float2 at;
        bool digsWindow;
        bool clumps;
    };
    const float top = win.topAt(500);
    for (const Case c : {Case{"a window's pile", {500, top - 8}, true, true},
                         Case{"a screen's bottom: a puff in the air", {60, 798}, false, true},
                         Case{"thin air", {900, 150}, false, true}}) {
        SCOPED_TRACE(c.what);
        const float before = win.total();
        world->clumps.clear();
        cast().userImpact(c.at);
        EXPECT_EQ(win.total() < before, c.digsWindow);
        EXPECT_EQ(!world->clumps.empty(), c.clumps);
        EXPECT_LE(world->clumps.size(), 14u);
    }

    // A ball being rolled bursts and its builder throws back at the pointer.
    auto m = place(world->dockSurf, 600);
    auto ball = std::make_shared<Ball>(float2{640, dock().topAt(640) - 8}, 9.f, world->dockSurf);
    cast().balls.push_back(ball);
    auto project = std::make_shared<Project>();
    project->stage = 1;
    project->body = ball;
    m->project = project;
    m->act = Act::build;
    cast().userImpact(ball->p);
    EXPECT_FALSE(m->project);
    EXPECT_EQ(m->act, Act::recoil);
    ASSERT_TRUE(m->grudge);
    EXPECT_TRUE(m->grudge->isGlass()) << "without a roll of the dice";
    step();
    EXPECT_TRUE(cast().balls.empty());
}

TEST_F(Pointer, GrabCarryAndDropOntoAWindow) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    steps(2);
    EXPECT_FALSE(cast().grab({100, 100})) << "nothing under the pointer";
    EXPECT_FALSE(cast().holding());
    EXPECT_EQ(m->act, Act::idle);

    const float2 at = m->bodyCenter();
    EXPECT_TRUE(cast().hitTest(at));
    world->scripted->cursor = at;
    step();
    ASSERT_TRUE(cast().grab(at));
    EXPECT_EQ(m->act, Act::carried);
    EXPECT_TRUE(cast().holding());
    EXPECT_FALSE(m->surf.lock());
    EXPECT_FALSE(cast().hitTest(at)) << "a carried resident is busy";

    // Carried over the window, held still, let go: it drops onto the window's pile.
    const float2 over{500, 200};
    for (int i = 1; i <= 30; ++i) {
        world->scripted->cursor = {at.x + (over.x - at.x) * i / 30, at.y + (over.y - at.y) * i / 30};
        step();
    }
    steps(40);
    EXPECT_NEAR(m->x, over.x - cast().grabOffset.x, 0.5f) << "feet kept under the pointer";
    cast().release();
    EXPECT_FALSE(cast().holding());
    EXPECT_EQ(m->act, Act::air);
    EXPECT_LT(castmath::length(m->v), 30.f) << "a pointer at rest drops it straight down";
    ASSERT_TRUE(stepUntil([&] { return m->act != Act::air; }, 120));
    EXPECT_EQ(m->surf.lock(), world->winSurf.at(7));
}

TEST_F(Pointer, AFlingIsCappedAt1500PointsPerSecond) {
    quietDesk();
    struct Case {
        float2 cursorV, expected;
    };
    for (const Case c : {Case{{3000, 0}, {1500, 0}}, Case{{-1200, -1600}, {-900, -1200}}, Case{{300, 0}, {300, 0}}}) {
        cast().men.clear();
        auto m = place(world->dockSurf, 600);
        steps(2);
        ASSERT_TRUE(cast().grab(m->bodyCenter()));
        world->cursorV = c.cursorV;
        cast().release();
        EXPECT_NEAR(m->v.x, c.expected.x, 0.01f);
        EXPECT_NEAR(m->v.y, c.expected.y, 0.01f);
    }
}

TEST_F(Pointer, ADraggedWindowCarriesItsRidersAndALargeShedThrowsThemOff) {
    quietDesk();
    const auto win = world->winSurf.at(7);
    auto m = place(win, 450);
    auto ball = std::make_shared<Ball>(float2{560, win->topAt(560) - 5}, 6.f, win);
    cast().balls.push_back(ball);
    // A hat of somebody on the Dock (its owner would fetch it from its own ledge only).
    auto owner = place(world->dockSurf, 900);
    owner->hatOn = false;
    Hat hat;
    hat.p = {620, win->topAt(620) + 0.6f};
    hat.owner = owner;
    hat.resting = true;
    hat.surf = win;
    cast().hats.push_back(hat);
    steps(5);

    for (int i = 0; i < 20; ++i) {
        world->desk.windows[0].rect.x += 4;
        step();
    }
    steps(5);
    EXPECT_FLOAT_EQ(m->x, 530);
    EXPECT_FLOAT_EQ(ball->p.x, 640);
    ASSERT_EQ(cast().hats.size(), 1u);
    EXPECT_FLOAT_EQ(cast().hats[0].p.x, 700);

    // A light shake keeps everyone on; a large one throws the riders off.
    struct Case {
        float fraction;
        bool thrown;
    };
    for (const Case c : {Case{0.39f, false}, Case{0.4f, true}}) {
        cast().surfaceShed(*win, {200, -50}, c.fraction);
        EXPECT_EQ(m->act == Act::air, c.thrown) << c.fraction;
        EXPECT_EQ(ball->surf.expired(), c.thrown);
        EXPECT_EQ(cast().hats[0].resting, !c.thrown);
    }
    EXPECT_LE(m->v.y, -110.f) << "thrown upward";
    EXPECT_FLOAT_EQ(m->v.x, 64);
    EXPECT_EQ(cast().hats[0].v, (float2{80, -60}));
    // They come down again (on whatever is below them); the ball shatters there.
    ASSERT_TRUE(stepUntil([&] { return m->act != Act::air && cast().balls.empty(); }, 240));
    EXPECT_TRUE(m->surf.lock());
}

TEST_F(Pointer, ABangStartlesTheResidentsWithin260Points) {
    quietDesk();
    auto near = place(world->dockSurf, 400);
    auto far = place(world->dockSurf, 800);
    const float2 c = near->bodyCenter();
    // 250 points from the near one's body centre, 270 from the far one's.
    const float2 bang{c.x + 250, c.y};
    far->x = bang.x + 270;
    far->y = near->y;
    cast().startle(bang);
    EXPECT_EQ(near->mouth, -1.f);
    EXPECT_LT(near->squash.v, 0.f);
    EXPECT_NE(far->mouth, -1.f);
    EXPECT_EQ(far->squash.v, 0.f);
}

// Switching the residents off, or the scene away, in the middle of play.
TEST_F(Pointer, SwitchingOffMidPlayLeavesNothingStuck) {
    enum class Play { carry, build, throwing };
    enum class Switch { snowmenOff, sceneChange };
    for (const Switch sw : {Switch::snowmenOff, Switch::sceneChange}) {
        for (const Play play : {Play::carry, Play::build, Play::throwing}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(sw)) + "/" + std::to_string(static_cast<int>(play)));
            make("snow");
            quiet();
            stageDock(1100);
            step();
            world->firstSnowAt.reset();  // births at once, not after a welcome snowfall
            settings.snowmen.set(true);
            ASSERT_TRUE(stepUntil([&] { return cast().men.size() == 3 && cast().men.back()->act == Act::idle; }, 60 * 10));
            std::fill(dock().h.begin(), dock().h.end(), 6.f);
            auto a = cast().men[0];
            auto b = cast().men[2];
            switch (play) {
            case Play::carry:
                ASSERT_TRUE(cast().grab(a->bodyCenter()));
                steps(5);
                break;
            case Play::build: {
                auto p = std::make_shared<Project>();
                p->dir = a->x < 600 ? 1.f : -1.f;
                p->targetBody = 12;
                p->targetHead = 9;
                a->project = p;
                a->act = Act::build;
                a->t = 0;
                ASSERT_TRUE(stepUntil([&] { return !a->project || a->project->stage == 5; }, 60 * 90));
                ASSERT_TRUE(a->project);
                break;
            }
            case Play::throwing:
                cast().startThrow(*a, Target::snowman(b), 0);
                ASSERT_TRUE(stepUntil([&] { return !cast().shots.empty(); }, 120));
                break;
            }
            if (sw == Switch::snowmenOff) {
                settings.snowmen.set(false);
            } else {
                settings.sceneMode.set("rain");
            }
            steps(3);
            // Switched off, the pointer holds nobody (the overlay stops taking clicks).
            if (sw == Switch::snowmenOff) { EXPECT_FALSE(cast().holding()); }
            cast().release();  // a mouse-up after the switch
            steps(60 * 5);
            EXPECT_FALSE(cast().holding());
            EXPECT_TRUE(cast().balls.empty());
            EXPECT_TRUE(cast().shots.empty()) << "a ball in flight still lands";
            for (const auto& m : cast().men) {
                EXPECT_NE(m->act, Act::carried);
                EXPECT_FALSE(m->project);
            }
            if (sw == Switch::snowmenOff) {
                EXPECT_TRUE(cast().men.empty()) << "everyone sank away, the held one too";
            } else {
                EXPECT_EQ(world->scene, SceneID::rain);
                for (const auto& m : cast().men) EXPECT_EQ(m->species, Species::frog);
            }
        }
    }
}

TEST_F(Pointer, AResidentNoLongerHeldFalls) {
    quietDesk();
    auto m = place(world->dockSurf, 600);
    steps(2);
    ASSERT_TRUE(cast().grab(m->bodyCenter()));
    cast().grabbed.reset();  // the hand let go by some other way
    step();
    EXPECT_EQ(m->act, Act::air);
}

} // namespace
