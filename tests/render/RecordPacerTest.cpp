// Slow movers drawn at half the frame rate: what is held, what is taken at once,
// and a kept frame of held records that is still exactly a whole redraw.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "render/FigureBounds.h"
#include "render/RecordPacer.h"
#include "render/RetainedFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <class T> bool sameList(const T* a, const T* b, size_t n) { return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0; }

// A snow world on the staged desktop, 40 s in: flakes in every layer, piles, snowmen.
struct SnowDesk : StagedDesk {
    SnowDesk() : StagedDesk("snow", 7, 40) {}
    // One step at 30 a second: two of the world's.
    void stepAt30() { advance(2); }
};

// How far a box moved, its farthest edge.
float boxMove(const WorldBox& a, const WorldBox& b) {
    return std::max({std::fabs(a.x0 - b.x0), std::fabs(a.y0 - b.y0), std::fabs(a.x1 - b.x1), std::fabs(a.y1 - b.y1)});
}

// The far flakes of `fr`.
std::vector<FlakeGPU> farFlakes(const FrameRecords& fr) {
    const auto first = fr.gFlakes.begin() + fr.flakeRanges.far.start;
    return {first, first + fr.flakeRanges.far.count};
}

}  // namespace

// Thirty steps a second of the snow world through the pacer: figures that barely
// moved are held on every other step and the far flakes on the steps between,
// the other layers always come whole and in place; a figure that moves fast, or
// far flakes that fall fast, are taken on every step.
TEST(RecordPacer, HoldsSlowMoversOnAlternateStepsAndTakesFastOnesAtOnce) {
    struct Case {
        const char* name;
        float figureStep;  // points every figure is pushed right on each step
        float farFall;     // the far flakes' speed, points a second; 0: as they fall
        bool figuresHeld, farHeld;
    };
    const Case cases[] = {
        {"as the world moves", 0, 0, true, true},
        {"figures thrown", 2 * RecordPacer::kSlowFigure, 0, false, true},
        {"far flakes in a gust", 0, 3 * RecordPacer::kSlowFlake, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnowDesk desk;
        World* world = desk.world.get();
        ASSERT_FALSE(world->frame.gFigures.empty()) << "snowmen on the desk";
        ASSERT_GT(world->frame.flakeRanges.far.count, 0u);
        RecordPacer pacer;
        FrameRecords last;
        int figuresHeld = 0, farHeld = 0, backHeld = 0;
        for (int i = 0; i < 60; ++i) {
            desk.stepAt30();
            FrameRecords fr = world->frame;
            for (FigureGPU& f : fr.gFigures) f.f0.x += c.figureStep * float(i);
            if (c.farFall > 0)
                for (uint32_t k = 0; k < fr.flakeRanges.far.count; ++k)
                    fr.gFlakes[fr.flakeRanges.far.start + k].c.y = c.farFall;
            const FrameRecords fresh = fr;
            pacer.pace(fr);

            // Mid and near flakes, and everything else, are this step's.
            const FlakeRanges& r = fr.flakeRanges;
            ASSERT_EQ(r.far.start, 0u);
            ASSERT_EQ(r.mid.start, r.far.count);
            ASSERT_EQ(r.near.start, r.mid.start + r.mid.count);
            ASSERT_EQ(fr.gFlakes.size(), size_t(r.near.start + r.near.count));
            ASSERT_EQ(r.mid.count + r.near.count, fresh.flakeRanges.mid.count + fresh.flakeRanges.near.count);
            EXPECT_TRUE(sameList(&fr.gFlakes[r.mid.start], &fresh.gFlakes[fresh.flakeRanges.mid.start],
                                 r.mid.count + r.near.count));
            EXPECT_EQ(fr.gPiles.size(), fresh.gPiles.size());

            // A figure is this step's, or last step's when it barely moved since.
            ASSERT_EQ(fr.gFigures.size(), fresh.gFigures.size());
            int held = 0;
            for (size_t k = 0; k < fr.gFigures.size(); ++k) {
                if (sameList(&fr.gFigures[k], &fresh.gFigures[k], 1)) continue;
                ++held;
                ASSERT_LT(k, last.gFigures.size());
                EXPECT_TRUE(sameList(&fr.gFigures[k], &last.gFigures[k], 1));
                EXPECT_LE(boxMove(figureBox(fr.gFigures[k]), figureBox(fresh.gFigures[k])), RecordPacer::kSlowFigure);
            }
            // So are the lights and shadows behind them.
            int backHeldNow = 0;
            ASSERT_EQ(fr.gBack.size(), fresh.gBack.size());
            for (size_t k = 0; k < fr.gBack.size(); ++k) {
                if (sameList(&fr.gBack[k], &fresh.gBack[k], 1)) continue;
                ++backHeld, ++backHeldNow;
                ASSERT_LT(k, last.gBack.size());
                EXPECT_TRUE(sameList(&fr.gBack[k], &last.gBack[k], 1));
                EXPECT_LE(boxMove(spriteBox(fr.gBack[k]), spriteBox(fresh.gBack[k])), RecordPacer::kSlowFigure);
            }
            EXPECT_EQ(held > 0, fr.heldFigureTime.has_value()) << "held figures keep the clock they were taken at";
            if (held) {
                ++figuresHeld;
                EXPECT_FALSE(last.heldFigureTime.has_value()) << "held two steps running";
                EXPECT_EQ(*fr.heldFigureTime, last.time);
            }
            const std::vector<FlakeGPU> far = farFlakes(fr), freshFar = farFlakes(fresh), lastFar = farFlakes(last);
            if (!(far.size() == freshFar.size() && sameList(far.data(), freshFar.data(), far.size()))) {
                ++farHeld;
                ASSERT_EQ(far.size(), lastFar.size());
                EXPECT_TRUE(sameList(far.data(), lastFar.data(), far.size()));
                EXPECT_FALSE(held || backHeldNow) << "each step redraws the figures or the far flakes";
            }
            last = fr;
        }
        if (c.figuresHeld) EXPECT_GT(figuresHeld, 5);
        else EXPECT_EQ(figuresHeld, 0);
        EXPECT_GT(backHeld, 100) << "the Dock's lights";
        if (c.farHeld) EXPECT_GT(farHeld, 5);
        else EXPECT_EQ(farHeld, 0);
    }
}

// The kept frame of paced records holds exactly the pixels of a whole redraw of
// the same records, and redraws less than it would without the pacer.
TEST_F(RenderTest, KeptFrameOfPacedRecordsMatchesAWholeRedraw) {
    SnowDesk desk;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;

    RetainedFrame paced, unpaced, whole;
    FrameArena pacedArena, unpacedArena, wholeArena;
    RecordPacer pacer;
    long long pacedPixels = 0, unpacedPixels = 0;
    for (int i = 0; i < 90; ++i) {
        desk.stepAt30();
        FrameRecords records = desk.world->frame;
        unpaced.draw(*renderer(), records, unpacedArena, rect, 1, W, H);
        pacer.pace(records);
        paced.draw(*renderer(), records, pacedArena, rect, 1, W, H);
        if (i > 0) pacedPixels += paced.damagedPixels(), unpacedPixels += unpaced.damagedPixels();
        if (i % 15 == 14) {
            whole.invalidate();
            whole.draw(*renderer(), records, wholeArena, rect, 1, W, H);
            EXPECT_EQ(differingBytes(paced.picture()->readBGRA(), whole.picture()->readBGRA()), 0u)
                << "after frame " << i;
        }
    }
    EXPECT_LT(double(pacedPixels), 0.95 * double(unpacedPixels));
}

// A world that stands still (held) while a window moves: the flakes, glints and
// glass sprites the damage does not reach are not drawn again over themselves.
TEST_F(RenderTest, KeptFrameOfAStillWorldMatchesAWholeRedrawWhenAWindowMoves) {
    SnowDesk desk;
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;
    RetainedFrame kept, whole;
    FrameArena keptArena, wholeArena;
    FrameRecords records = desk.world->frame;
    ASSERT_GT(records.gOcc.size(), 1u);
    kept.draw(*renderer(), records, keptArena, rect, 1, W, H);
    for (int i = 1; i <= 3; ++i) {
        records.gOcc[1].x += 30;
        kept.draw(*renderer(), records, keptArena, rect, 1, W, H);
        EXPECT_GT(kept.damagedPixels(), 0);
        EXPECT_LT(kept.damagedPixels(), (long long)W * H / 2);
    }
    whole.draw(*renderer(), records, wholeArena, rect, 1, W, H);
    EXPECT_EQ(differingBytes(kept.picture()->readBGRA(), whole.picture()->readBGRA()), 0u);
}
