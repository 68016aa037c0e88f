// The autumn scene's drawings: the acorn, the rake, the pumpkin's three carved faces,
// the bat and its mirror image, every one inside its quad; the squirrel's tail behind
// it, flicking and streaming in a bound; no lane of a squirrel that is not a number
// reaches a pixel.
#include "RenderFixture.h"

#include "render/Damage.h"

#include <cmath>

namespace {

// A squirrel as the cast writes it, feet at (x, y), facing `side`.
FigureGPU squirrel(float x, float y, float scale, float up = 1, float side = 1) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0.6f * side, 1, 0, 0};
    g.f2 = {0, 0, up, 0};
    g.f3 = {0, 0, 0, side};
    g.f4 = {0, 6, 0, 0};
    g.f5 = {17, 0, 0, 1};
    g.f6 = {5.8f, 3.6f, 0, 0};
    return g;
}

class AutumnDraw : public RenderTest {
protected:
    void sprites(const std::vector<SpriteGPU>& list, int w = 96, int h = 96, float scale = 1) {
        FrameRecords f;
        f.gFront = list;
        render(f, w, h, scale);
    }
    void figures(const std::vector<FigureGPU>& list, int w = 120, int h = 100, float scale = 1) {
        FrameRecords f;
        f.gFigures = list;
        render(f, w, h, scale);
    }
    bool lit(int x, int y) const {
        const Px p = at(x, y);
        return p.a > 0 || p.r + p.g + p.b > 0;
    }
    // Lit pixels in columns x0..x1 (exclusive) of every row.
    int litIn(int x0, int x1, int y0 = 0, int y1 = -1) const {
        int n = 0;
        for (int y = y0; y < (y1 < 0 ? height : y1); ++y)
            for (int x = x0; x < x1; ++x) n += lit(x, y);
        return n;
    }
};

TEST_F(AutumnDraw, EveryKindDrawsWithinItsQuadAtRestAndTurned) {
    struct Case {
        SK kind;
        float R;
        float4 b;
    };
    const Case cases[] = {
        {SK::acorn, 3, {0, 0, 0, 0}},    {SK::rake, 1, {0, 0, 0, 0}},      {SK::pumpkin, 13.5f, {0, 0, 0, 1.6f}},
        {SK::pumpkin, 9, {0, 0, 1, 1}},  {SK::pumpkin, 11.5f, {0, 0, 2, 0.7f}}, {SK::bat, 6, {0, 0, 1, 1}},
        {SK::bat, 6, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        for (float turn : {0.f, 0.45f, -0.45f}) {
            for (float scale : {1.f, 2.f}) {
                SCOPED_TRACE(std::to_string(int(c.kind)) + " turn " + std::to_string(turn) + " scale " + std::to_string(scale));
                float4 b = c.b;
                b.y = turn;
                const SpriteGPU s = sprite(c.kind, 60, 80, c.R, b);
                sprites({s}, int(120 * scale), int(120 * scale), scale);
                ASSERT_GT(litPixels(), int(20 * scale * scale));
                const WorldBox box = spriteBox(s);
                int outside = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        if (!lit(x, y)) continue;
                        const float wx = (x + 0.5f) / scale, wy = (y + 0.5f) / scale;
                        outside += wx < box.x0 + 1 || wx > box.x1 - 1 || wy < box.y0 + 1 || wy > box.y1 - 1;
                    }
                EXPECT_EQ(outside, 0);
            }
        }
    }
}

TEST_F(AutumnDraw, TheBatFacingLeftIsTheMirrorImageOfTheBatFacingRight) {
    for (float flap : {-1.f, 0.f, 0.8f}) {
        sprites({sprite(SK::bat, 48, 48, 7, {0, 0, flap, 1})});
        const std::vector<uint8_t> right = pixels;
        sprites({sprite(SK::bat, 48, 48, 7, {0, 0, flap, -1})});
        int differ = 0, drawn = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* r = &right[(size_t(y) * width + (width - 1 - x)) * 4];
                const Px l = at(x, y);
                drawn += l.a > 0;
                differ += std::abs(int(r[3]) - int(l.a)) > 2;
            }
        EXPECT_GT(drawn, 60) << flap;
        EXPECT_EQ(differ, 0) << flap;
    }
    // The beat raises the wing tips.
    sprites({sprite(SK::bat, 48, 48, 7, {0, 0, -1, 1})});
    const auto down = centroid();
    sprites({sprite(SK::bat, 48, 48, 7, {0, 0, 1, 1})});
    EXPECT_LT(centroid().second, down.second - 1);
}

TEST_F(AutumnDraw, EveryPumpkinFaceIsCarvedAndGlowsWithItsCandle) {
    std::vector<std::vector<uint8_t>> faces;
    for (int face = 0; face < 3; ++face) {
        SCOPED_TRACE(face);
        sprites({sprite(SK::pumpkin, 48, 80, 24, {0, 0, float(face), 1.2f})});
        faces.push_back(pixels);
        // Orange skin over most of the body, bright yellow holes in the face.
        int orange = 0, holes = 0;
        for (int y = 80 - 44; y < 80 - 4; ++y)
            for (int x = 48 - 26; x < 48 + 26; ++x) {
                const Px p = at(x, y);
                orange += p.a > 240 && p.r > 150 && p.g > 40 && p.g < 140 && p.b < 40;
                holes += p.a > 240 && p.r > 230 && p.g > 180;
            }
        EXPECT_GT(orange, 900);
        EXPECT_GT(holes, 40);
        // A dim candle leaves the holes darker.
        sprites({sprite(SK::pumpkin, 48, 80, 24, {0, 0, float(face), 0.2f})});
        int dimHoles = 0;
        for (int y = 80 - 44; y < 80 - 4; ++y)
            for (int x = 48 - 26; x < 48 + 26; ++x) dimHoles += at(x, y).a > 240 && at(x, y).r > 230 && at(x, y).g > 180;
        EXPECT_LT(dimHoles, holes / 2);
    }
    EXPECT_NE(faces[0], faces[1]);
    EXPECT_NE(faces[1], faces[2]);
    EXPECT_NE(faces[0], faces[2]);
}

TEST_F(AutumnDraw, TheSquirrelsTailRisesBehindItFlicksAndStreamsInABound) {
    const float S = 2.6f;
    // Sitting, facing right: the plume stands behind (left of) the feet, above the back.
    figures({squirrel(70, 92, S, 1, 1)});
    const int behindHigh = litIn(0, 70 - int(0.8f * 5.8f * S), 0, 92 - int(3 * 5.8f * S));
    EXPECT_GT(behindHigh, 30) << "the tail curls up behind the back";
    const std::vector<uint8_t> still = pixels;
    // Facing left, the plume is on the right.
    figures({squirrel(50, 92, S, 1, -1)});
    EXPECT_GT(litIn(50 + int(0.8f * 5.8f * S), width, 0, 92 - int(3 * 5.8f * S)), 30);
    // A flick moves only the tail's tip.
    FigureGPU flick = squirrel(70, 92, S, 1, 1);
    flick.f2.y = 1.5f;
    figures({flick});
    EXPECT_NE(pixels, still);
    // In a bound the tail streams out behind, low.
    FigureGPU bound = squirrel(80, 92, S, 0, 1);
    bound.f3.z = 1;
    figures({bound});
    EXPECT_GT(litIn(0, 80 - int(2.4f * 5.8f * S), 92 - int(3 * 5.8f * S), 92), 40);
}

// Every lane of a digging, flicking squirrel in a witch's hat set in turn to values
// that are not numbers and to numbers at the ends of every range: the frame stays a
// frame of numbers, none of them negative, and the squirrel stays inside the damage
// box the renderer works out for it on the CPU.
TEST_F(AutumnDraw, NonFiniteSquirrelLanesNeverReachAPixel) {
    auto target = OffscreenTarget::create(120, 110, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(target);
    for (int lane = 0; lane < 32; ++lane)
        for (float v : kLaneSweep) {
            FigureGPU g = squirrel(60, 100, 2, 0.5f);
            g.f2.y = 1.2f;
            g.f4.z = 1;
            g.f5.y = 0.7f;
            g.f6.z = 2;
            g.f6.w = 3.3f;
            setLane(g, lane, v);
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 120, 110}, 1);
            const std::vector<float> px = target->readRGBA32F();
            int bad = 0;
            for (float c : px) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
            EXPECT_EQ(litOutside(px, 120, 110, {figureBox(g)}), 0) << "outside the damage box: lane " << lane << " value " << v;
        }
}

} // namespace
