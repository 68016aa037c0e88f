// The same seed on the same staged desktop replays bit for bit.
#include "WorldFixture.h"

#include <cmath>

namespace {

class Replay : public WorldTest {
protected:
    // 3000 steps with a pointer sweeping through the snow and a window dragged
    // back and forth, so shedding, clumps and puffs all take part.
    uint64_t run(uint64_t seed) {
        make("snow", seed);
        staged::threeWindows(*world);
        for (int i = 0; i < 3000; ++i) {
            const float t = static_cast<float>(i) / 60;
            world->scripted->cursor = {640 + 400 * std::sin(t), 300 + 200 * std::cos(1.3f * t)};
            world->scripted->down = (i / 600) % 2 == 1;
            if (i % 600 == 300) {
                for (Win& w : world->desk.windows)
                    if (w.id == 301) w.rect.x += (i / 600) % 2 ? -60 : 60;
            }
            if (i == 1500) world->shakeAll();
            step();
        }
        return staged::hashWorld(*world);
    }
};

TEST_F(Replay, SameSeedSameWorldDifferentSeedDifferentWorld) {
    const uint64_t a = run(7);
    const size_t flakes = world->flakes.size();
    const uint64_t b = run(7);
    EXPECT_EQ(a, b);
    EXPECT_GT(flakes, 500u);
    EXPECT_NE(run(8), a);
}

} // namespace
