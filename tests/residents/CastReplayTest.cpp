// The same seed on the same staged desktop replays bit for bit with residents on.
#include "CastFixture.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class CastReplay : public CastTest {
protected:
    std::set<Act> seen;
    bool sawBall = false, sawShot = false, sawUserShot = false, grabbed = false;
    std::string state;

    // A free resident on the Dock starts a snowman, if none is being built.
    void startBuild() {
        for (const auto& m : cast().men) {
            if (m->project) return;
        }
        for (const auto& m : cast().men) {
            if (!m->isFree() || m->surf.lock() != world->dockSurf) continue;
            auto p = std::make_shared<Project>();
            p->dir = m->x < 640 ? 1.f : -1.f;
            p->targetBody = 12;
            p->targetHead = 9;
            m->project = p;
            m->act = Act::build;
            m->t = 0;
            return;
        }
    }

    // 3000 steps of the shared three-window desktop with the residents on: the
    // pointer rests by a head, then sweeps, and a window is dragged back and forth;
    // meanwhile they fight and build, the user throws snowballs and picks one up.
    uint64_t run(uint64_t seed) {
        make("snow", seed);
        cast().demo = true;
        staged::threeWindows(*world);
        seen.clear();
        sawBall = sawShot = sawUserShot = grabbed = false;
        for (int i = 0; i < 3000; ++i) {
            const float t = static_cast<float>(i) / 60;
            if (i < 900 || cast().men.empty()) {
                world->scripted->cursor = {640 + 400 * std::sin(t), 300 + 200 * std::cos(1.3f * t)};
            } else if (i < 1800) {
                const float2 head = cast().men.front()->headCenter();
                world->scripted->cursor = {std::round(head.x) + 40, std::round(head.y) - 50};
            } else {
                world->scripted->cursor = {640 + 500 * std::sin(9 * t), 700};
            }
            if (i % 600 == 300) {
                for (Win& w : world->desk.windows)
                    if (w.id == 301) w.rect.x += (i / 600) % 2 ? -60 : 60;
            }
            if (!cast().men.empty() && i % 400 == 250) cast().userThrow(cast().men.back()->bodyCenter());
            if (!cast().men.empty() && i == 2400) grabbed = cast().grab(cast().men.front()->bodyCenter());
            if (i == 2460) cast().release();
            if (i % 300 == 100) startBuild();  // the Dock is too short for the director to build on
            step();
            for (const auto& m : cast().men) seen.insert(m->act);
            sawBall |= !cast().balls.empty();
            for (const Shot& s : cast().shots) (s.kind == Shot::Kind::fromViewer ? sawUserShot : sawShot) = true;
        }
        state = cast().stateText();
        return staged::hashWorld(*world);
    }
};

TEST_F(CastReplay, SameSeedSameWorldDifferentSeedDifferentWorld) {
    const uint64_t a = run(7);
    const std::set<Act> actsA = seen;
    const size_t figures = world->frame.gFigures.size();
    const std::string stateA = state;
    EXPECT_TRUE(sawBall) << "a snowman was built";
    EXPECT_TRUE(sawShot) << "snowballs were thrown";
    EXPECT_TRUE(sawUserShot);
    EXPECT_TRUE(grabbed);
    const uint64_t b = run(7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(state, stateA);
    EXPECT_EQ(seen, actsA);
    EXPECT_GE(figures, 2u) << "the residents are in the frame";
    EXPECT_GE(actsA.size(), 4u) << "they did things: rise, idle, walk and more";
    EXPECT_NE(run(8), a);
}

} // namespace
