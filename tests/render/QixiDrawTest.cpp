// The Qixi scene's drawings: the Milky Way adds light only through its picture, the
// bamboo and a wish strip stay inside their quads, and the magpie, perched or in
// flight, facing left is the mirror image of facing right; no lane reaches a pixel
// as anything but a number.
#include "RenderFixture.h"

#include "render/SasaHooks.h"

#include <GL/glcorearb.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// A magpie as the figure lanes carry it, feet at (x, y).
FigureGPU magpie(float x, float y, float scale, float side, float flight, float flap, float peck = 0, float beak = 0) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0, 1, 0, 0};
    g.f2 = {0, flap, flight, 0};
    g.f3 = {0, 0, peck, side};
    g.f4 = {0, 7, 0, 0};
    g.f5 = {12, 0.3f, 0, 1};
    g.f6 = {6.5f, 4.0f, 0, beak};
    return g;
}

class QixiDraw : public RenderTest {
protected:
    void drawFigures(const std::vector<FigureGPU>& figures, int w, int h, float scale = 1) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h, scale);
    }
    // The pixels lit on the outermost ring of the target, as "x,y" words.
    std::string litBorder() const {
        std::string out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x == 0 || y == 0 || x == width - 1 || y == height - 1) && lit(at(x, y)))
                    out += std::to_string(x) + "," + std::to_string(y) + " ";
        return out;
    }
    static bool lit(Px p) { return p.a > 0 || p.r + p.g + p.b > 0; }
};

TEST_F(QixiDraw, TheMilkyWayAddsLightFromItsPictureAndNothingWithoutIt) {
    FrameRecords f;
    const float4 grey{0.2f, 0.2f, 0.25f, 1};
    f.gSky = {sprite(SK::milkyWay, 80, 50, 1, {0, 0.78f, 0, 0}, {150, 70, 1000, 2000})};
    render(f, 160, 100, 1, grey);
    const Px bg{51, 51, 64, 255};
    int brighter = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Px p = at(x, y);
            EXPECT_EQ(p.a, 255);  // additive: it covers nothing
            brighter += p.r + p.g + p.b > bg.r + bg.g + bg.b + 6;
        }
    EXPECT_GT(brighter, 500);
    // The picture gone (every level cleared to nothing): the frame is the background.
    const unsigned tex = renderer()->skyTex();
    GLint w = 0, levels = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    ASSERT_GT(w, 1) << "the picture is not in the resources";
    for (int l = 0; l < std::max(levels, 1); ++l) glClearTexImage(tex, l, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    render(f, 160, 100, 1, grey);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Px p = at(x, y);
            ASSERT_TRUE(p.r == bg.r && p.g == bg.g && p.b == bg.b && p.a == 255) << x << "," << y;
        }
}

TEST_F(QixiDraw, BambooAndWishStripsStayInsideTheirQuadsAndStripsShowTheirColour) {
    // The quads' boxes are (-90, -214)..(90, 4) and (-8, -1)..(8, R + 6): a target
    // that is exactly the quad shows any drawing cut by it on its border.
    for (float scale : {1.f, 2.f}) {
        FrameRecords f;
        f.gFront = {sprite(SK::sasa, 90, 214, 1, {0, 0, 0, 0})};
        render(f, int(180 * scale), int(218 * scale), scale);
        EXPECT_EQ(litBorder(), "") << "sasa, scale " << scale;
        EXPECT_GT(litPixels(), 1500 * scale * scale);
        // Every hook holds its spray of leaves: green lit all around it.
        for (const float2& hook : kSasaHooks) {
            const int cx = int((90 + hook.x) * scale), cy = int((214 + hook.y) * scale), r = int(12 * scale);
            int green = 0;
            for (int y = cy - r; y < cy + r; ++y)
                for (int x = cx - r; x < cx + r; ++x) {
                    const Px p = at(x, y);
                    green += p.a > 128 && p.g > p.r && p.g > p.b;
                }
            EXPECT_GT(green, 100 * scale * scale) << "no leaves at the hook " << hook.x << "," << hook.y << ", scale " << scale;
        }
        f.gFront = {sprite(SK::tanzaku, 8, 1, 48, {0, 0, 1, 0})};
        render(f, int(16 * scale), int(55 * scale), scale);
        EXPECT_EQ(litBorder(), "") << "tanzaku, scale " << scale;
        // Blue paper in the strip's middle.
        const Px mid = at(int(8 * scale), int(30 * scale));
        EXPECT_GT(mid.b, mid.r + 60);
        EXPECT_EQ(mid.a, 255);
    }
    // A strip swung by b.y hangs its bottom toward +x, as the hook's labels expect.
    FrameRecords f;
    f.gFront = {sprite(SK::tanzaku, 40, 4, 48, {0, 0.4f, 3, 0})};
    render(f, 80, 64, 1);
    const auto [cx, cy] = centroid();
    EXPECT_GT(cx, 40 + 0.4 * 27 * 0.7);
}

TEST_F(QixiDraw, AMagpieFacingLeftIsTheMirrorOfOneFacingRight) {
    struct Pose {
        float flight, flap, peck, beak;
    };
    const Pose poses[] = {{0, 0, 0, 0}, {0, 0, 0.8f, 1}, {1, 0.55f, 0, 0}, {1, 2.4f, 0, 0.5f}, {1, -1.2f, 0, 0}};
    for (float scale : {1.f, 2.f}) {
        for (const Pose& ps : poses) {
            const int W = int(96 * scale), Hh = int(64 * scale);
            // Feet on the middle column (pixel centres symmetric about it).
            drawFigures({magpie(48, 44, 1.3f, 1, ps.flight, ps.flap, ps.peck, ps.beak)}, W, Hh, scale);
            const std::vector<uint8_t> right = pixels;
            EXPECT_GT(litPixels(), 250 * scale * scale) << ps.flight << " " << ps.flap;
            drawFigures({magpie(48, 44, 1.3f, -1, ps.flight, ps.flap, ps.peck, ps.beak)}, W, Hh, scale);
            int worst = 0;
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint8_t* a = &right[(size_t(y) * W + x) * 4];
                    const uint8_t* b = &pixels[(size_t(y) * W + (W - 1 - x)) * 4];
                    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                }
            EXPECT_LE(worst, 1) << "flight " << ps.flight << " flap " << ps.flap << " scale " << scale;
        }
    }
}

TEST_F(QixiDraw, AMagpieReadsBlackAndWhiteWithItsTailBehind) {
    drawFigures({magpie(60, 50, 1.3f, 1, 0, 0)}, 120, 64);
    int white = 0, black = 0;
    double tailX = 0, n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Px p = at(x, y);
            if (p.a < 230) continue;
            if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
            if (p.r + p.g + p.b < 120) ++black;
            if (x < 60 - 14) tailX += x, n += 1;
        }
    EXPECT_GT(white, 25);
    EXPECT_GT(black, 3 * white);
    EXPECT_GT(n, 40);  // the long tail reaches far behind the feet
    // In flight the white primaries show on the wings.
    drawFigures({magpie(60, 40, 1.3f, 1, 1, 1.2f)}, 120, 64);
    int whiteFlying = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < width; ++x) {
            const Px p = at(x, y);
            whiteFlying += p.a > 200 && p.r > 180 && p.g > 180 && p.b > 180;
        }
    EXPECT_GT(whiteFlying, 4);
}

// Every lane of magpies in several poses set in turn to values that are not numbers
// and to numbers at the ends of every range, and random edge values: the frame stays
// numbers, none negative, and the birds stay inside the damage boxes the renderer
// works out for them on the CPU.
TEST_F(QixiDraw, NonFiniteMagpieLanesNeverReachAPixel) {
    auto t = OffscreenTarget::create(96, 64, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(t);
    auto check = [&](const std::vector<FigureGPU>& figs, const char* what, int lane) {
        t->clear(0, 0, 0, 0);
        FrameRecords f;
        f.gFigures = figs;
        renderer()->encode(f, arena, WorldRect{0, 0, 96, 64}, 1);
        const std::vector<float> px = t->readRGBA32F();
        int bad = 0;
        for (float c : px) bad += !std::isfinite(c) || c < 0;
        EXPECT_EQ(bad, 0) << what << " lane " << lane;
        std::vector<WorldBox> boxes;
        for (const FigureGPU& g : figs) boxes.push_back(figureBox(g));
        EXPECT_EQ(litOutside(px, 96, 64, boxes), 0) << what << " outside the damage boxes, lane " << lane;
    };
    for (int lane = 0; lane < 32; ++lane)
        for (float v : kLaneSweep) {
            FigureGPU perched = magpie(30, 50, 1.3f, 1, 0, 0, 0.5f, 1);
            FigureGPU flying = magpie(66, 40, 1.3f, -1, 1, 2.1f);
            setLane(perched, lane, v);
            setLane(flying, lane, v);
            check({perched, flying}, "pose", lane);
        }
    std::mt19937 gen(11);  // test data only
    std::uniform_real_distribution<float> u(-3, 3);
    const float edge[] = {0, -0.0f, 1e-7f, 1e9f, -1e9f, 0.5f, 1};
    std::vector<FigureGPU> many;
    for (int i = 0; i < 60; ++i) {
        FigureGPU g = magpie(float(i % 10) * 10, float(i / 10) * 10 + 10, 1.3f, i % 2 ? 1.f : -1.f, 1, 0);
        for (int lane : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25})
            setLane(g, lane, gen() % 3 == 0 ? edge[gen() % std::size(edge)] : u(gen));
        many.push_back(g);
    }
    check(many, "random", -1);
}

} // namespace
