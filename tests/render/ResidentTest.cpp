// The residents' drawings of the figure program: the child in a yukata in every
// palette and hair style, its sleeves and collar as it turns, the light rule, its
// box and what non-finite lanes do.
#include "RenderFixture.h"

#include "render/FigureBounds.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// A child as the cast writes it at rest, feet at (x, y), body 8, head 6.5.
FigureGPU child(float x, float y, float scale, int palette = 0, int hair = 0) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0, 1, 0, 0};
    g.f2 = {0, -0.2f, -0.2f, 0};
    g.f3 = {0, 0, 0, 1};
    g.f4 = {float(hair), 1, float(palette), 0};
    g.f5 = {11, 2.64f, 0, 1};
    g.f6 = {8, 6.5f, 0, 0.6f};
    return g;
}

class ResidentTest : public RenderTest {
protected:
    void draw(const std::vector<FigureGPU>& figures, int w = 96, int h = 110) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h);
    }
    // The pixel under local point (x, y) of an untilted figure.
    Px atLocal(const FigureGPU& g, float x, float y) const {
        return at(int(std::floor(g.f0.x + x * g.f0.z)), int(std::floor(g.f0.y - y * g.f0.z)));
    }
};

// The robe at mid-thigh shows the palette's ground or motif colour.
TEST_F(ResidentTest, EveryPaletteDressesTheChildInItsYukata) {
    const std::array<std::array<int, 3>, 6> grounds = {{{33, 46, 97}, {242, 240, 230}, {245, 168, 179},
                                                        {31, 36, 66}, {148, 204, 179}, {199, 41, 51}}};
    std::vector<std::vector<uint8_t>> images;
    for (int pal = 0; pal < 6; ++pal) {
        SCOPED_TRACE("palette " + std::to_string(pal));
        const FigureGPU g = child(48, 104, 3, pal);
        draw({g}, 96, 110);
        images.push_back(pixels);
        // The robe below the obi: count pixels near the ground colour (lit 0.6..1.15).
        int near = 0, total = 0;
        for (float y = 3; y < 7; y += 0.5f)
            for (float x = -3; x <= 3; x += 0.5f) {
                const Px p = atLocal(g, x, y);
                ++total;
                const auto& c = grounds[size_t(pal)];
                const float k = float(p.r + p.g + p.b + 1) / float(c[0] + c[1] + c[2] + 1);
                near += p.a > 240 && k > 0.5f && k < 1.3f && std::abs(p.r - int(c[0] * k)) < 40 &&
                        std::abs(p.b - int(c[2] * k)) < 40;
            }
        EXPECT_GT(near, total / 3);
    }
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) EXPECT_NE(images[size_t(a)], images[size_t(b)]) << a << " vs " << b;
}

TEST_F(ResidentTest, HairStylesDiffer) {
    std::vector<std::vector<uint8_t>> images;
    for (int hair = 0; hair < 5; ++hair) {
        draw({child(48, 104, 3, 1, hair)}, 96, 110);
        images.push_back(pixels);
        EXPECT_GT(litPixels(), 1500);
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) EXPECT_NE(images[size_t(a)], images[size_t(b)]) << a << " vs " << b;
}

// Facing 0: the full white collar; at 0.8 it has nearly faded out.
TEST_F(ResidentTest, TheCollarFadesAsTheChildTurns) {
    auto collarWhite = [&](float facing) {
        FigureGPU g = child(48, 104, 3, 3);  // stripes: no white in the cloth
        g.f1.x = facing;
        draw({g}, 96, 110);
        int n = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const Px p = at(px, py);
                const float ly = (104 - py - 0.5f) / 3;
                const float lx = (px + 0.5f - 48) / 3;
                n += std::abs(lx) < 6 && ly > 10.5f && ly < 15.5f && p.r > 220 && p.g > 220 && p.b > 200;
            }
        return n;
    };
    const int front = collarWhite(0), turned = collarWhite(0.95f);
    EXPECT_GT(front, 20);
    EXPECT_LT(turned, front / 3);
}

TEST_F(ResidentTest, BurstLightTintsTheChildByNineTenths) {
    FigureGPU g = child(48, 104, 3, 3);  // a dark robe, far from saturating
    draw({g}, 96, 110);
    const Px dark = atLocal(g, 0, 4);
    ASSERT_LT(dark.r, 100);
    g.f7 = {1, 0, 0, 0};
    draw({g}, 96, 110);
    const Px lit = atLocal(g, 0, 4);
    // rgb x (1 + 0.9 light) + 0.06 light x coverage (the snowman's 0.8 and 0.05 differ by 5 levels here)
    EXPECT_NEAR(lit.r, dark.r * 1.9 + 0.06 * 255, 2);
    EXPECT_NEAR(lit.g, dark.g, 2);
}

// Poses and palettes, drawn by the real program: every pixel inside the figure's box.
TEST_F(ResidentTest, DrawnPixelsStayInsideTheBox) {
    const int size = 150;
    for (float facing : {-0.9f, 0.f, 0.9f})
        for (float arm : {-0.4f, 1.95f})
            for (float fan : {2.64f, -0.42f}) {
                FigureGPU g = child(0, 0, 2, 2, 3);
                g.f1.x = facing;
                g.f2.y = g.f2.z = arm;
                g.f5.y = fan;
                WorldBox b = figureBox(g);
                g.f0.x = size / 2 - (b.x0 + b.x1) / 2;
                g.f0.y = size / 2 - (b.y0 + b.y1) / 2;
                b = figureBox(g);
                draw({g}, size, size);
                ASSERT_GT(litPixels(), 200);
                int outside = 0;
                for (int py = 0; py < size; ++py)
                    for (int px = 0; px < size; ++px) {
                        const Px p = at(px, py);
                        if (p.a == 0 && p.r + p.g + p.b == 0) continue;
                        const float cx = px + 0.5f, cy = py + 0.5f;
                        outside += cx < b.x0 || cx > b.x1 || cy < b.y0 || cy > b.y1;
                    }
                EXPECT_EQ(outside, 0) << facing << " " << arm << " " << fan;
            }
}

// Every lane of a child set to NaN, +inf and -inf in turn: the frame stays a
// frame of numbers (read back as floats), none of them negative.
TEST_F(ResidentTest, NonFiniteLanesNeverReachAPixel) {
    auto target = OffscreenTarget::create(120, 110, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(target);
    for (int lane = 0; lane < 32; ++lane)
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
            FigureGPU g = child(40, 100, 2, 4, 4);
            g.f5.y = -0.42f;
            setLane(g, lane, v);
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 120, 110}, 1);
            const std::vector<float> px = target->readRGBA32F();
            int bad = 0;
            for (float c : px) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
        }
}

} // namespace
