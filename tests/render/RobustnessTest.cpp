// What the renderer does with the values a simulation can write, and with a
// shader that does not compile.
#include "RenderFixture.h"

#include "render/ShaderSources.h"

#include <random>

namespace {

// Lanes at their edges: zero sizes and velocities, negative seeds and
// heights, ratios of 0, large ages.
TEST_F(RenderTest, NoNaNReachesAPixelForAnyLaneTheSimulationWrites) {
    std::mt19937 gen(11);  // test data only
    std::uniform_real_distribution<float> u01(0, 1);
    // Zero is listed twice, so it comes up in two of every seven edge picks.
    const float edge[] = {0, 0, 1e-6f, -0.5f, 0.5f, 1, 2};
    auto pick = [&](float lo, float hi) {
        // About a third of the picks ignore lo and hi, so pick(0, 14) can also give -0.5.
        return u01(gen) < 0.35f ? edge[gen() % std::size(edge)] : lo + (hi - lo) * u01(gen);
    };
    FrameRecords f;
    for (int i = 0; i < 220; ++i) {
        FlakeGPU fl;
        fl.a = {pick(0, 48), pick(0, 48), pick(0, 14), pick(0, 1)};
        fl.b = {pick(-20, 20), float(i % 11), pick(-1, 1), float(i % 3)};
        fl.c = {pick(-200, 200), pick(-200, 200), float(i % 2), 0};
        f.gFlakes.push_back(fl);
    }
    // Each range is a start and a count; together the three cover all 220 flakes: 0-79, 80-149 and
    // 150-219.
    f.flakeRanges.far = {0, 80};
    f.flakeRanges.mid = {80, 70};
    f.flakeRanges.near = {150, 70};
    for (int m = 0; m < 4; ++m)
        for (int kind = 0; kind < 3; ++kind) {
            PileGPU p;
            // The cast truncates -0.5 to 0, so a pile has at least 3 heights.
            const int n = 3 + int(pick(0, 30));
            // The last lane is where this pile's heights begin, so it must be read before the loop
            // below appends them. After a first pile of 3, the second starts at 3.
            p.p0 = {pick(0, 30), pick(8, 48), float(n), float(f.gHeights.size())};
            p.p1 = {pick(0, 12), pick(0, 20), float(m % 3), float(kind)};
            p.p2 = {pick(0, 1), 0, pick(-1, 1), float(m)};
            f.gPiles.push_back(p);
            for (int c = 0; c < n; ++c) f.gHeights.push_back(pick(-2, 12));
        }
    for (int i = 0; i < 120; ++i) {
        SpriteGPU s;
        s.a = {pick(0, 48), pick(0, 48), pick(0, 12), pick(0, 1)};
        s.b = {float(i % 11), pick(-7, 7), pick(-1, 1), pick(0, 2)};
        s.c = {pick(0, 48), pick(0, 48), pick(0, 1), pick(0, 1)};
        (i % 2 ? f.gBack : f.gSky).push_back(s);
    }
    f.gOcc = {{10, 10, 20, 20}, {0, 30, 48, 18}};
    f.time = 1e6;

    // A float target can hold NaN and infinity for the readback to find; 8-bit channels cannot.
    auto t = OffscreenTarget::create(48, 48, OffscreenTarget::Format::rgba32f);
    ASSERT_TRUE(t);
    t->clear(0, 0, 0, 0);
    for (float scale : {1.0f, 2.0f}) {
        // The world rectangle shrinks as the scale grows, 24 points at 2x, so it spans 48 pixels
        // both times.
        renderer()->encode(f, arena, WorldRect{0, 0, 48 / scale, 48 / scale}, scale);
        const std::vector<float> px = t->readRGBA32F();
        int bad = 0;
        for (float v : px) bad += !std::isfinite(v);
        EXPECT_EQ(bad, 0) << "scale " << scale;
    }
}

TEST_F(RenderTest, ShaderErrorIsLoggedAndGivesNoProgram) {
    testing::internal::CaptureStderr();
    const unsigned p = compileProgram("broken", {shaderFile("common"), "void main() { undefinedCall(); }\n"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, 0u);
    // Searching back from position 0 matches only if the log starts with this text.
    EXPECT_EQ(err.rfind("奥凡 shader error: broken vertex: ", 0), 0u) << err;

    // A program whose stages do not link is reported the same way.
    testing::internal::CaptureStderr();
    const unsigned q = compileProgram("unlinked", {shaderFile("common"), "void notMain() {}\n"});
    const std::string linkErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(q, 0u);
    EXPECT_NE(linkErr.find("奥凡 shader error: unlinked"), std::string::npos) << linkErr;
}

TEST_F(RenderTest, FrameRangesPastTheArrayDrawNothing) {
    FrameRecords f;
    f.gFlakes = {flake(32, 32, 10, 0)};
    // Flake 0 exists, but the count runs past the single entry, so the whole range must be
    // dropped, not clipped.
    f.flakeRanges.mid = {0, 5};
    f.flakeRanges.near = {3, 1};
    render(f);
    EXPECT_EQ(litPixels(), 0);
    // The near range stays out of bounds here, so a bad range must not stop a good one from
    // drawing.
    f.flakeRanges.mid = {0, 1};
    render(f);
    EXPECT_GT(litPixels(), 0);
}

}  // namespace
