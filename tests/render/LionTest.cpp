// The lion dancers' drawing: both palettes, the four feet on the ground at rest,
// rearing that lifts the head and the front dancer, the jaw and the mirror image.
#include "RenderFixture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A lion as the cast writes it at rest, feet at (x, y), facing +x.
FigureGPU lion(float x, float y, float scale, int palette = 0, float rear = 0, float side = 1) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0.3f * side, 1, 0, 0};
    g.f2 = {0, 0, rear, 0};
    g.f3 = {0, 0, 0, side};
    g.f4 = {float(palette), 2, 0, 0};
    g.f5 = {17, 0, 0, 1};
    g.f6 = {6.6f, 12.7f, 0, 0};
    return g;
}

class LionDraw : public RenderTest {
protected:
    void draw(const std::vector<FigureGPU>& figures, int w = 192, int h = 120, float scale = 1) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h, scale);
    }
    // Pixels of the shoes' near-black, per column band.
    int shoePixels(int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Px p = at(x, y);
                n += p.a > 200 && p.r < 40 && p.g < 40 && p.b < 40;
            }
        return n;
    }
    // The topmost row holding the mane's white fur (the head's crown).
    int crown() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Px p = at(x, y);
                if (p.a > 200 && p.r > 230 && p.g > 230 && p.b > 220) return y;
            }
        return -1;
    }
};

TEST_F(LionDraw, BothPalettesDressTheLionInTheirColours) {
    // Main colour on the cloth body over the back dancer.
    const int want[2][3] = {{214, 31, 26}, {247, 184, 41}};
    std::vector<uint8_t> images[2];
    for (int pal = 0; pal < 2; ++pal) {
        const FigureGPU g = lion(110, 112, 2, pal);
        draw({g});
        images[pal] = pixels;
        int near = 0, total = 0;
        for (int dy = -4; dy <= 4; dy += 2)
            for (int dx = -8; dx <= 8; dx += 2) {
                const Px p = at(int(110 - 15.5f * 2 + dx), int(112 - 12.5f * 2 + dy));
                ++total;
                const int* c = want[pal];
                near += p.a > 240 && std::abs(p.r - c[0]) < 70 && std::abs(p.g - c[1]) < 70 && std::abs(p.b - c[2]) < 70;
            }
        EXPECT_GT(near, total / 3) << "palette " << pal;
    }
    EXPECT_NE(images[0], images[1]);
}

TEST_F(LionDraw, AtRestAllFourFeetTouchTheGroundAndRearingLiftsTheFront) {
    const float S = 2;
    draw({lion(110, 112, S, 0, 0)});
    // Shoes in the three rows above the feet line, under the front dancer and the back one.
    const int frontShoes = shoePixels(int(110 + (2 - 4) * S), int(110 + (2 + 5) * S), 112 - 6, 112);
    const int backShoes = shoePixels(int(110 + (-20 - 4) * S), int(110 + (-20 + 5) * S), 112 - 6, 112);
    EXPECT_GT(frontShoes, 10);
    EXPECT_GT(backShoes, 10);
    const int crownAtRest = crown();

    draw({lion(110, 112, S, 0, 1)});
    // The front feet leave the ground; the back dancer stays; the head is 15 units higher.
    EXPECT_EQ(shoePixels(int(110 + (2 - 6) * S), int(110 + (2 + 5) * S), 112 - 6, 112), 0);
    EXPECT_GT(shoePixels(int(110 + (-20 - 4) * S), int(110 + (-20 + 5) * S), 112 - 6, 112), 10);
    EXPECT_NEAR(crownAtRest - crown(), 15 * S, 3);
}

TEST_F(LionDraw, TheJawDropsOverADarkMouth) {
    auto darkRed = [&] {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Px p = at(x, y);
                n += p.a > 200 && p.r > 70 && p.r < 140 && p.g < 25 && p.b < 30;
            }
        return n;
    };
    FigureGPU g = lion(110, 112, 2, 1);
    draw({g});
    const int shut = darkRed();
    g.f6.w = 1;
    draw({g});
    EXPECT_GT(darkRed(), shut + 40);
}

TEST_F(LionDraw, FacingLeftTurnsTheWholeCostumeAround) {
    // The body trails behind the head: its mass lies behind the feet point, mirrored.
    FigureGPU right = lion(96, 112, 2, 0, 0.5f, 1), left = lion(96, 112, 2, 0, 0.5f, -1);
    right.f1.x = left.f1.x = 0;
    draw({right}, 192, 120);
    const auto [rx, ry] = centroid();
    draw({left}, 192, 120);
    const auto [lx, ly] = centroid();
    EXPECT_LT(rx, 96 - 10);
    EXPECT_NEAR(lx - 96, 96 - rx, 1.5);
    EXPECT_NEAR(ly, ry, 1.0);
}

// Every lane of a reared, open-mouthed lion set to NaN, +inf and -inf in turn: the
// frame stays a frame of numbers, none of them negative.
TEST_F(LionDraw, NonFiniteLanesNeverReachAPixel) {
    auto target = OffscreenTarget::create(120, 110, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(target);
    for (int lane = 0; lane < 32; ++lane)
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
            FigureGPU g = lion(70, 100, 1.3f, 1, 1.2f);
            g.f6.w = 0.8f;
            g.f2.y = 2.1f;
            setLane(g, lane, v);
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 120, 110}, 1);
            int bad = 0;
            for (float c : target->readRGBA32F()) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
        }
}

} // namespace
