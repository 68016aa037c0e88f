// A scene whose clocks have run for twenty days draws the same pixels as on its
// first day: every time the GPU gets, or a look made from one, is kept small.
#include "RenderFixture.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "scenes/Fireworks.h"
#include "scenes/NewYear.h"
#include "world/World.h"

#include <string>

namespace {

class LongRunTest : public RenderTest {};

TEST_F(LongRunTest, TwentyDaysOnASceneDrawsAsOnItsFirstDay) {
    // The frame as the world builds it, its clocks started at `start` seconds.
    auto frame = [&](const std::string& scene, double start) {
        rng.s = 11;
        Settings settings{std::make_unique<MemorySettingsStore>()};
        settings.sceneMode.set(scene);
        World world(settings);
        world.desk.stage({Rect{0, 0, 320, 200}}, {20}, {}, std::nullopt);
        world.screensChanged();
        world.time = start + 7.25;
        if (scene == "fireworks") {
            // A shell bursts and a sparkler spark flies; the stars age 0.7 s in
            // steps a double adds exactly at either start.
            Fireworks& fw = world.fireworks();
            fw.clock = start;
            fw.update(0);
            fw.burst(Shell::kiku, {160, 80}, 0.6f, 2, 5);
            fw.spark({90, 140}, 0, 0, std::nullopt, std::nullopt, 1);
            fw.smoke.clear();  // each puff's look is seeded by its birth time
            for (int i = 0; i < 45; ++i) fw.update(1.f / 64);
            EXPECT_GT(fw.stars.size(), 100u);
        } else {
            // The lanterns hang and flicker.
            NewYear& ny = world.newYear();
            ny.active = true;
            ny.update(1.f / 60, {0, 0}, false);
            EXPECT_FALSE(ny.hangs.empty());
        }
        world.fade = 1;
        world.buildFrame();
        render(world.frame, 320, 200);
        return pixels;
    };
    const double twentyDays = 20 * 86400.0;
    for (const char* scene : {"fireworks", "lunarNewYear"}) {
        SCOPED_TRACE(scene);
        const std::vector<uint8_t> first = frame(scene, 0);
        EXPECT_GT(litPixels(), 500);
        const std::vector<uint8_t> later = frame(scene, twentyDays);
        EXPECT_EQ(differingBytes(first, later), 0u);
    }
}

}  // namespace
