// The festive sprite drawings of Lunar New Year: lanterns and their glow, sky
// lanterns, firecracker strings, the qing and the scroll; which kinds turn, the
// kinds not drawn yet, and what edge and non-finite lanes do.
#include "RenderFixture.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

class FestiveTest : public RenderTest {
protected:
    void draw(const std::vector<SpriteGPU>& list, int w = 96, int h = 96, float scale = 1, float4 clear = {}) {
        FrameRecords f;
        f.gFront = list;
        render(f, w, h, scale, clear);
    }
    // Coverage-weighted centre of the pixels matching `pick`.
    template <class Pick> std::pair<double, double> centreOf(Pick pick) const {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pick(at(x, y))) sx += x + 0.5, sy += y + 0.5, n += 1;
        return n ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
    }
    int count(bool (*pick)(Px)) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += pick(at(x, y));
        return n;
    }
    static bool reddish(Px p) { return p.a > 200 && p.r > 120 && p.g < 90 && p.b < 80; }
    static bool greenish(Px p) { return p.a > 200 && p.g > p.r + 20 && p.g > p.b + 40; }
};

SpriteGPU lantern(float x, float y, float R, float ang, float len, float style, float bright = 1) {
    return sprite(SK::lantern, x, y, R, {0, ang, 0.3f, len}, {style, bright, 0, 0});
}

TEST_F(FestiveTest, ALanternHangsItsBodyBelowTheStringAndGlowsAroundIt) {
    draw({lantern(48, 4, 16, 0, 20, 0)}, 96, 96);
    // Round body centre: 20 + 0.2 R + 0.84 R below the hook, lit warm from within.
    const Px mid = at(48, int(4 + 20 + 0.2f * 16 + 0.84f * 16));
    EXPECT_EQ(mid.a, 255);
    EXPECT_GT(mid.r, 200);
    EXPECT_GT(mid.g, 60);
    // The string above it, dark red and thin.
    EXPECT_GT(at(47, 12).a + at(48, 12).a, 150);
    EXPECT_LT(at(48, 12).r, 140);
    EXPECT_LT(at(56, 12).a, 5);  // a thin string: only the glow's faint edge beside it
    // Beside the body the glow covers only slightly and adds warm light.
    const Px glow = at(int(48 + 1.2f * 16), int(4 + 20 + 0.2f * 16 + 0.84f * 16));
    EXPECT_GT(glow.a, 5);
    EXPECT_NEAR(glow.a, 0.55 * glow.r, 2);  // covers at 0.55 of the light it adds
    EXPECT_GT(glow.r, glow.g);
    // Brightness 0 leaves the body dark red and no glow.
    draw({lantern(48, 4, 16, 0, 20, 0, 0)}, 96, 96);
    const Px dark = at(48, int(4 + 20 + 0.2f * 16 + 0.84f * 16));
    EXPECT_LT(dark.r, 150);
    EXPECT_EQ(at(int(48 + 1.2f * 16), int(4 + 20 + 0.2f * 16 + 0.84f * 16)).a, 0);
}

TEST_F(FestiveTest, TallLanternsAreNarrowAndLongAndEveryLanternTurnsOnItsHook) {
    auto extent = [&](bool vertical) {
        int lo = 1 << 20, hi = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (reddish(at(x, y)) && at(x, y).r > 200) {
                    const int v = vertical ? y : x;
                    lo = std::min(lo, v), hi = std::max(hi, v);
                }
        return hi - lo;
    };
    draw({lantern(48, 4, 16, 0, 10, 0)}, 96, 96);
    const int roundW = extent(false), roundH = extent(true);
    draw({lantern(48, 4, 16, 0, 10, 1)}, 96, 96);
    const int tallW = extent(false), tallH = extent(true);
    EXPECT_GT(roundW, roundH);
    EXPECT_GT(tallH, tallW);
    EXPECT_GT(tallH, roundH);

    // Turned by 0.5 rad the body swings toward +x about the hook.
    draw({lantern(48, 4, 12, 0, 30, 0)}, 96, 96);
    const auto [x0, y0] = centreOf([](Px p) { return p.a > 250 && p.r > 200; });
    draw({lantern(48, 4, 12, 0.5f, 30, 0)}, 96, 96);
    const auto [x1, y1] = centreOf([](Px p) { return p.a > 250 && p.r > 200; });
    const double d = y0 - 4;
    EXPECT_NEAR(x1 - x0, std::sin(0.5) * d, 2.5);
    EXPECT_NEAR(y1 - 4, std::cos(0.5) * d, 2.5);
}

// A lantern's look is all in its record: the clock changes nothing, and the
// tassel sways by its lane toward +x for a positive sway.
TEST_F(FestiveTest, ALanternsTasselSwaysByItsLaneAndNotByTheClock) {
    auto drawAt = [&](float sway, double time) {
        SpriteGPU s = lantern(32, 2, 16, 0, 6, 0);
        s.c.w = sway;
        FrameRecords f;
        f.gFront = {s};
        f.time = time;
        render(f, 192, 192, 3);
        return pixels;
    };
    const std::vector<uint8_t> early = drawAt(0.8f, 0), late = drawAt(0.8f, 5.7);
    EXPECT_EQ(early, late);
    // The tassel's threads hang below the bottom cap: 6 + 0.38 R + 2 * 0.84 R + 0.4 down.
    const int top = int(3 * (2 + 6 + 0.38f * 16 + 2 * 0.84f * 16 + 0.4f + 3));
    auto threads = [&](float sway) {
        drawAt(sway, 0);
        double sx = 0, n = 0;
        for (int y = top; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (reddish(at(x, y))) sx += x + 0.5, n += 1;
        EXPECT_GT(n, 40);
        return sx / std::max(n, 1.0);
    };
    const double right = threads(1), left = threads(-1), still = threads(0);
    EXPECT_GT(right - still, 0.5);
    EXPECT_GT(still - left, 0.5);
}

TEST_F(FestiveTest, ASkyLanternGlowsAndShowsItsFlame) {
    draw({sprite(SK::skyLantern, 48, 48, 14, {}, {1, 0, 0, 0})}, 96, 96);
    const Px paper = at(48, 44);
    EXPECT_EQ(paper.a, 255);
    EXPECT_GT(paper.r, 230);
    EXPECT_GT(paper.g, 150);
    const Px flame = at(48, int(48 + 0.78f * 14));
    EXPECT_GT(flame.g, 220);
    EXPECT_GT(flame.b, 160);
    const Px glow = at(int(48 + 1.1f * 14), 48);
    EXPECT_GT(glow.a, 5);
    EXPECT_NEAR(glow.a, 0.35 * glow.r, 2);
}

TEST_F(FestiveTest, AFirecrackerStringShowsTheCrackersLeftFromTheTop) {
    // Red runs of the crackers leaning to one side of the fuse, in one column.
    auto runs = [&](int x) {
        int n = 0;
        bool in = false;
        for (int y = 0; y < height; ++y) {
            const bool red = reddish(at(x, y));
            n += red && !in;
            in = red;
        }
        return n;
    };
    struct Case {
        float n, left;
    };
    for (const Case c : {Case{16, 16}, Case{16, 9}, Case{15, 4}, Case{14, 0}}) {
        SCOPED_TRACE(c.left);
        draw({sprite(SK::cracker, 20, 6, 0, {0, 0, c.n, c.left})}, 40, 80, 1);
        // Odd k lean right, even k left; k counts from the bottom, the lowest n - left are gone.
        int odd = 0, even = 0;
        for (int k = int(c.n - c.left); k < int(c.n); ++k) (k % 2 ? odd : even) += 1;
        EXPECT_EQ(runs(20 + 4), odd);
        EXPECT_EQ(runs(20 - 4), even);
        // The fuse runs from 2 above the top to below where the lowest cracker hung.
        const int low = int(6 + 8 + 3.4f * (c.n - 1) + 2);
        EXPECT_GT(at(19, 5).a + at(20, 5).a, 150);
        EXPECT_GT(at(19, low).a + at(20, low).a, 150);
        if (c.left == 0) {
            int wide = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) wide += (x < 18 || x > 21) && at(x, y).a > 0;
            EXPECT_EQ(wide, 0);  // only the fuse
        }
    }
}

TEST_F(FestiveTest, TheQingHangsItsPacketAboveAndLeansWithItsTurn) {
    draw({sprite(SK::qing, 48, 48, 12, {0, 0, 0, 0})}, 96, 96);
    const auto [gx, gy] = centreOf(greenish);
    const auto [rx, ry] = centreOf(reddish);
    EXPECT_NEAR(gx, 48, 1.5);
    EXPECT_NEAR(gy, 48, 1.5);
    EXPECT_NEAR(rx, 48, 1.5);
    EXPECT_LT(ry, 48 - 12);
    // Turned by 0.6 rad (the ball swung right of the pointer) the packet leans left, up its string.
    draw({sprite(SK::qing, 48, 48, 12, {0, 0.6f, 0, 0})}, 96, 96);
    const auto [tx, ty] = centreOf(reddish);
    const double up = 48 - ry;
    EXPECT_NEAR(tx, 48 - std::sin(0.6) * up, 2.0);
    EXPECT_NEAR(ty, 48 - std::cos(0.6) * up, 2.0);
}

TEST_F(FestiveTest, TheScrollUnrollsDownFromItsRod) {
    for (float unroll : {0.25f, 1.0f}) {
        draw({sprite(SK::scroll, 32, 6, 16, {0, 0, unroll, 54})}, 64, 72);
        int bottom = -1;
        for (int y = 0; y < height; ++y)
            if (reddish(at(32, y))) bottom = y;
        // The lower rod hides the paper's last 1.3 points.
        EXPECT_NEAR(bottom, 6 + 54 * unroll - 1.3f, 1.6f) << unroll;
        EXPECT_EQ(at(32 + 8 + 6, 20).a, 0);  // no wider than its rods and knobs
    }
}

TEST_F(FestiveTest, UnknownCodesDrawTheQing) {
    draw({sprite(SK::qing, 48, 48, 12)}, 96, 96);
    const std::vector<uint8_t> qing = pixels;
    draw({sprite(SK(40), 48, 48, 12)}, 96, 96);
    EXPECT_EQ(pixels, qing);
}

TEST_F(FestiveTest, AlphaScalesTheWholeDrawing) {
    draw({sprite(SK::qing, 48, 48, 12, {}, {}, 1)}, 96, 96);
    const Px full = at(48, 48);
    draw({sprite(SK::qing, 48, 48, 12, {}, {}, 0.5f)}, 96, 96);
    const Px half = at(48, 48);
    EXPECT_NEAR(half.a, full.a / 2, 2);
    EXPECT_NEAR(half.g, full.g / 2, 2);
}

TEST_F(FestiveTest, NoNaNReachesAPixelForEdgeOrNonFiniteLanes) {
    std::mt19937 gen(5);  // test data only
    std::uniform_real_distribution<float> u01(0, 1);
    const float edge[] = {0, -0.0f, 1e-6f, -1, 0.5f, 1, 40, 1e9f, -1e9f};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    FrameRecords f;
    for (int i = 0; i < 400; ++i) {
        SpriteGPU s;
        float* lanes = &s.a.x;
        for (int l = 0; l < 12; ++l) lanes[l] = u01(gen) < 0.3f ? edge[gen() % std::size(edge)] : 60 * u01(gen) - 10;
        s.a.x = 48 * u01(gen);
        s.a.y = 48 * u01(gen);
        s.b.x = float(11 + i % 5);
        // Every fourth record has one lane that is not a number (the kind now and then).
        if (i % 4 == 0) lanes[gen() % 12] = bad[gen() % 3];
        (i % 2 ? f.gFront : f.gSky).push_back(s);
    }
    f.gOcc = {{10, 10, 20, 20}};
    auto t = OffscreenTarget::create(48, 48, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(t);
    for (float scale : {1.0f, 2.0f}) {
        t->clear(0, 0, 0, 0);
        renderer()->encode(f, arena, WorldRect{0, 0, 48 / scale, 48 / scale}, scale);
        int nonFinite = 0;
        for (float v : t->readRGBA32F()) nonFinite += !std::isfinite(v);
        EXPECT_EQ(nonFinite, 0) << "scale " << scale;
    }
}

} // namespace
