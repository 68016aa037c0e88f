// The lion dancers' drawing: both palettes, the four feet on the ground at rest,
// rearing that lifts the head and the front dancer, the jaw and the mirror image.
#include "RenderFixture.h"

#include "render/ShaderSources.h"

#include <GL/glcorearb.h>

#include <algorithm>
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

// The lions' quad is drawn close around their parts as the lanes place them: in
// every pose, facing either way, it draws exactly the pixels the box of their
// kind draws, and at rest it covers well under two thirds of that box.
TEST_F(LionDraw, CloseBoxLosesNoPixel) {
    const std::vector<const char*> files = shaderBodies(kFigureProgramFiles);
    const unsigned close = compileProgram("figure", files, "");
    const unsigned whole = compileProgram("figure, whole box", files, "#define FIGURE_WHOLE_BOX 1\n");
    ASSERT_NE(close, 0u);
    ASSERT_NE(whole, 0u);
    struct Pose {
        const char* what;
        void (*set)(FigureGPU&);
    };
    const Pose poses[] = {
        {"at rest", [](FigureGPU&) {}},
        {"mid stride", [](FigureGPU& g) { g.f2.y = 1.1f; }},
        {"other stride", [](FigureGPU& g) { g.f2.y = 4.0f; }},
        {"reared halfway, tail up", [](FigureGPU& g) { g.f2.z = 0.8f, g.f5.y = 2; }},
        {"reared full, tail down, jaw wide", [](FigureGPU& g) { g.f2.z = 2, g.f5.y = -2, g.f6.w = 1.5f; }},
        {"head thrust forward and up", [](FigureGPU& g) { g.f1.w = 9, g.f2.x = 5; }},
        {"head pulled back and down", [](FigureGPU& g) { g.f1.w = -8, g.f2.x = -6, g.f1.x = -1; }},
        {"squashed, looking aside", [](FigureGPU& g) { g.f1.y = 0.3f, g.f3.x = 1.5f, g.f3.y = -1.5f; }},
        {"stretched tall", [](FigureGPU& g) { g.f1.y = 1.6f, g.f2.z = 1.2f; }},
        {"small head, big body", [](FigureGPU& g) { g.f6.x = 9, g.f6.y = 4; }},
        {"turned", [](FigureGPU& g) { g.f1.z = 0.5f, g.f2.z = 1; }},
    };
    const int size = 200;
    auto target = OffscreenTarget::create(size, size);
    ASSERT_TRUE(target);
    auto drawWith = [&](unsigned program, const FigureGPU& g) { return drawFigureAlone(program, g, *target); };
    for (const Pose& pose : poses)
        for (float side : {1.0f, -1.0f})
            for (float scale : {0.8f, 2.1f}) {
                SCOPED_TRACE(std::string(pose.what) + (side > 0 ? " facing right" : " facing left") + " at scale " +
                             std::to_string(scale));
                FigureGPU g = lion(size / 2, size * 0.85f, scale, 1, 0, side);
                pose.set(g);
                const std::vector<uint8_t> a = drawWith(close, g), b = drawWith(whole, g);
                EXPECT_GT(std::count_if(a.begin(), a.end(), [](uint8_t v) { return v != 0; }), 400);
                // The local point is interpolated over another quad: a last bit may
                // differ, and a faint edge may round to nothing in one and a level in the other.
                int lost = 0, worst = 0;
                for (size_t i = 0; i < a.size(); ++i) {
                    lost += b[i] > 2 && a[i] == 0;
                    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
                }
                EXPECT_EQ(lost, 0) << "pixels lost by the close box";
                EXPECT_LE(worst, 2);
            }
    FigureLocalBox box, kind;
    const FigureGPU rest = lion(0, 0, 1);
    ASSERT_TRUE(figureLocalBox(rest, box));
    const float area = (box.hi.x - box.lo.x) * (box.hi.y - box.lo.y);
    kind = {{-40, -4}, {40, 2 * rest.f6.x + 2.2f * rest.f6.y + 30}};
    EXPECT_LT(area, 0.6f * (kind.hi.x - kind.lo.x) * (kind.hi.y - kind.lo.y));
    glDeleteProgram(close);
    glDeleteProgram(whole);
}

// The lion's fur edges, the cloth's turn and the legs' swing are drawn without
// arctangents and with fewer sines: in every pose, both palettes, facing either
// way, the picture is within a level of the one drawn with the angle functions.
TEST_F(LionDraw, CheapAnglesDrawTheLionWithinALevel) {
    const std::vector<const char*> files = shaderBodies(kFigureProgramFiles);
    const unsigned cheap = compileProgram("figure", files, "");
    const unsigned trig = compileProgram("figure, angle functions", files, "#define LION_TRIG 1\n");
    ASSERT_NE(cheap, 0u);
    ASSERT_NE(trig, 0u);
    struct Pose {
        const char* what;
        float gait, rear, tail, jaw;
    };
    const Pose poses[] = {{"at rest", 0, 0, 0, 0},          {"walking", 1.3f, 0, 0.7f, 0},
                          {"far in its walk", 812.4f, 0, -1.4f, 0.3f}, {"reared halfway", 2.2f, 0.8f, 2, 1},
                          {"reared full, jaw wide", 4.0f, 2, -2, 1.5f}};
    const int size = 200;
    auto target = OffscreenTarget::create(size, size);
    ASSERT_TRUE(target);
    auto drawWith = [&](unsigned program, const FigureGPU& g) { return drawFigureAlone(program, g, *target); };
    for (const Pose& pose : poses)
        for (int palette : {0, 1})
            for (float side : {1.0f, -1.0f})
                for (float scale : {1.0f, 2.4f}) {
                    SCOPED_TRACE(std::string(pose.what) + " palette " + std::to_string(palette) +
                                 (side > 0 ? " facing right" : " facing left") + " at scale " + std::to_string(scale));
                    FigureGPU g = lion(size / 2, size * 0.85f, scale, palette, pose.rear, side);
                    g.f2.y = pose.gait;
                    g.f5.y = pose.tail;
                    g.f6.w = pose.jaw;
                    const std::vector<uint8_t> a = drawWith(cheap, g), b = drawWith(trig, g);
                    EXPECT_GT(std::count_if(a.begin(), a.end(), [](uint8_t v) { return v != 0; }), 400);
                    int worst = 0;
                    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
                    EXPECT_LE(worst, 1);
                }
    glDeleteProgram(cheap);
    glDeleteProgram(trig);
}

} // namespace
