// The white-eye's drawing and the cherry sprig it perches on: the bird's colours, its
// mirror image, its wings in flight, what non-finite lanes do; the sprig's blossoms and
// the bark under the perch at any angle.
#include "RenderFixture.h"

#include <cmath>

namespace {

// A white-eye as the cast writes it, feet at (x, y).
FigureGPU mejiro(float x, float y, float scale, float side = 1, bool flying = false, float flap = 0) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};
    g.f1 = {0, 1, 0, 0};
    g.f2 = {0, flap, flying ? 1.f : 0.f, 0};
    g.f3 = {0, 0, 0, side};
    g.f4 = {0, 4, 0, 0};
    g.f5 = {23, 0.1f, 0, 1};
    g.f6 = {5.2f, 3.8f, 0, 0};
    return g;
}

class MejiroDraw : public RenderTest {
protected:
    void draw(const std::vector<FigureGPU>& figures, int w = 96, int h = 80, float scale = 1) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h, scale);
    }
    void drawSprites(const std::vector<SpriteGPU>& list, int w, int h) {
        FrameRecords f;
        f.gGlass = list;
        render(f, w, h, 1);
    }
    template <class Pick> int count(Pick pick) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += pick(at(x, y));
        return n;
    }
};

bool olive(Px p) { return p.a > 200 && p.g > p.r + 10 && p.g > p.b + 40 && p.g > 60; }
bool white(Px p) { return p.a > 200 && p.r > 225 && p.g > 225 && p.b > 215; }
bool yellow(Px p) { return p.a > 200 && p.r > 210 && p.g > 170 && p.b < 130; }
bool pink(Px p) { return p.a > 200 && p.r > 230 && p.r >= p.g + 10 && p.b >= p.g; }
bool bark(Px p) { return p.a > 200 && p.r > 60 && p.r < 140 && p.g < p.r - 15 && p.b < p.g + 5; }

TEST_F(MejiroDraw, AGreenBirdWithAWhiteEyeRingAndAYellowThroat) {
    draw({mejiro(48, 70, 3)});
    EXPECT_GT(count(olive), 400) << "green back and wing";
    EXPECT_GT(count(white), 20) << "the eye-ring";
    EXPECT_GT(count(yellow), 30) << "the throat";
    // Facing right, the head (with its ring) is right of the feet.
    double sx = 0, n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (white(at(x, y))) sx += x + 0.5, n += 1;
    ASSERT_GT(n, 0);
    EXPECT_GT(sx / n, 48 + 3 * 5);
    // The second plumage is yellower, still a white-eye.
    const std::vector<uint8_t> first = pixels;
    FigureGPU g = mejiro(48, 70, 3);
    g.f4.x = 1;
    draw({g});
    EXPECT_NE(pixels, first);
    EXPECT_GT(count(white), 20);
}

TEST_F(MejiroDraw, FacingLeftIsTheMirrorImageWithinOneLevel) {
    struct Pose {
        bool flying;
        float flap, peck, beak;
    };
    const Pose poses[] = {{false, 0, 0, 0}, {false, 0, 0.8f, 0.9f}, {true, 1.3f, 0, 0}, {true, 4.4f, 0, 0}};
    for (const Pose& ps : poses) {
        SCOPED_TRACE(ps.flap);
        FigureGPU r = mejiro(48, 70, 2.5f, 1, ps.flying, ps.flap), l = mejiro(48, 70, 2.5f, -1, ps.flying, ps.flap);
        r.f3.z = l.f3.z = ps.peck;
        r.f6.w = l.f6.w = ps.beak;
        draw({r});
        const std::vector<uint8_t> right = pixels;
        draw({l});
        int worst = 0, lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* a = &right[(size_t(y) * width + x) * 4];
                const uint8_t* b = &pixels[(size_t(y) * width + (width - 1 - x)) * 4];
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                lit += a[3] > 0;
            }
        EXPECT_GT(lit, 300);
        EXPECT_LE(worst, 1);
    }
}

TEST_F(MejiroDraw, InFlightTheWingsBeatAboveTheBackAndTheLegsTuckAway) {
    // Legs: the greyish pink below the body, just above the feet.
    auto legs = [&] {
        return count([](Px p) { return p.a > 200 && p.r > 85 && p.r < 140 && std::abs(p.g - p.b) < 12 && p.r > p.g + 8; });
    };
    draw({mejiro(48, 70, 3)});
    EXPECT_GT(legs(), 6);
    // Covered pixels above the back and behind the head: 10 units above the feet, left of them.
    auto aboveTheBack = [&] {
        int n = 0;
        for (int y = 0; y < 70 - 39; ++y)
            for (int x = 0; x < 48; ++x) n += at(x, y).a > 128;
        return n;
    };
    draw({mejiro(48, 70, 3, 1, true, 4.71f)});
    const int wingsDown = aboveTheBack();
    EXPECT_EQ(legs(), 0);
    draw({mejiro(48, 70, 3, 1, true, 1.57f)});
    EXPECT_GT(aboveTheBack(), wingsDown + 25) << "the raised wing stands above the back";
    EXPECT_EQ(legs(), 0);
}

// Every lane of a flying, singing bird set in turn to values that are not numbers
// and to numbers at the ends of every range: the frame stays a frame of numbers,
// none of them negative, and the bird stays inside the damage box the renderer works
// out for it on the CPU.
TEST_F(MejiroDraw, NonFiniteLanesNeverReachAPixel) {
    auto target = OffscreenTarget::create(96, 80, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(target);
    for (int lane = 0; lane < 32; ++lane)
        for (float v : kLaneSweep) {
            FigureGPU g = mejiro(48, 70, 2, lane % 2 ? 1.f : -1.f, true, 2.1f);
            g.f6.w = 0.7f;
            g.f3.z = 0.4f;
            setLane(g, lane, v);
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFigures = {g};
            renderer()->encode(f, arena, WorldRect{0, 0, 96, 80}, 1);
            const std::vector<float> px = target->readRGBA32F();
            int bad = 0;
            for (float c : px) bad += !std::isfinite(c) || c < 0;
            EXPECT_EQ(bad, 0) << "lane " << lane << " value " << v;
            EXPECT_EQ(litOutside(px, 96, 80, {figureBox(g)}), 0) << "outside the damage box: lane " << lane << " value " << v;
        }
}

TEST_F(MejiroDraw, TheSprigBearsBlossomsAndBarkUnderThePerchAtAnyAngle) {
    for (float ang : {0.f, 0.5f, -0.6f}) {
        SCOPED_TRACE(ang);
        SpriteGPU s;
        s.a = {40, 80, 2.5f, 1};
        s.b = {float(int(SK::sprig)), ang, 0, 0};
        drawSprites({s}, 160, 170);
        EXPECT_GT(count(pink), 400) << "four blossoms";
        // Bark just under the perch point (18, 4.6) units from the grip, turned.
        const float c = std::cos(ang), sn = std::sin(ang);
        auto world = [&](float lx, float ly) { return std::pair{40 + 2.5f * (lx * c + ly * sn), 80 + 2.5f * (-lx * sn + ly * c)}; };
        const auto [px, py] = world(18, 5.3f);
        EXPECT_TRUE(bark(at(int(px), int(py)))) << px << "," << py;
        // The big blossom at (36, 12) is pink at its petals, away from the twig.
        const auto [bx, by] = world(36 + 2.9f, 12 + 0.9f);
        EXPECT_TRUE(pink(at(int(bx), int(by)))) << bx << "," << by;
    }
}

} // namespace
