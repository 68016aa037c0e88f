// The drawings of Mid-Autumn: mooncakes with their bites cut out, the moon with and
// without its picture, the mortar and its resting pestle, the rabbit lantern's
// facing, the jade rabbit holding its pestle, and what non-finite lanes do.
#include "RenderFixture.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

class MidAutumnDraw : public RenderTest {
protected:
    void draw(const std::vector<SpriteGPU>& list, int w = 96, int h = 96, float scale = 1) {
        FrameRecords f;
        f.gFront = list;
        render(f, w, h, scale);
    }
    void drawFigures(const std::vector<FigureGPU>& figures, int w = 120, int h = 120, float scale = 1) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h, scale);
    }
    // Pixels of the pestle's wood.
    int woodPixels(int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const Px p = at(x, y);
                n += p.a > 200 && p.r > 150 && p.r - p.b > 55 && p.g - p.b > 25 && p.r - p.g > 20 && p.r - p.g < 70;
            }
        return n;
    }
};

SpriteGPU cake(float x, float y, float R, float bites, bool held) {
    return sprite(SK::mooncake, x, y, R, {0, 0, bites, 0}, {held ? 1.f : 0.f, 0, 0, 0});
}

// A jade rabbit as the cast writes it, feet at (x, y).
FigureGPU rabbit(float x, float y, float scale, float prop = 0, float lift = 0, float side = 1) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0.3f * side, 1, 0, 0};
    g.f2 = {0, 0.2f, -0.2f, 0};
    g.f3 = {0, 0, prop, side};
    g.f4 = {0, 3, 0, 0};
    g.f5 = {11, lift, 0, 1};
    g.f6 = {7.2f, 6.8f, 0, 0};
    return g;
}

TEST_F(MidAutumnDraw, MooncakeBitesAreCutOutOfItsTopEdgeOneByOne) {
    const float R = 30;
    for (bool held : {true, false}) {
        SCOPED_TRACE(held);
        // Inside the cake along each bite's direction, 0.8 R out (0.6 of that height when lying).
        auto biteSpot = [&](int i) {
            const float a = -1.5707963f + (i - 1.5f) * 0.55f;
            return std::pair{int(48 + 0.8f * R * std::cos(a)), int(48 + 0.8f * R * std::sin(a) * (held ? 1 : 0.6f))};
        };
        for (int bites = 0; bites <= 4; ++bites) {
            draw({cake(48, 48, R, float(bites), held)});
            for (int i = 0; i < 4; ++i) {
                const auto [x, y] = biteSpot(i);
                EXPECT_EQ(at(x, y).a, i < bites ? 0 : 255) << bites << " bites, spot " << i;
            }
            // The bottom half stays whole, in the cake's own gold or deep brown, not paste.
            const Px low = at(48, int(48 + 0.5f * R * (held ? 1 : 0.6f)));
            EXPECT_EQ(low.a, 255);
            if (held) {
                EXPECT_GT(low.r, 215);
            }
        }
        // The cut shows the paste, and held face-on the yolk inside it.
        draw({cake(48, 48, R, 4, held)});
        int yolk = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Px p = at(x, y);
                yolk += p.a == 255 && p.r > 240 && p.g > 140 && p.g < 185 && p.b < 60;
            }
        if (held) {
            EXPECT_GT(yolk, 10);
        }
    }
}

TEST_F(MidAutumnDraw, TheMoonShowsItsPictureAndWithoutItABrightGreyDiscWithItsHalo) {
    const float R = 14;
    auto disc = [&] {
        draw({sprite(SK::moon, 64, 64, R, {0, 0, 0, 0})}, 128, 128);
        return pixels;
    };
    const std::vector<uint8_t> pictured = disc();
    // The picture's maria and highlands: the disc is not one flat colour.
    int lo = 255, hi = 0;
    for (int y = 56; y < 72; ++y)
        for (int x = 56; x < 72; ++x) lo = std::min<int>(lo, at(x, y).g), hi = std::max<int>(hi, at(x, y).g);
    EXPECT_GT(hi - lo, 25);
    const Px halo = at(int(64 + 1.3f * R), 64);
    EXPECT_GT(halo.a, 5);
    EXPECT_LT(halo.a, 80);
    EXPECT_GE(halo.r, halo.b);
    // Its halo fades out inside its quad: nothing lit in the quad's first row.
    const int edge = int(std::ceil(64 - 3.0f * R - 2));
    for (int i = 0; i < 128; ++i) EXPECT_EQ(at(i, edge).a, 0) << i;
    EXPECT_GT(at(64, int(64 - 2.1f * R)).a, 0);

    renderer()->dropPictures();
    disc();
    EXPECT_NE(pixels, pictured);
    for (const auto& [x, y] : {std::pair{64, 64}, std::pair{58, 69}, std::pair{70, 59}}) {
        const Px p = at(x, y);
        EXPECT_EQ(p.a, 255);
        EXPECT_GT(p.r, 200);
        EXPECT_GT(p.g, 200);
        EXPECT_GT(p.b, 180);
    }
    EXPECT_GT(at(int(64 + 1.3f * R), 64).a, 5);  // the halo stays
}

TEST_F(MidAutumnDraw, TheMortarStandsOnItsGroundAndThePestleRestsInItOnlyWhenSet) {
    const float R = 18;
    auto drawMortar = [&](float rest, float squash) {
        draw({sprite(SK::mortar, 48, 80, R, {0, 0, squash, rest})}, 96, 96);
    };
    drawMortar(0, 0);
    EXPECT_EQ(at(48, 78).a, 255);                 // the body down to the ground
    EXPECT_EQ(at(48, 82).a, 0);                   // nothing below it
    EXPECT_EQ(at(48, int(80 - 1.15f * R)).a, 255);  // the mochi in the bowl
    const Px mochi = at(48, int(80 - 1.15f * R - 0.1f * R));
    EXPECT_GT(mochi.r + mochi.g + mochi.b, 3 * 200);
    const int bare = woodPixels(60, 96, 0, int(80 - 1.5f * R));
    EXPECT_EQ(bare, 0);
    drawMortar(1, 0);
    EXPECT_GT(woodPixels(48, 96, 0, int(80 - 1.5f * R)), 40);  // leaning out to the right, above the rim
    // A strike flattens the mochi: it spreads wider.
    auto mochiWidth = [&] {
        int n = 0;
        const int y = int(80 - 1.15f * R);
        for (int x = 0; x < width; ++x) n += at(x, y).r > 235 && at(x, y).g > 235 && at(x, y).b > 225;
        return n;
    };
    drawMortar(0, 0);
    const int round = mochiWidth();
    drawMortar(0, 1);
    EXPECT_GT(mochiWidth(), round);
}

TEST_F(MidAutumnDraw, TheRabbitLanternFacesTheWayItIsTold) {
    draw({sprite(SK::rabbitLantern, 48, 48, 14, {0, 0, 0, 0}, {1, 0, 0, 0})});
    const auto right = centroid();
    const std::vector<uint8_t> facingRight = pixels;
    draw({sprite(SK::rabbitLantern, 48, 48, 14, {0, 0, 0, 0}, {-1, 0, 0, 0})});
    const auto left = centroid();
    EXPECT_GT(right.first, 48.5);  // its head forward
    EXPECT_NEAR(left.first, 96 - right.first, 0.3);
    // The mirror image, up to the flicker's phase on x.
    int differ = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint8_t* a = &facingRight[(size_t(y) * 96 + x) * 4];
            const Px b = at(95 - x, y);
            differ += std::abs(int(a[3]) - int(b.a)) > 3;
        }
    EXPECT_LT(differ, 20);
}

TEST_F(MidAutumnDraw, ARabbitHoldingThePestleShowsItUprightBeforeItsChestAndLiftsIt) {
    const float S = 2;
    const float px = 60 + S * (0.45f * 7.2f + 4.2f);
    // Without it no wood; with it the wood stands in its column, 28 long.
    drawFigures({rabbit(60, 110, S, 0)});
    EXPECT_EQ(woodPixels(0, 120, 0, 120), 0);
    drawFigures({rabbit(60, 110, S, 2)});
    auto column = [&](int x0, int x1) {
        int top = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            if (woodPixels(x0, x1, y, y + 1) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        return std::pair{top, bottom};
    };
    const auto [top, bottom] = column(int(px - 5), int(px + 5));
    ASSERT_GE(top, 0);
    EXPECT_NEAR(top, 110 - 28 * S, 3);
    EXPECT_NEAR(bottom, 110, 3);
    // Lifted by 8 at the top of its stroke.
    drawFigures({rabbit(60, 110, S, 2, 1)});
    EXPECT_NEAR(column(int(px - 5), int(px + 5)).first, 110 - 36 * S, 3);
    // Facing left it stands on the left.
    drawFigures({rabbit(60, 110, S, 2, 0, -1)});
    EXPECT_GT(woodPixels(int(120 - px - 5), int(120 - px + 5), 0, 120), 20);
    EXPECT_EQ(woodPixels(int(px - 3), int(px + 3), 0, 120), 0);
    // Round a mooncake or raised, the paws hold no wood.
    for (float prop : {1.25f, 1.f}) {
        drawFigures({rabbit(60, 110, S, prop)});
        EXPECT_EQ(woodPixels(0, 120, 0, 120), 0) << prop;
    }
}

// Every lane of a pounding rabbit set to NaN, +inf and -inf in turn: the frame stays
// a frame of numbers, none of them negative.
TEST_F(MidAutumnDraw, NonFiniteRabbitLanesNeverReachAPixel) {
    auto target = OffscreenTarget::create(90, 90, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(target);
    for (int lane = 0; lane < 32; ++lane)
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
            FigureGPU g = rabbit(45, 80, 1.3f, 2, 0.6f);
            g.f6.w = 0.4f;
            g.f7 = {0.3f, 0.2f, 0.1f, 0};
            setLane(g, lane, v);
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 90, 90}, 1);
            int bad = 0;
            for (float c : target->readRGBA32F()) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
        }
}

TEST_F(MidAutumnDraw, NonFiniteOrEdgeLanesOfTheSceneKindsNeverReachAPixel) {
    std::mt19937 gen(9);  // test data only
    std::uniform_real_distribution<float> u01(0, 1);
    const float edge[] = {0, -0.0f, 1e-6f, -1, 0.5f, 1, 4, 40, 1e9f, -1e9f};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
    FrameRecords f;
    for (int i = 0; i < 400; ++i) {
        SpriteGPU s;
        float* lanes = &s.a.x;
        for (int l = 0; l < 12; ++l) lanes[l] = u01(gen) < 0.3f ? edge[gen() % std::size(edge)] : 60 * u01(gen) - 10;
        s.a.x = 48 * u01(gen);
        s.a.y = 48 * u01(gen);
        s.a.z = 30 * u01(gen);
        s.b.x = float(16 + i % 4);
        if (i % 3 == 0) lanes[1 + gen() % 11] = bad[gen() % 3];
        (i % 2 ? f.gFront : f.gSky).push_back(s);
    }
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
