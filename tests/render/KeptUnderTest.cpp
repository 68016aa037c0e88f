// Whole frames with their piles kept between frames against the same frames with
// the piles drawn anew.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "platform/gl/OffscreenTarget.h"
#include "render/KeptUnder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The largest difference of a channel, and how many channels differ by more than a level.
std::pair<int, size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = a.size() == b.size() ? 0 : 255;
    size_t past = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        most = std::max(most, d);
        past += d > 1;
    }
    return {most, past};
}

}  // namespace

// Leaves landing on and lifting from their piles, a Halloween night with its moon,
// snow piling up, petals settling, fireworks (drawn straight while stars fly), and
// a window sliding over the ground's pile: the kept layer redraws only what
// changed, and the frame differs from one drawn anew by at most the rounding of
// the layer.
TEST_F(RenderTest, KeptUnderLayerMatchesItsGroupsDrawnAnewFrameAfterFrame) {
    struct Case {
        const char* scene;
        uint64_t seed;
        int seconds;
        float scale;
        bool halloween;     // the night, the moon and the pumpkins
        double mostRedrawn;  // of the frame, on average (firework smoke drifts on every frame)
    };
    for (const Case& c : {Case{"autumn", 3, 90, 1, false, 0.1}, Case{"autumn", 4, 60, 1, true, 0.1},
                          Case{"snow", 7, 40, 1, false, 0.1}, Case{"sakura", 5, 60, 2, false, 0.1},
                          Case{"fireworks", 9, 30, 1, false, 0.5}}) {
        SCOPED_TRACE(std::string(c.scene) + (c.halloween ? " at Halloween" : ""));
        if (c.halloween) setenv("ORVANE_HALLOWEEN", "1", 1);
        StagedDesk desk(c.scene, c.seed, c.seconds);
        unsetenv("ORVANE_HALLOWEEN");
        const int W = int(desk.W * c.scale), H = int(desk.H * c.scale);
        auto kept = OffscreenTarget::create(W, H), anew = OffscreenTarget::create(W, H);
        ASSERT_TRUE(kept && anew);
        auto draw = [&](OffscreenTarget& target, const FrameRecords& records, bool keep) {
            target.clear(0.1f, 0.1f, 0.12f, 1);  // an opaque desktop, as a film's backdrop
            target.bind();
            renderer()->keepUnder(keep);
            renderer()->encode(records, arena, desk.rect, c.scale);
            return target.readBGRA();
        };
        long long redrawn = 0, still = 0, partial = 0;
        for (int i = 0; i < 14; ++i) {
            desk.advance(30);
            FrameRecords records = desk.world->frame;
            ASSERT_FALSE(records.gPiles.empty());
            // Frames without their stars now and then: the layer, left while stars
            // flew, takes up the frame from where it was drawn last.
            if (!records.gStars.empty() && i % 3 != 0) records.gStars.clear();
            const bool windowMoves = i >= 8 && i <= 11;  // slides, then jumps back
            if (i >= 8 && i < 11 && records.gOcc.size() > 1) {  // down over the ground's pile
                float4& front = records.gOcc[1];
                front.x += float(i - 7) * 40;
                front.y = float(desk.rect.y + desk.rect.height) - 0.5f * front.w;
            }
            const std::vector<uint8_t> a = draw(*kept, records, true);
            // While stars fly the frame is drawn straight, its layer left as it was.
            const KeptUnder* layer = renderer()->keptUnder();
            const long long n = layer && records.gStars.empty() ? layer->redrawnPixels() : 0;
            if (i > 0 && !windowMoves) redrawn += n, ++still;
            if (n > 0 && n < (long long)W * H) ++partial;
            const std::vector<uint8_t> b = draw(*anew, records, false);
            // Translucent sprites piled deep (firework smoke) round a level more now
            // and then: a few channels in a hundred thousand, where a layer not redrawn
            // would be off by tens of levels over whole shapes.
            const auto [most, past] = differences(a, b);
            ASSERT_LE(most, 2) << "frame " << i;
            ASSERT_LT(past, a.size() / 10000) << "frame " << i;
        }
        renderer()->keepUnder(false);
        EXPECT_GT(partial, 0) << "no frame redrew a part of the layer alone";
        EXPECT_LT(double(redrawn) / double(still), c.mostRedrawn * W * H) << "the layer is drawn anew, not kept";
    }
}

// A sprite that comes or goes marks its own box only, wherever it stands in the
// list; one that changed, follows a clock that moved or traded places marks its own.
TEST(LayerChanges, SpritesAreMatchedInOrderSoThatOneComingOrGoingMarksOnlyItself) {
    const WorldRect screen{0, 0, 400, 40};
    auto bulb = [](float x) { return SpriteGPU{{x, 20, 3, 1}, {rawValue(SK::bulb), 0, 1, 0}, {1, 0.5f, 0.2f, 1}}; };
    auto splat = [](float x) { return SpriteGPU{{x, 20, 3, 1}, {rawValue(SK::splat), 0, 0.3f, 0.5f}, {1, 1, 1, 1}}; };
    const std::vector<SpriteGPU> was = {bulb(20), bulb(60), bulb(100), bulb(140), splat(180), bulb(220)};
    // Which of the x positions 20, 60, ..., 260 (a sprite apart) the marks reach.
    auto marked = [&](const std::vector<SpriteGPU>& is, bool clockMoved) {
        DamageGrid g;
        g.reset(400, 40, 4);
        markSpriteChanges(g, was, is, clockMoved, screen, 1);
        std::string s;
        DamageGrid at;
        for (float x = 20; x <= 260; x += 40) {
            at.reset(400, 40, 4);
            at.add(spriteBox(bulb(x)), screen, 1);
            at.keepOnly(g);
            s += at.any() ? 'x' : '.';
        }
        return s;
    };
    struct Case {
        const char* what;
        std::vector<SpriteGPU> is;
        bool clockMoved;
        const char* expected;
    };
    const Case cases[] = {
        {"the same", was, false, "......."},
        {"the clock moved: the splat follows it", was, true, "....x.."},
        {"the first gone", {bulb(60), bulb(100), bulb(140), splat(180), bulb(220)}, false, "x......"},
        {"one come before the third", {bulb(20), bulb(60), bulb(260), bulb(100), bulb(140), splat(180), bulb(220)},
         false, "......x"},
        {"one gone and one come", {bulb(20), bulb(100), bulb(140), splat(180), bulb(220), bulb(260)}, false,
         ".x....x"},
        {"the second changed", {bulb(20), bulb(61), bulb(100), bulb(140), splat(180), bulb(220)}, false, ".x....."},
        // One of two that traded places is drawn again: its box holds all they share.
        {"two traded places", {bulb(20), bulb(100), bulb(60), bulb(140), splat(180), bulb(220)}, false, ".x....."},
        {"all gone", {}, false, "xxxxxx."},
    };
    for (const Case& c : cases) EXPECT_EQ(marked(c.is, c.clockMoved), c.expected) << c.what;
}
