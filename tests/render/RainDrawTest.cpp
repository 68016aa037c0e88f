// The rain scene's drawings: the frog (its tongue reaching the target only when out,
// the throat sac, lanes that are not numbers), the bead on the glass, the teru-teru
// doll and the umbrella, upright and turned.
#include "RenderFixture.h"

#include <cmath>
#include <limits>

namespace {

// A frog as the cast writes it, feet at (x, y), facing the viewer.
FigureGPU frog(float x, float y, float scale, int skin = 0) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0, 1, 0, 0};
    g.f2 = {0, 0.08f, 0, 0};
    g.f3 = {0, 0, 0, 1};
    g.f4 = {float(skin), 5, 0, 0};
    g.f5 = {0, 0, 0, 1};
    g.f6 = {7.8f, 7.8f, 0, 0};
    return g;
}

class RainDraw : public RenderTest {
protected:
    void figures(const std::vector<FigureGPU>& list, int w = 128, int h = 128) {
        FrameRecords f;
        f.gFigures = list;
        render(f, w, h);
    }
    void sprites(const std::vector<SpriteGPU>& list, int w = 128, int h = 128, float scale = 1) {
        FrameRecords f;
        f.gFront = list;
        render(f, w, h, scale);
    }
    int count(bool (*pick)(Px), int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        if (x1 < 0) x1 = width;
        if (y1 < 0) y1 = height;
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += pick(at(x, y));
        return n;
    }
    static bool pink(Px p) { return p.a > 180 && p.r > 190 && p.g > 80 && p.g < 175 && p.b > 90 && p.b < 185; }
    static bool cream(Px p) { return p.a > 200 && p.r > 220 && p.g > 210 && p.b > 170 && p.b < 235; }
    static bool red(Px p) { return p.a > 200 && p.r > 110 && p.g < 60 && p.b < 60; }
    static bool lit(Px p) { return p.a > 0 || p.r + p.g + p.b > 0; }
};

TEST_F(RainDraw, TheTongueReachesItsTargetOnlyWhenFullyOut) {
    // Feet at (40, 110), two points a unit: the target 20 units right and 40 up.
    const float2 target{40 + 2 * 20, 110 - 2 * 40};
    auto pinkNear = [&](float2 p) { return count(pink, int(p.x) - 2, int(p.y) - 2, int(p.x) + 3, int(p.y) + 3); };
    const float2 half{(target.x + 40) / 2, (target.y + 110 - 2 * 8) / 2};
    struct Case {
        float reach;
        bool atTarget, halfway;
    };
    for (const Case c : {Case{0, false, false}, Case{0.5f, false, true}, Case{1, true, true}}) {
        SCOPED_TRACE(c.reach);
        FigureGPU g = frog(40, 110, 2);
        g.f2.z = c.reach;
        g.f6.z = 20;
        g.f6.w = 40;
        figures({g});
        EXPECT_EQ(pinkNear(target) > 0, c.atTarget);
        EXPECT_EQ(pinkNear(half) > 0, c.halfway);
    }
}

TEST_F(RainDraw, TheThroatSacSwellsWithTheCall) {
    int area[2] = {};
    for (int i = 0; i < 2; ++i) {
        FigureGPU g = frog(64, 100, 3);
        g.f2.y = i == 0 ? 0.0f : 1.0f;
        figures({g});
        area[i] = count(cream, 40, 60, 88, 100);
    }
    EXPECT_GT(area[1], area[0] + 60);
}

TEST_F(RainDraw, BothSkinsAreGreenAndDifferAndAFrogInTheAirKicksBack) {
    std::vector<uint8_t> skins[2];
    for (int s = 0; s < 2; ++s) {
        figures({frog(64, 100, 3, s)});
        skins[s] = pixels;
        const Px body = at(64 - 21, 100 - 12);  // the body's side above the folded leg
        EXPECT_GT(body.g, body.r + 30) << s;
        EXPECT_GT(body.g, body.b + 60) << s;
    }
    EXPECT_NE(skins[0], skins[1]);
    // Leaping toward +x, the hind legs stretch out behind it, to the left.
    FigureGPU g = frog(64, 100, 3);
    g.f5.y = 1;
    figures({g});
    const auto [cx, cy] = centroid();
    EXPECT_LT(cx, 64 - 3);
    (void)cy;
}

// Every lane of a calling frog with its tongue out set to NaN, +inf and -inf in turn:
// the frame stays a frame of numbers, none of them negative.
TEST_F(RainDraw, NonFiniteFrogLanesNeverReachAPixel) {
    auto t = OffscreenTarget::create(120, 110, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(t);
    int drawn = 0;
    {
        FrameRecords f;
        f.gFigures = {frog(60, 100, 2.6f, 1)};
        t->clear(0, 0, 0, 0);
        renderer()->encode(f, arena, WorldRect{0, 0, 120, 110}, 1);
        for (float c : t->readRGBA32F()) drawn += c != 0;
    }
    ASSERT_GT(drawn, 1000);  // the frog itself is drawn into the float target
    for (int lane = 0; lane < 32; ++lane)
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
            FigureGPU g = frog(60, 100, 2.6f, 1);
            g.f2.y = 0.7f;
            g.f2.z = 0.8f;
            g.f6.z = 12;
            g.f6.w = 30;
            g.f5.y = 1;
            setLane(g, lane, v);
            t->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 120, 110}, 1);
            int bad = 0;
            for (float c : t->readRGBA32F()) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
        }
}

TEST_F(RainDraw, TheUmbrellaTurnsAboutItsGripKeepingItsCoverage) {
    const float gx = 64, gy = 100;
    sprites({sprite(SK::umbrella, gx, gy, 1)});
    const int upright = count(lit);
    const int redUpright = count(red);
    EXPECT_GT(redUpright, 350);  // the dome between its ribs
    // A red canopy above the hand, nothing red below the rim.
    EXPECT_EQ(count(red, 0, int(gy - 40)), 0);
    const auto [ux, uy] = centroid();
    for (const float tilt : {0.35f, -0.35f}) {
        SCOPED_TRACE(tilt);
        sprites({sprite(SK::umbrella, gx, gy, 1, {0, tilt, 0, 0})});
        EXPECT_NEAR(count(lit), upright, upright * 0.04);
        EXPECT_NEAR(count(red), redUpright, redUpright * 0.05);
        // The centre of the drawing is the upright one turned about the grip, as every
        // turned festive drawing turns: a negative turn leans the canopy to the right.
        const float dx = float(ux) - gx, dy = float(uy) - gy;
        const float c = std::cos(tilt), s = std::sin(tilt);
        const auto [tx, ty] = centroid();
        EXPECT_NEAR(tx - gx, dx * c + dy * s, 1.2);
        EXPECT_NEAR(ty - gy, -dx * s + dy * c, 1.2);
        EXPECT_EQ(tx > gx, tilt < 0);
    }
}

TEST_F(RainDraw, EachRainKindFadesOutInsideItsQuadAtEveryTurnAndScale) {
    struct Case {
        SK kind;
        float R;
        float4 b;
        float2 lo, hi;  // the quad in the local frame (y down)
    };
    const Case cases[] = {
        {SK::drop, 7, {0, 0, 0.35f, 0}, {-1.4f * 7 - 1, -2 * 7 - 1}, {1.4f * 7 + 1, 1.7f * 7 + 1}},
        {SK::drop, 1.2f, {0, 0, 0, 0}, {-1.4f * 1.2f - 1, -2 * 1.2f - 1}, {1.4f * 1.2f + 1, 1.7f * 1.2f + 1}},
        {SK::teru, 10.5f, {0, 0.4f, 0.7f, 48}, {-1.6f * 10.5f, -2}, {1.6f * 10.5f, 48 + 4.2f * 10.5f}},
        {SK::teru, 9, {0, -0.3f, 0.1f, 22}, {-1.6f * 9, -2}, {1.6f * 9, 22 + 4.2f * 9}},
        {SK::umbrella, 1, {0, 0.35f, 0, 0}, {-46, -72}, {46, 6}},
        {SK::umbrella, 1, {0, 0, 0, 0}, {-46, -72}, {46, 6}},
    };
    const float2 anchor{64, 80};
    for (const Case& c : cases)
        for (float scale : {1.f, 2.f}) {
            SCOPED_TRACE(testing::Message() << int(c.kind) << " R " << c.R << " turn " << c.b.y << " scale " << scale);
            sprites({sprite(c.kind, anchor.x, anchor.y, c.R, c.b)}, int(128 * scale), int(128 * scale), scale);
            ASSERT_GT(count(lit), 0);
            const float th = c.kind == SK::drop ? 0 : c.b.y;
            const float cs = std::cos(th), sn = std::sin(th);
            // Points just inside the quad's edges, half a pixel in.
            const float in = 0.5f / scale;
            int litOnEdge = 0;
            for (int e = 0; e < 4; ++e) {
                const bool vertical = e < 2;
                const float fixed = e == 0 ? c.lo.x + in : e == 1 ? c.hi.x - in : e == 2 ? c.lo.y + in : c.hi.y - in;
                const float from = vertical ? c.lo.y : c.lo.x, to = vertical ? c.hi.y : c.hi.x;
                for (float t = from + in; t <= to - in; t += 0.25f) {
                    const float2 l = vertical ? float2{fixed, t} : float2{t, fixed};
                    const float wx = anchor.x + l.x * cs + l.y * sn, wy = anchor.y - l.x * sn + l.y * cs;
                    const int px = int(std::floor(wx * scale)), py = int(std::floor(wy * scale));
                    if (px >= 0 && py >= 0 && px < width && py < height) litOnEdge += lit(at(px, py));
                }
            }
            EXPECT_EQ(litOnEdge, 0);
        }
}

TEST_F(RainDraw, ARunningBeadStretchesUpwardAboveItsRoundBottom) {
    auto extent = [&] {
        int top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y).a > 20) top = std::min(top, y), bottom = std::max(bottom, y);
        return std::pair{top, bottom};
    };
    sprites({sprite(SK::drop, 32, 40, 8, {0, 0, 0, 0}, {}, 1)}, 64, 64);
    const auto [top0, bottom0] = extent();
    sprites({sprite(SK::drop, 32, 40, 8, {0, 0, 0.35f, 0}, {}, 1)}, 64, 64);
    const auto [top1, bottom1] = extent();
    EXPECT_NEAR(bottom1, bottom0, 1);
    EXPECT_NEAR(top0 - top1, 8 * 0.7f, 2);
}

TEST_F(RainDraw, TheDollHangsItsHeadBelowTheStringWithARedTie) {
    // Tied at (64, 10), string 30, head radius 10: the white head's centre at y 50.
    sprites({sprite(SK::teru, 64, 10, 10, {0, 0, 0.3f, 30})});
    auto white = [](Px p) { return p.a > 240 && p.r > 200 && p.g > 200 && p.b > 190; };
    const Px head = at(64 - 5, 50 - 5);
    EXPECT_TRUE(white(head));
    EXPECT_GT(count(red, 50, 55, 80, 64), 8);  // the tie at the neck, 1.9 radii below the string's end
    // The skirt's hem lies 3.6 radii below the string's end.
    EXPECT_TRUE(white(at(64 + 6, 10 + 30 + 33)));
    EXPECT_FALSE(lit(at(64, 10 + 30 + 40)));
}

} // namespace
