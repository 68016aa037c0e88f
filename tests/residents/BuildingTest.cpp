// Building snowmen: a project runs through its stages to a new resident; balls lie on,
// stack on, melt into and fall from their ledges; a builder that is interrupted leaves
// no ball hanging in the air.
#include "CastFixture.h"

#include <cmath>
#include <numbers>

namespace {

using Act = Snowman::Act;

class Building : public CastTest {
protected:
    // A quiet Dock 1100 wide with an even pile, and one resident on it.
    std::shared_ptr<Snowman> quietBuilder(float snow, float x = 500) {
        make("snow");
        quiet();
        stageDock(1100);
        step();
        std::fill(dock().h.begin(), dock().h.end(), snow);
        return place(world->dockSurf, x);
    }

    // Gives m a project as the director does, rolling toward +1.
    std::shared_ptr<Project> startProject(Snowman& m, float targetBody = 12.f) {
        auto p = std::make_shared<Project>();
        p->dir = 1;
        p->targetBody = targetBody;
        p->targetHead = targetBody * 0.74f;
        m.project = p;
        m.act = Act::build;
        m.t = 0;
        return p;
    }

    // Steps until the builder's project has reached `stage` (or ended).
    bool untilStage(Snowman& m, int stage, int limit = 60 * 90) {
        return stepUntil([&] { return !m.project || m.project->stage >= stage; }, limit);
    }
};

TEST_F(Building, AProjectRunsThroughItsStagesToANewSnowmanFacingItsBuilder) {
    struct Case {
        const char* ledge;
        float snow;             // pile height everywhere, points
        float bodyLo, bodyHi;   // radius of the new snowman's lower ball, world points
    };
    // On a bare ledge the balls do not grow: 520 points of rolling end each stage.
    for (const Case c : {Case{"deep snow", 8, 12 - 0.05f, 13.5f}, Case{"bare", 0, 3.2f, 3.6f}}) {
        SCOPED_TRACE(c.ledge);
        auto m = quietBuilder(c.snow);
        const float snowBefore = dock().total();
        auto project = startProject(*m);
        std::vector<int> stages;
        std::shared_ptr<Ball> body, head;
        const int firstNew = cast().nextId;
        const bool done = stepUntil([&] {
            if (m->project && (stages.empty() || stages.back() != m->project->stage)) stages.push_back(m->project->stage);
            if (!body) body = project->body.lock();
            if (!head) head = project->head.lock();
            if (head && project->stage == 5) { EXPECT_TRUE(head->carried); }
            if (c.snow == 0) std::fill(dock().h.begin(), dock().h.end(), 0.f);  // no snow falls on it
            return cast().men.size() == 2;
        }, 60 * 150);
        ASSERT_TRUE(done) << "stuck in stage " << (m->project ? m->project->stage : -1);
        EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        ASSERT_TRUE(body && head);

        const auto born = cast().men.back();
        EXPECT_EQ(born->id, firstNew);
        EXPECT_EQ(cast().nextId, firstNew + 1);
        EXPECT_EQ(born->act, Act::rise);
        EXPECT_EQ(born->surf.lock(), world->dockSurf) << "the builder's ledge";
        EXPECT_EQ(born->side, -m->side) << "it faces its builder";
        EXPECT_EQ(born->x, body->p.x) << "where the first ball lay";
        EXPECT_NEAR(born->bodyR * 1.3f, body->r, 1e-4);
        EXPECT_NEAR(born->headR * 1.3f, head->r, 1e-4);
        EXPECT_GE(body->r, c.bodyLo);
        EXPECT_LE(body->r, c.bodyHi);
        EXPECT_LT(head->r, body->r + 0.5f);
        EXPECT_TRUE(cast().balls.empty()) << "both balls went into the snowman";
        EXPECT_FALSE(m->project);
        EXPECT_EQ(m->act, Act::wave) << "it waves at its work";
        EXPECT_FALSE(cast().stars.empty()) << "a sparkle";
        if (c.snow > 0) { EXPECT_LT(dock().total(), snowBefore) << "the balls were rolled out of the pile"; }
        steps(60);
        EXPECT_EQ(born->wake, 1.f) << "it comes alive";
        EXPECT_TRUE(born->standing());
    }
}

TEST_F(Building, RollingTurnsBeforeTheEndsOfAShortStretch) {
    auto m = quietBuilder(8, 600);
    // Cover all but 160 points of the Dock's pile around the builder.
    Surface& s = dock();
    for (int c = 0; c < s.n; ++c) {
        const float x = s.x0 + static_cast<float>(c);
        s.vis[static_cast<size_t>(c)] = x > 520 && x < 680;
    }
    startProject(*m);
    const auto [lo, hi] = cast().span(*m);
    float most = 0, least = 1e9f;
    bool rolled = stepUntil([&] {
        if (const auto b = m->project ? m->project->body.lock() : nullptr; b && m->project->stage == 1) {
            most = std::max(most, b->p.x);
            least = std::min(least, b->p.x);
        }
        return !m->project || m->project->stage >= 2;
    }, 60 * 120);
    ASSERT_TRUE(rolled);
    EXPECT_LE(most, hi - 30 + 16) << "turned about 30 points before the end";
    EXPECT_GE(least, lo - 16);
    EXPECT_TRUE(m->standing());
}

TEST_F(Building, ABuilderInterruptedWhileCarryingLetsTheBallGoAndItMeltsAway) {
    enum class How { hit, grab, shed };
    for (const How how : {How::hit, How::grab, How::shed}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto m = quietBuilder(8);
        auto project = startProject(*m);
        ASSERT_TRUE(untilStage(*m, 5));
        ASSERT_TRUE(m->project) << "reached stage 5";
        steps(20);
        auto head = project->head.lock();
        ASSERT_TRUE(head && head->carried);
        const float2 pointAt = m->bodyCenter();
        switch (how) {
        case How::hit: cast().hit(*m, pointAt, 1, std::nullopt, 0); break;
        case How::grab: ASSERT_TRUE(cast().grab(pointAt)); break;
        case How::shed: cast().surfaceShed(dock(), {0, 0}, 1); break;  // the Dock only wobbles
        }
        if (how == How::shed) {
            EXPECT_TRUE(m->project) << "a shake of the Dock leaves the builder at work";
            continue;
        }
        EXPECT_FALSE(m->project);
        EXPECT_FALSE(head->carried) << "no ball is left hanging";
        cast().release();
        // It comes down onto the pile and lies there, then melts after 45 s.
        steps(60);
        EXPECT_NEAR(head->p.y, dock().topAt(head->p.x) - head->r + std::min(1.2f, 0.12f * head->r), 0.5f);
        ASSERT_TRUE(stepUntil([&] { return cast().balls.empty(); }, 60 * 160)) << "melted away";
        EXPECT_GT(head->age, 45.f);
    }
}

TEST_F(Building, BallsStackLieMeltAndFall) {
    make("snow");
    quiet();
    stageDock(1100, {{7, {300, 300, 400, 200}}});
    step();
    const auto win = world->winSurf.at(7);
    std::fill(dock().h.begin(), dock().h.end(), 4.f);

    // Stacked: the upper one rests on the lower one while that lasts.
    auto lower = std::make_shared<Ball>(float2{800, 700}, 10.f, world->dockSurf);
    auto upper = std::make_shared<Ball>(float2{800.2f, 650}, 6.f, world->dockSurf);
    // Lying on a window that will close.
    auto falling = std::make_shared<Ball>(float2{500, 290}, 8.f, win);
    cast().balls = {upper, lower, falling};
    steps(2);  // the upper ball is placed before the lower one, a step behind it
    EXPECT_NEAR(lower->p.y, dock().topAt(800) - 10 + 1.2f, 1e-3);
    EXPECT_NEAR(upper->p.y, lower->p.y - 0.94f * 10 - 0.92f * 6, 1e-3) << "stacked on the lower ball";
    EXPECT_NEAR(falling->p.y, win->topAt(500) - 8 + 0.96f, 1e-3);

    // The window closes: the ball drops and shatters on the Dock's pile below.
    // Snow falls all along the Dock meanwhile: compare with a stretch as wide elsewhere.
    auto stretch = [&](float x) {
        float sum = 0;
        for (int c = 0; c < dock().n; ++c) {
            if (std::fabs(dock().x0 + static_cast<float>(c) - x) < 40) sum += dock().h[static_cast<size_t>(c)];
        }
        return sum;
    };
    const float here = stretch(500), there = stretch(1000);
    world->desk.windows.clear();
    ASSERT_TRUE(stepUntil([&] { return falling->r == 0; }, 120));
    EXPECT_EQ(std::count(cast().balls.begin(), cast().balls.end(), falling), 0);
    const float gained = (stretch(500) - here) - (stretch(1000) - there);
    EXPECT_GT(gained, 0.6f * std::numbers::pi_v<float> * 64 * 0.8f) << "its snow is on the Dock below";

    // After 45 s both melt back into the pile, the upper one still resting on the lower.
    ASSERT_TRUE(stepUntil([&] { return lower->age > 46; }, 60 * 50));
    EXPECT_LT(lower->r, 10.f);
    EXPECT_NEAR(upper->p.y, lower->p.y - 0.94f * lower->r - 0.92f * upper->r, 0.05f);
    ASSERT_TRUE(stepUntil([&] { return cast().balls.empty(); }, 60 * 120));
}

TEST_F(Building, AStalledProjectIsGivenUpSoTheNextCanStart) {
    auto m = quietBuilder(8);
    auto project = startProject(*m);
    ASSERT_TRUE(untilStage(*m, 2));
    // No room either side of the first ball: the builder would look left and right for good.
    Surface& s = dock();
    const auto body = project->body.lock();
    ASSERT_TRUE(body);
    for (int c = 0; c < s.n; ++c) {
        const float x = s.x0 + static_cast<float>(c);
        s.vis[static_cast<size_t>(c)] = std::fabs(x - body->p.x) < 50;
    }
    ASSERT_TRUE(stepUntil([&] { return !m->project; }, 60 * 125));
    EXPECT_TRUE(m->standing());
    EXPECT_NE(m->act, Act::build);
}

} // namespace
