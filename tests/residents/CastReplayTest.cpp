// The same seed on the same staged desktop replays bit for bit with residents on.
#include "CastFixture.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

class CastReplay : public CastTest {
protected:
    std::set<Act> seen;

    // 3000 steps of the shared three-window desktop with the residents on: the
    // pointer rests by a head, then sweeps, and a window is dragged back and forth.
    uint64_t run(uint64_t seed) {
        make("snow", seed);
        cast().demo = true;
        staged::threeWindows(*world);
        seen.clear();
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
            step();
            for (const auto& m : cast().men) seen.insert(m->act);
        }
        return staged::hashWorld(*world);
    }
};

TEST_F(CastReplay, SameSeedSameWorldDifferentSeedDifferentWorld) {
    const uint64_t a = run(7);
    const std::set<Act> actsA = seen;
    const size_t figures = world->frame.gFigures.size();
    const uint64_t b = run(7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(seen, actsA);
    EXPECT_GE(figures, 2u) << "the residents are in the frame";
    EXPECT_GE(actsA.size(), 4u) << "they did things: rise, idle, walk and more";
    EXPECT_NE(run(8), a);
}

} // namespace
