// The star program: where a star is drawn as it ages, what its tail and strobe do,
// its box worked out on the CPU, and what non-finite lanes do.
#include "RenderFixture.h"

#include "render/ShaderSources.h"
#include "render/StarBounds.h"

#include <GL/glcorearb.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

// A burst star born at clock 0 at (x, y) with velocity (vx, vy), life 2 s, drag 2.2,
// gravity 30, orange, full intensity, no tail, cool (no white flash, no bloom).
StarGPU star(float x, float y, float vx, float vy) {
    StarGPU s;
    s.a = {x, y, vx, vy};
    s.b = {0, 2, 2.2f, 30};
    s.c = {1, 0.5f, 0.2f, 1};
    s.d = {1, 0.5f, 0.2f, 2};
    s.e = {0, 0, 0, 2.5f};
    return s;
}

class StarTest : public RenderTest {
protected:
    void draw(const std::vector<StarGPU>& stars, double now, int w = 128, int h = 128, double wind = 0) {
        FrameRecords f;
        f.gStars = stars;
        f.fireworksClock = now;
        f.wind = wind;
        render(f, w, h);
    }
};

TEST_F(StarTest, DrawnWhereTheFlightFormulaPutsIt) {
    const StarGPU s = star(30, 90, 60, -50);
    for (double age : {0.05, 0.4, 1.0, 1.7}) {
        SCOPED_TRACE("age " + std::to_string(age));
        draw({s}, age);
        const float2 p = starPosition(s, 0, float(age));
        const auto [cx, cy] = centroid();
        EXPECT_NEAR(cx, p.x, 0.6);
        EXPECT_NEAR(cy, p.y, 0.6);
    }
    // The wind pulls sideways by 0.15 x the world's wind.
    draw({s}, 1.0, 128, 128, 40);
    const float2 p = starPosition(s, 0.15f * 40, 1.0f);
    EXPECT_NEAR(centroid().first, p.x, 0.6);
    EXPECT_GT(p.x, starPosition(s, 0, 1.0f).x + 1);
}

TEST_F(StarTest, NothingBeforeBirthOrAfterDeath) {
    StarGPU s = star(60, 60, 0, 0);
    s.b.x = 1;
    draw({s}, 0.9);
    EXPECT_EQ(litPixels(), 0);
    draw({s}, 3.1);
    EXPECT_EQ(litPixels(), 0);
    draw({s}, 1.5);
    EXPECT_GT(litPixels(), 0);
}

TEST_F(StarTest, TailSegmentsAppearOnlyOnceDrawnOut) {
    StarGPU s = star(20, 64, 200, 0);
    s.e.x = 0.42f;
    // At 0.05 s only the head; at 0.2 s segments 0 to 3.
    EXPECT_FALSE(starSegmentBox(s, 0, 0.05f, 0).empty());
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(starSegmentBox(s, i, 0.05f, 0).empty()) << i;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(starSegmentBox(s, i, 0.2f, 0).empty()) << i;
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(starSegmentBox(s, i, 0.2f, 0).empty()) << i;
    draw({s}, 0.05);
    const int head = litPixels();
    draw({s}, 0.2);
    EXPECT_GT(litPixels(), head + 20) << "the tail streams behind";
}

TEST_F(StarTest, StrobeIsDarkFortyFivePercentOfEachPeriod) {
    StarGPU s = star(64, 64, 0, 0);
    s.e.z = 7;
    s.e.w = 2 + 0.0f;  // seed 0: on while fract(7 now) >= 0.45
    int dark = 0;
    const int samples = 40;
    for (int i = 0; i < samples; ++i) {
        draw({s}, 0.3 + (i + 0.5) / (7.0 * samples), 128, 128);
        dark += litPixels() == 0;
    }
    EXPECT_NEAR(dark, samples * 0.45, 1.5);
}

TEST_F(StarTest, HandSparksShowOverWindowsBurstStarsDoNot) {
    StarGPU burst = star(40, 64, 0, 0), spark = star(90, 64, 0, 0);
    spark.e.w = 34.5f;
    FrameRecords f;
    f.gStars = {burst, spark};
    f.fireworksClock = 0.5;
    f.gOcc = {{0, 0, 128, 128}};
    render(f, 128, 128);
    EXPECT_EQ(at(40, 64).a + at(40, 64).r, 0);
    EXPECT_GT(at(90, 64).r, 0);
}

// Stars of every flag, tail and age, drawn by the real program: every lit pixel
// lies inside the box worked out on the CPU.
TEST_F(StarTest, DrawnPixelsStayInsideTheBox) {
    int checked = 0;
    for (int flags : {0, 2, 4, 8, 16, 34, 50})
        for (float tail : {0.f, 0.3f, 2.2f})
            for (double age : {0.02, 0.3, 0.8, 1.9}) {
                StarGPU s = star(64, 64, 120, -80);
                s.e = {tail, 0.5f, 0, float(flags) + 0.37f};
                s.b.w = 60;
                const WorldBox b = starBox(s, float(age), 0);
                draw({s}, age);
                int outside = 0;
                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px) {
                        const Px p = at(px, py);
                        if (p.a == 0 && p.r + p.g + p.b == 0) continue;
                        const float cx = px + 0.5f, cy = py + 0.5f;
                        outside += cx < b.x0 - 0.5f || cx > b.x1 + 0.5f || cy < b.y0 - 0.5f || cy > b.y1 + 0.5f;
                        ++checked;
                    }
                EXPECT_EQ(outside, 0) << "flags " << flags << " tail " << tail << " age " << age;
            }
    EXPECT_GT(checked, 1000);
}

// Every lane set to NaN, +inf and -inf in turn: the star draws nothing at all and
// its box is empty; a healthy star beside it is untouched.
TEST_F(StarTest, NonFiniteLanesNeverReachAPixel) {
    const StarGPU healthy = star(100, 64, 0, 0);
    draw({healthy}, 0.5);
    const std::vector<uint8_t> alone = pixels;
    for (int lane = 0; lane < 20; ++lane)
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
            StarGPU s = star(30, 64, 10, 0);
            setLane(s, lane, v);
            draw({s, healthy}, 0.5);
            EXPECT_EQ(pixels, alone) << "lane " << lane << " value " << v;
            EXPECT_TRUE(starBox(s, 0.5f, 0).empty()) << "lane " << lane;
        }
    // A drag of 0 or below is kept above 0: the star stays finite and drawn.
    StarGPU still = star(30, 64, 10, 0);
    still.b.z = 0;
    draw({still}, 0.5);
    EXPECT_GT(litPixels(), 0);
}

// A burst star starts white-hot and takes its own colour within a few hundredths
// of a second: blue over red of all its light as it ages, against its cool twin
// (no flash) of the same age. The grain makes the ratio wander by a few hundredths.
TEST_F(StarTest, TheWhiteHotStartFadesWithinATenthOfASecond) {
    auto blueOverRed = [&](const StarGPU& s, double age) {
        draw({s}, age);
        double r = 0, b = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) r += at(x, y).r, b += at(x, y).b;
        EXPECT_GT(r, 0) << "drawn at " << age << " s";
        return b / std::max(r, 1.0);
    };
    StarGPU hot = star(64, 64, 0, 0);
    const StarGPU cool = hot;
    hot.e.w = 0.37f;  // no flags
    for (const double age : {0.004, 0.02, 0.035})
        EXPECT_GT(blueOverRed(hot, age), blueOverRed(cool, age) + 0.15) << "white-hot at " << age << " s";
    for (const double age : {0.08, 0.12, 0.2, 0.35, 0.6, 1.0})
        EXPECT_LT(blueOverRed(hot, age), blueOverRed(cool, age) + 0.08) << "its own colour again at " << age << " s";
}

// A burst star wholly behind a window shades nothing, so it is neither drawn nor
// redrawn: its shown box is empty, and the frame is the same without it. One
// reaching past the window's edge or into its rounded corner, and a hand spark,
// keep their box (and the first and last show).
TEST_F(StarTest, AStarWhollyBehindAWindowIsLeftOut) {
    const std::vector<float4> window = {{16, 16, 96, 96}};  // x, y, w, h
    struct Case {
        const char* what;
        float x, y;
        float flags;
        bool hidden;
    };
    // The star's box reaches 9.4 points about it; the corners are rounded by 11.
    const Case cases[] = {{"in the middle", 64, 64, 2.5f, true},
                          {"just inside the edge", 101, 64, 2.5f, true},
                          {"past the right edge", 110, 64, 2.5f, false},
                          {"in the rounded corner", 27, 27, 2.5f, false},
                          {"a hand spark", 64, 64, 34.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StarGPU s = star(c.x, c.y, 0, 0);
        s.e.w = c.flags;
        const WorldBox box = starBox(s, 0.5f, 0);
        ASSERT_FALSE(box.empty());
        EXPECT_EQ(starShownBox(s, 0.5f, 0, window).empty(), c.hidden);
        EXPECT_EQ(starShownBox(s, 0.5f, 0, {}), box) << "no window hides nothing";
        FrameRecords f;
        f.fireworksClock = 0.5;
        f.gOcc = window;
        f.gStars = {s};
        render(f, 128, 128);
        const std::vector<uint8_t> with = pixels;
        f.gStars.clear();
        render(f, 128, 128);
        if (c.hidden || c.x > 100 || c.flags > 32) {
            EXPECT_EQ(with == pixels, c.hidden) << "the star shows exactly when it is not left out";
        }
    }
}

// A segment's quad ends where its light falls under half a level: the picture is
// the same, byte for byte, as with the full quads, over a clear target and a grey
// one, for stars of every flag, tail, grain, strobe and age.
TEST_F(StarTest, FittedQuadsDrawTheSameAsFullOnes) {
    const unsigned loose = compileProgram("loose stars", shaderBodies({"common", "star"}), "#define LOOSE_QUADS 1\n");
    ASSERT_NE(loose, 0u);
    struct Case {
        float flags, tail, grain, intensity;
        double age;
    };
    const Case cases[] = {{0.37f, 0, 0, 1, 0.6},     {4.37f, 0.42f, 0, 1, 0.9},  {8.37f, 2.2f, 0.85f, 1, 1.5},
                          {2.37f, 0.3f, 0.5f, 0.2f, 1.2}, {16.37f, 0.1f, 0, 1.6f, 0.3}, {34.37f, 0.6f, 0.7f, 1, 0.8},
                          {0.37f, 0.4f, 0, 1, 1.95}};
    for (const Case& c : cases)
        for (const float grey : {0.f, 0.5f}) {
            SCOPED_TRACE("flags " + std::to_string(c.flags) + " tail " + std::to_string(c.tail) + " age " +
                         std::to_string(c.age) + " over " + std::to_string(grey));
            StarGPU s = star(64, 40, 50, -20);
            s.c.w = c.intensity;
            s.e = {c.tail, c.grain, 0, c.flags};
            FrameRecords f;
            f.gStars = {s};
            f.fireworksClock = c.age;
            render(f, 128, 128, 1, {grey, grey, grey, grey});
            const std::vector<uint8_t> fitted = pixels;
            // The star program reads segment i of star i / 8: eight copies make one star.
            const std::vector<StarGPU> copies(8, s);
            target = OffscreenTarget::create(128, 128);
            target->clear(grey, grey, grey, grey);
            renderer()->drawInstances(loose, arena, "stars", copies.data(), copies.size(), sizeof(StarGPU),
                                      U{{0, 0}, {128, 128}, 0, 1, 0, 0});
            EXPECT_EQ(differingBytes(target->readBGRA(), fitted), 0u);
        }
    glDeleteProgram(loose);
}

} // namespace
