// Slow movers drawn at half the frame rate: what is held, what is taken at once,
// and a kept frame of held records that is still exactly a whole redraw.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "render/Damage.h"
#include "render/FigureBounds.h"
#include "render/RecordPacer.h"
#include "render/RetainedFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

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

// A puff of smoke or cloud: its curl follows the clock unless `curl` is above 0.
SpriteGPU puff(float x, float y, float r, float seed, float curl = 0) {
    return sprite(SK::smoke, x, y, r, {0, curl, seed, 1}, {0.3f, 0.32f, 0.4f, 1}, 0.09f);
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
            if (held) {
                ++figuresHeld;
                EXPECT_TRUE(fr.heldFigureTime.has_value()) << "held figures keep the clock they were taken at";
            }
            // The clock is held on every other step, figures held or not (the glints follow it).
            EXPECT_EQ(fr.heldFigureTime.has_value(), i % 2 == 1) << "step " << i;
            if (fr.heldFigureTime) {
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

// The overlay paces the world's own frame, step after step, not a copy: the
// figures' clock is held on the steps their records are, and follows the world on
// the steps between, so that the snow on a snowman keeps twinkling.
TEST(RecordPacer, FiguresClockFollowsTheWorldWhenPacingTheWorldsOwnFrame) {
    SnowDesk desk;
    World* world = desk.world.get();
    ASSERT_FALSE(world->frame.gFigures.empty()) << "snowmen on the desk";
    RecordPacer pacer;
    std::vector<double> clocks;
    int held = 0;
    bool heldBefore = false;
    for (int i = 0; i < 60; ++i) {
        desk.stepAt30();
        pacer.pace(world->frame);
        const std::optional<double>& h = world->frame.heldFigureTime;
        if (h) {
            ++held;
            ASSERT_FALSE(clocks.empty());
            EXPECT_FALSE(heldBefore) << "step " << i << ": held two steps running";
            EXPECT_EQ(*h, clocks.back()) << "step " << i << ": held at the clock of the step before";
        }
        heldBefore = h.has_value();
        clocks.push_back(h.value_or(world->frame.time));
    }
    EXPECT_GT(held, 5);
    std::sort(clocks.begin(), clocks.end());
    const auto distinct = std::unique(clocks.begin(), clocks.end()) - clocks.begin();
    EXPECT_EQ(distinct, 60 - held) << "the figures' clock moves on every step it is not held";
}

// Puffs through the pacer at 30 steps a second, in the sky and in front: one that
// drifts a few points a second is held on every other step, the record of the step
// before with its curl pinned to that step's clock; one that flies, or whose place
// in the list a different puff took, is this step's, pinned to this step's clock,
// which draws it as the clock would; other sprites pass untouched.
TEST(RecordPacer, HoldsSlowPuffsWithTheirCurlPinnedAndTakesFastOnesAtOnce) {
    RecordPacer pacer;
    FrameRecords last;
    int held = 0;
    bool lastHeld = false;
    for (int i = 0; i < 12; ++i) {
        FrameRecords fr;
        fr.time = 100 + i / 30.0;
        const float t = float(i) / 30;
        const SpriteGPU glow = sprite(SK::glow, 300 + 50 * t, 40, 30, {0, 0, 0, 1}, {1, 0.7f, 0.4f, 1}, 0.5f);
        // A burst's puff that keeps its own clock, a cloud that follows the world's.
        const SpriteGPU slow = puff(100 + 6 * t, 80 - 9 * t, 40 + 3.5f * t, 3, 77.25f);
        const SpriteGPU cloud = puff(150 + 4 * t, 60, 55, 5);
        const SpriteGPU fast = puff(200 + 60 * t, 90, 30, 7);
        // A firecracker's puff, after which the next puff is another whenever a step is odd.
        const SpriteGPU cracker = puff(40, 120 - 8 * t, 8 + 3.5f * t, 9);
        const SpriteGPU swapped = i % 2 ? puff(300, 150, 20, 11) : puff(300.2f, 150, 20, 13);
        fr.gSky = {glow, slow, cloud, fast, glow};
        fr.gFront = {glow, cracker, swapped};
        const FrameRecords fresh = fr;
        pacer.pace(fr);
        ASSERT_EQ(fr.gSky.size(), fresh.gSky.size());
        ASSERT_EQ(fr.gFront.size(), fresh.gFront.size());

        struct Expect {
            const SpriteGPU& paced;
            const SpriteGPU& fresh;
            const SpriteGPU* last;
            bool holdable;
        };
        const bool first = i == 0;
        const Expect puffs[] = {{fr.gSky[1], fresh.gSky[1], first ? nullptr : &last.gSky[1], true},
                                {fr.gSky[2], fresh.gSky[2], first ? nullptr : &last.gSky[2], true},
                                {fr.gSky[3], fresh.gSky[3], first ? nullptr : &last.gSky[3], false},
                                {fr.gFront[1], fresh.gFront[1], first ? nullptr : &last.gFront[1], true},
                                {fr.gFront[2], fresh.gFront[2], first ? nullptr : &last.gFront[2], false}};
        int heldNow = 0;
        for (size_t k = 0; k < std::size(puffs); ++k) {
            SCOPED_TRACE("step " + std::to_string(i) + ", puff " + std::to_string(k));
            const Expect& e = puffs[k];
            SpriteGPU pinned = e.fresh;
            if (!(pinned.b.y > 0)) pinned.b.y = gpuTime(fr.time);
            if (sameList(&e.paced, &pinned, 1)) continue;
            ++heldNow;
            EXPECT_TRUE(e.holdable) << "a puff that flies, or another's record, is never held";
            ASSERT_NE(e.last, nullptr);
            EXPECT_TRUE(sameList(&e.paced, e.last, 1)) << "held: the record of the step before, its clock with it";
            EXPECT_EQ(e.paced.b.y, e.fresh.b.y > 0 ? e.fresh.b.y : gpuTime(last.time));
        }
        for (const auto* list : {&fr.gSky, &fr.gFront})
            for (const SpriteGPU& s : *list)
                if (recordCode(s.b.x) != int(SK::smoke)) {
                    EXPECT_TRUE(sameList(&s, &glow, 1));
                }
        if (heldNow) {
            EXPECT_EQ(heldNow, 3) << "step " << i << ": the slow puffs are held together";
            EXPECT_FALSE(lastHeld) << "step " << i << ": held two steps running";
            ++held;
        }
        lastHeld = heldNow > 0;
        last = fr;
    }
    EXPECT_GE(held, 5);
}

// A held puff draws exactly the picture of the step it was taken at, curl and all,
// though the clock has moved on far enough to turn its curl visibly; and a puff
// pinned when taken draws as the clock drew it.
TEST_F(RenderTest, AHeldPuffDrawsThePictureOfTheStepItWasTakenAt) {
    RecordPacer pacer;
    std::vector<FrameRecords> paced, fresh;
    const double times[] = {20, 30, 45};  // take, take, hold
    for (double t : times) {
        FrameRecords fr;
        fr.time = t;
        const float drift = float(t - 30) * 0.02f;
        fr.gSky = {puff(64 + drift, 60, 40, 5), puff(70, 64 - drift, 24, 2)};
        fresh.push_back(fr);
        pacer.pace(fr);
        paced.push_back(fr);
    }
    ASSERT_TRUE(sameList(paced[2].gSky.data(), paced[1].gSky.data(), 2)) << "both puffs held";
    auto picture = [&](const FrameRecords& f) {
        render(f, 128, 128);
        return pixels;
    };
    const std::vector<uint8_t> taken = picture(paced[1]);
    EXPECT_EQ(taken, picture(fresh[1])) << "pinned when taken: the picture the clock drew";
    EXPECT_EQ(differingBytes(picture(paced[2]), taken), 0u);
    EXPECT_GT(differingBytes(picture(fresh[2]), taken), 100u) << "the curl turns as the clock runs";
}

// The kept frame of paced records holds exactly the pixels of a whole redraw of
// the same records, and redraws less than it would without the pacer: in the snow,
// and in a fireworks show whose puffs are held (their curls pinned) between bursts.
TEST_F(RenderTest, KeptFrameOfPacedRecordsMatchesAWholeRedraw) {
    struct Case {
        const char* scene;
        int seconds, frames;
        bool redrawsLess;
    };
    for (const Case& c : {Case{"snow", 40, 90, true}, Case{"fireworks", 12, 60, false}}) {
        SCOPED_TRACE(c.scene);
        StagedDesk desk(c.scene, 7, c.seconds);
        const WorldRect& rect = desk.rect;
        const int W = desk.W, H = desk.H;

        RetainedFrame paced, unpaced, whole;
        FrameArena pacedArena, unpacedArena, wholeArena;
        RecordPacer pacer;
        long long pacedPixels = 0, unpacedPixels = 0;
        int puffsHeld = 0;
        for (int i = 0; i < c.frames; ++i) {
            desk.advance(2);
            FrameRecords records = desk.world->frame;
            unpaced.draw(*renderer(), records, unpacedArena, rect, 1, W, H);
            pacer.pace(records);
            paced.draw(*renderer(), records, pacedArena, rect, 1, W, H);
            for (size_t k = 0; k < records.gSky.size(); ++k) {
                const SpriteGPU& fresh = desk.world->frame.gSky[k];
                puffsHeld += recordCode(fresh.b.x) == int(SK::smoke) && records.gSky[k].b.y != fresh.b.y &&
                             fresh.b.y > 0;
            }
            if (i > 0) pacedPixels += paced.damagedPixels(), unpacedPixels += unpaced.damagedPixels();
            if (i % 15 == 14) {
                whole.invalidate();
                whole.draw(*renderer(), records, wholeArena, rect, 1, W, H);
                EXPECT_EQ(differingBytes(paced.picture()->readBGRA(), whole.picture()->readBGRA()), 0u)
                    << "after frame " << i;
            }
        }
        if (c.redrawsLess) EXPECT_LT(double(pacedPixels), 0.95 * double(unpacedPixels));
        else EXPECT_GT(puffsHeld, 10) << "the burst puffs";
    }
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
