// A hat knocked off a snowman, as the cast writes it and the figure program draws
// it: in the colours it was worn in, and at rest standing on the snow.
#include "RenderFixture.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "world/Surface.h"
#include "world/World.h"

#include <array>
#include <string>

namespace {

class LooseHatTest : public RenderTest {
protected:
    Settings settings{std::make_unique<MemorySettingsStore>()};
    std::unique_ptr<World> world;
    std::shared_ptr<Snowman> man;

    // One 320 x 200 screen, its ground under 8 points of snow, one snowman on it.
    void SetUp() override {
        rng.s = 7;
        settings.sceneMode.set("snow");
        settings.snowmen.set(false);
        world = std::make_unique<World>(settings);
        world->desk.stage({Rect{0, 0, 320, 200}}, {0}, {}, std::nullopt);
        world->screensChanged();
        double now = 100;
        for (int i = 0; i < 3; ++i) world->advance(now += 1.0 / 60);
        ASSERT_FALSE(world->grounds.empty());
        world->fade = 1;
        std::fill(ground().h.begin(), ground().h.end(), 8.f);
        man = std::make_shared<Snowman>(1, 160, world->grounds[0], 10.f, 7.5f, 1, 0);
        man->act = Snowman::Act::idle;
        man->alpha = 1;
        man->wake = 1;
        man->y = ground().topAt(160);
        world->cast().men.push_back(man);
    }
    Surface& ground() { return *world->grounds[0]; }
    // The cast's figure records: the snowman's, then the loose hats'.
    std::vector<FigureGPU> figures() {
        std::vector<SpriteGPU> back, front, glass;
        std::vector<FigureGPU> out;
        world->cast().emit(back, out, front, glass);
        return out;
    }
    // Mean colour of the opaque pixels `pick` keeps two pixels deep (a hat's inside,
    // away from its soft edges blended with what lies under them).
    template <class Pick> std::array<double, 3> meanColour(Pick pick) const {
        std::array<double, 3> sum{};
        int n = 0;
        for (int y = 2; y + 2 < height; ++y)
            for (int x = 2; x + 2 < width; ++x) {
                bool inside = true;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) inside = inside && at(x + dx, y + dy).a == 255 && pick(x + dx, y + dy);
                if (inside) sum[0] += at(x, y).r, sum[1] += at(x, y).g, sum[2] += at(x, y).b, ++n;
            }
        EXPECT_GT(n, 40);
        for (double& c : sum) c /= std::max(n, 1);
        return sum;
    }
};

TEST_F(LooseHatTest, KeepsTheColoursItWasWornIn) {
    for (int hat = 1; hat <= 4; ++hat)
        for (int scarf : {0, 2}) {
            SCOPED_TRACE("hat " + std::to_string(hat) + " scarf " + std::to_string(scarf));
            world->cast().hats.clear();
            man->hat = hat;
            man->hatOn = true;
            man->scarf = scarf;
            const FigureGPU worn = figures().at(0);
            FigureGPU bare = worn;
            bare.f4.x = 0;
            FrameRecords f;
            f.gFigures = {bare};
            render(f, 640, 400, 2);
            const std::vector<uint8_t> without = pixels;
            f.gFigures = {worn};
            render(f, 640, 400, 2);
            // The hat's own pixels: where the worn hat changed the picture.
            const auto onHead = meanColour([&](int x, int y) {
                return std::memcmp(&pixels[(size_t(y) * width + x) * 4], &without[(size_t(y) * width + x) * 4], 4) != 0;
            });

            world->cast().knockHat(*man, 1);
            const std::vector<FigureGPU> now = figures();
            ASSERT_EQ(now.size(), 2u);
            FigureGPU loose = now[1];
            loose.f1.z = 0;  // as it was worn, upright
            f.gFigures = {loose};
            render(f, 640, 400, 2);
            const auto alone = meanColour([](int, int) { return true; });
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(alone[c], onHead[c], 6) << "channel " << c;
        }
}

TEST_F(LooseHatTest, AtRestItStandsOnThePile) {
    for (int hat = 1; hat <= 4; ++hat) {
        world->cast().hats.clear();
        man->hat = hat;
        man->hatOn = true;
        world->cast().knockHat(*man, 1);
        Hat& h = world->cast().hats.back();
        h.p = {100, 150};
        h.rot = 0;
        h.resting = true;
        h.surf = world->grounds[0];
        world->cast().updateHats(1.f / 60);  // it rides the pile
        const float top = ground().topAt(h.p.x);
        const FigureGPU loose = figures().back();
        ASSERT_EQ(loose.f4.w, 1.f);
        for (float scale : {1.0f, 2.0f}) {
            SCOPED_TRACE("hat " + std::to_string(hat) + " at " + std::to_string(scale) + "x");
            FrameRecords f;
            f.gFigures = {loose};
            render(f, int(320 * scale), int(200 * scale), scale);
            int lowest = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (at(x, y).a >= 128) lowest = y;
            ASSERT_GE(lowest, 0);
            EXPECT_NEAR((lowest + 0.5f) / scale, top, 1.0f + 0.5f / scale) << "the pile's top lies at " << top;
        }
    }
}

}  // namespace
