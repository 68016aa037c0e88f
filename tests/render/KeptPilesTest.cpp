// Whole frames with their piles kept between frames against the same frames with
// the piles drawn anew.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "platform/gl/OffscreenTarget.h"
#include "render/KeptPiles.h"

#include <algorithm>
#include <cstdlib>

namespace {

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

}  // namespace

// Leaves landing on and lifting from their piles, snow piling up, petals settling,
// and a window sliding over the ground's pile: the kept piles redraw
// only what changed, and the frame differs from one drawn anew by at most the
// rounding of the layer they are kept in (a level per channel).
TEST_F(RenderTest, KeptPilesMatchPilesDrawnAnewFrameAfterFrame) {
    struct Case {
        const char* scene;
        uint64_t seed;
        int seconds;
        float scale;
    };
    for (const Case& c : {Case{"autumn", 3, 90, 1}, Case{"snow", 7, 40, 1}, Case{"sakura", 5, 60, 2}}) {
        SCOPED_TRACE(c.scene);
        StagedDesk desk(c.scene, c.seed, c.seconds);
        const int W = int(desk.W * c.scale), H = int(desk.H * c.scale);
        auto kept = OffscreenTarget::create(W, H), anew = OffscreenTarget::create(W, H);
        ASSERT_TRUE(kept && anew);
        auto draw = [&](OffscreenTarget& target, const FrameRecords& records, bool keep) {
            target.clear(0.1f, 0.1f, 0.12f, 1);  // an opaque desktop, as a film's backdrop
            target.bind();
            renderer()->keepPiles(keep);
            renderer()->encode(records, arena, desk.rect, c.scale);
            return target.readBGRA();
        };
        long long redrawn = 0, still = 0, partial = 0;
        for (int i = 0; i < 14; ++i) {
            desk.advance(30);
            FrameRecords records = desk.world->frame;
            ASSERT_FALSE(records.gPiles.empty());
            const bool windowMoves = i >= 8 && i <= 11;  // slides, then jumps back
            if (i >= 8 && i < 11 && records.gOcc.size() > 1) {  // down over the ground's pile
                float4& front = records.gOcc[1];
                front.x += float(i - 7) * 40;
                front.y = float(desk.rect.y + desk.rect.height) - 0.5f * front.w;
            }
            const std::vector<uint8_t> a = draw(*kept, records, true);
            const long long n = renderer()->keptPiles()->redrawnPixels();
            if (i > 0 && !windowMoves) redrawn += n, ++still;
            if (n > 0 && n < (long long)W * H) ++partial;
            const std::vector<uint8_t> b = draw(*anew, records, false);
            ASSERT_LE(largestDifference(a, b), 1) << "frame " << i;
        }
        renderer()->keepPiles(true);
        EXPECT_GT(partial, 0) << "no frame redrew a part of the piles alone";
        EXPECT_LT(double(redrawn) / double(still), 0.1 * W * H) << "the piles are drawn anew, not kept";
    }
}
