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
