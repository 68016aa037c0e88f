// Flakes and piles drawn through the real programs into small offscreen targets.
#include "RenderFixture.h"

#include "render/ShaderBindings.h"
#include "render/ShaderSources.h"

#include <GL/glcorearb.h>

namespace {

// Every flake kind lands where its record says, premultiplied, in its colour.
TEST_F(RenderTest, EveryFlakeKindDrawsAtItsPlaceInItsColour) {
    enum Hue { white, red, pink, warm, orange, blue };
    struct Case {
        const char* name;
        float kind, seed, size;
        Hue hue;
        double spread = 1.5;  // leaves and streaks are not symmetric about their anchor
    };
    const Case cases[] = {
        {"dot", 0, 0.3f, 10, white},       {"crystal", 1, 0.3f, 24, white}, {"blob", 2, 0.3f, 12, white},
        {"paper", 3, 0.3f, 14, red},       {"gold paper", 3, 0.95f, 14, warm},
        {"petal", 4, 0.3f, 16, pink},      {"maple", 5, 0.5f, 20, red, 3},     {"ginkgo", 5, 0.01f, 20, warm, 3},
        {"osmanthus", 6, 0.3f, 14, orange}, {"rain", 7, 0.3f, 20, blue, 4}, {"rain 8", 8, 0.3f, 20, blue, 4},
        {"leaf 9", 9, 0.5f, 20, red, 3}, {"leaf 10", 10, 0.5f, 20, red, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecords f;
        // Off centre, so a flip of either axis would show.
        setFlakes(f, {flake(22, 40, c.size, c.kind, c.seed, 0, 0, 0, 30)}, 1);
        render(f);
        const auto [cx, cy] = centroid();
        EXPECT_NEAR(cx, 22, c.spread);
        EXPECT_NEAR(cy, 40, c.spread);
        int best = 0;
        Px p;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (at(22 + dx, 40 + dy).a > best) best = (p = at(22 + dx, 40 + dy)).a;
        ASSERT_GT(p.a, 100);
        // A crystal's glint and a blob's glow (alpha 0.9 of its colour) add some light.
        if (c.kind != 1 && c.kind != 2) {
            EXPECT_LE(p.r, p.a + 1);
            EXPECT_LE(p.g, p.a + 1);
            EXPECT_LE(p.b, p.a + 1);
        }
        switch (c.hue) {
        case white: EXPECT_GT(std::min({p.r, p.g, p.b}), int(p.a * 0.85)); break;
        case red: EXPECT_GT(p.r, 2 * p.g); EXPECT_GT(p.r, 2 * p.b); break;
        case pink: EXPECT_GT(p.r, p.g); EXPECT_GT(p.b, p.g); EXPECT_GT(p.g, p.a / 3); break;
        case warm: EXPECT_GT(p.r, p.b + 60); EXPECT_GT(p.g, p.b + 40); break;
        case orange: EXPECT_GT(p.r, p.g); EXPECT_GT(p.g, p.b + 30); break;
        case blue: EXPECT_GE(p.b, p.r); break;
        }
        EXPECT_EQ(at(2, 2).a, 0) << "nothing far from the flake";
    }
}

// A dot's, a scrap of paper's, a petal's, a flower's and a leaf's quad ends where it stops
// showing: of every size, turned and flipped every way, at scales from half to
// three, some overlapping, over a coloured ground, they come out as they do
// over the wide quads (the local point is interpolated over another quad: a
// last bit may differ).
TEST_F(RenderTest, AFlakesCloseQuadDrawsWhatItsWideQuadDraws) {
    const unsigned wide = compileProgram("flake, wide quads", shaderBodies({"common", "leaves", "flake"}),
                                         "#define KINDS " + std::to_string(FlakeFamily::all) +
                                             "\n#define FLAKE_WIDE_QUADS 1\n");
    ASSERT_NE(wide, 0u);
    constexpr int S = 96;
    auto target = OffscreenTarget::create(S, S);
    ASSERT_TRUE(target);
    struct Kind {
        float kind;
        std::vector<float> sizes;
    };
    const Kind kinds[] = {{0, {0.2f, 0.9f, 1.5f, 2.1f, 2.3f, 3.6f, 5.f, 8.f, 12.f}},
                          {3, {2.f, 4.5f, 7.f, 11.f}},
                          {4, {2.2f, 3.4f, 6.f, 9.5f, 13.f, 20.f}},
                          {6, {3.f, 8.f, 14.f}},
                          {5, {2.f, 5.f, 9.f, 14.f, 22.f, 30.f}}};
    for (const Kind& kind : kinds)
        for (float scale : {0.5f, 1.f, 2.f, 3.f}) {
            SCOPED_TRACE("kind " + std::to_string(kind.kind) + " at scale " + std::to_string(scale));
            const float side = S / scale;
            std::vector<FlakeGPU> flakes;
            uint32_t seed = 5;
            auto unit = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return float(seed >> 8) / float(1u << 24);
            };
            for (float size : kind.sizes)
                for (int i = 0; i < 4; ++i) {
                    FlakeGPU f = flake(side * (0.1f + 0.8f * unit()), side * (0.1f + 0.8f * unit()), size, kind.kind,
                                       unit(), 0, 6.28f * unit());
                    f.a.w = 0.3f + 0.7f * unit();
                    flakes.push_back(f);
                }
            const U u{{0, 0}, {side, side}, 1.0f, scale, 0, 0};
            auto drawWith = [&](unsigned program) {
                target->clear(0.1f, 0.15f, 0.3f, 0.5f);
                renderer()->drawInstances(program, arena, "flakes", flakes.data(), flakes.size(), sizeof(FlakeGPU), u);
                return target->readBGRA();
            };
            const std::vector<uint8_t> close = drawWith(renderer()->flakePSO), reference = drawWith(wide);
            int worst = 0, lit = 0;
            for (size_t i = 0; i < close.size(); ++i) {
                worst = std::max(worst, std::abs(int(close[i]) - int(reference[i])));
                lit += i % 4 == 3 && reference[i] > 128;
            }
            EXPECT_GT(lit, 20) << "the flakes show";
            EXPECT_LE(worst, 1);
        }
    glDeleteProgram(wide);
}

TEST_F(RenderTest, RainStreakFollowsItsVelocityAndStandsUpWithoutOne) {
    struct Case {
        const char* name;
        float vx, vy;
        bool vertical;
    };
    const Case cases[] = {{"still", 0, 0, true}, {"slow", 0.5f, 0.5f, true}, {"sideways", 300, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecords f;
        setFlakes(f, {flake(32, 32, 30, 7, 0.3f, 0, 0, c.vx, c.vy)}, 2);
        render(f);
        const bool upDown = at(32, 42).a > 0 && at(32, 24).a > 0;
        const bool leftRight = at(42, 32).a > 0 || at(22, 32).a > 0;
        EXPECT_EQ(upDown, c.vertical);
        EXPECT_EQ(leftRight, !c.vertical);
    }
    // The head (toward the velocity) is brighter than the tail.
    FrameRecords f;
    setFlakes(f, {flake(32, 32, 30, 7, 0.3f, 0, 0, 0, 0)}, 2);
    render(f);
    EXPECT_GT(at(32, 44).a, at(32, 20).a);
}

// Far flakes hide behind occluders (rounded 11-point corners); nearer ones never do.
TEST_F(RenderTest, FarFlakesHideInsideWindowsButNotInTheCutCorner) {
    const float4 window{8, 8, 48, 48};
    struct Case {
        const char* name;
        float x, y;
        int layer;
        bool hasOccluder;
        bool visible;
    };
    const Case cases[] = {
        {"far inside", 32, 32, 0, true, false},
        {"far in the rounded-off corner", 9.5f, 9.5f, 0, true, true},
        {"far just inside the rounding", 14.5f, 14.5f, 0, true, false},
        {"far outside", 60, 60, 0, true, true},
        {"mid inside", 32, 32, 1, true, true},
        {"near inside", 32, 32, 2, true, true},
        {"far with no occluders", 32, 32, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecords f;
        // A 1-point dot fills its centre pixel only; hidden means that pixel stays empty.
        setFlakes(f, {flake(c.x, c.y, 2, 0, 0.3f, c.layer == 0 ? 1.f : 0.f)}, c.layer);
        if (c.hasOccluder) f.gOcc = {window};
        render(f);
        const Px p = at(int(c.x), int(c.y));
        EXPECT_EQ(p.a > 0, c.visible);
    }
}

// Piles: pixels above the baseline between x0 and x0 + n.
FrameRecords pileFrame(float height, float kind, float rank, std::vector<float4> occ, int material = 0) {
    FrameRecords f;
    PileGPU p;
    const int n = 40;
    p.p0 = {12, 50, float(n), 0};
    p.p1 = {0, 12, rank, kind};
    p.p2 = {1, 0, 0.37f, float(material)};
    f.gPiles = {p};
    f.gHeights.assign(n, height);
    f.gOcc = std::move(occ);
    return f;
}

TEST_F(RenderTest, PileThicknessDecidesVisibility) {
    // Ground ledge (no lip), scale 4 so the anti-aliasing band is thin.
    FrameRecords thin = pileFrame(0.05f, 2, 0, {});
    render(thin, 256, 256, 4);
    for (int x = 60; x < 180; x += 10)
        for (int y = 4 * 48; y < 4 * 50; ++y) ASSERT_EQ(at(x, y).a, 0) << x << "," << y;

    FrameRecords half = pileFrame(0.5f, 2, 0, {});
    render(half, 256, 256, 4);
    // Half a point above the baseline, minus the fluff: the row just above the baseline.
    int opaque = 0;
    for (int x = 60; x < 180; x += 10) opaque += at(x, 4 * 50 - 1).a == 255;
    EXPECT_EQ(opaque, 12);

    FrameRecords deep = pileFrame(6, 0, 0, {});
    render(deep, 64, 64, 1);
    EXPECT_EQ(at(30, 47).a, 255);
    const Px s = at(30, 47);
    EXPECT_GT(std::min({s.r, s.g, s.b}), 150) << "snow is light";
    EXPECT_EQ(at(30, 30).a, 0) << "nothing above the snow";
    EXPECT_EQ(at(5, 47).a, 0) << "nothing left of the columns";
}

// A pile whose columns run past the frame's heights draws nothing, even while
// the arena's buffer still holds an earlier frame's longer heights array.
TEST_F(RenderTest, PileColumnsPastTheHeightsDrawNothing) {
    FrameRecords earlier = pileFrame(6, 2, 0, {});
    earlier.gHeights.resize(400, 6);
    render(earlier);
    ASSERT_EQ(at(30, 47).a, 255);
    struct Case {
        const char* name;
        size_t heights;
        float firstColumn;
    };
    const Case cases[] = {
        {"ten heights for forty columns", 10, 0},
        {"no heights at all", 0, 0},
        {"first column near the end", 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecords f = pileFrame(6, 2, 0, {});
        f.gHeights.resize(c.heights);
        f.gPiles[0].p0.w = c.firstColumn;
        render(f);
        EXPECT_EQ(litPixels(), 0);
    }
}

TEST_F(RenderTest, PileRankSelectsWhichOccludersHideIt) {
    const float4 dock{0, 40, 30, 24};    // entry 0
    const float4 window{34, 30, 30, 30};  // entry 1
    struct Case {
        const char* name;
        float kind, rank;
        bool underDock, underWindow;
    };
    const Case cases[] = {
        {"dock pile, rank 0", 1, 0, true, true},
        {"window pile, rank 1: the Dock hides it", 0, 1, false, true},
        {"ground pile, rank 2: every occluder hides it", 2, 2, false, false},
        {"rank beyond the list is clamped", 2, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render(pileFrame(6, c.kind, c.rank, {dock, window}));
        EXPECT_EQ(at(20, 47).a > 0, c.underDock);
        EXPECT_EQ(at(45, 47).a > 0, c.underWindow);
        EXPECT_GT(at(32, 47).a, 0) << "between the two nothing hides it";
    }
}

// A pile works out only the pixels its material can reach, and a fallen leaf
// only where it can reach: piles of every material and ledge kind, with bumpy
// columns from bare to the cap and bent ends, at scales from half to three, over
// a coloured ground, come out as they do when every pixel of their quads and
// every leaf near it is worked out, and leaves as they do in a pass of leaves alone.
TEST_F(RenderTest, APileSkipsOnlyPixelsAboveItsMaterial) {
    const unsigned whole =
        compileProgram("pile, whole quad", shaderBodies({"common", "leaves", "pile"}),
                       "#define MATERIALS " + std::to_string(kAllPileMaterials) + "\n#define PILE_WHOLE_QUAD 1\n");
    ASSERT_NE(whole, 0u);
    const unsigned leavesOnly =
        compileProgram("pile, leaves alone", shaderBodies({"common", "leaves", "pile"}), "#define MATERIALS 8\n");
    ASSERT_NE(leavesOnly, 0u);
    constexpr int S = 120, n = 50;
    auto target = OffscreenTarget::create(S, S);
    ASSERT_TRUE(target);
    std::vector<float> heights;
    for (int i = 0; i < 3 * n; ++i) heights.push_back(std::max(0.f, 9 * std::sin(i * 0.37f) + 3 * std::sin(i * 1.3f) + 2));
    for (int material : {0, 1, 2, 3})
        for (float scale : {0.5f, 1.f, 3.f}) {
            SCOPED_TRACE("material " + std::to_string(material) + " at scale " + std::to_string(scale));
            const float side = S / scale;
            std::vector<PileGPU> piles;
            for (int k = 0; k < 3; ++k) {  // ledge kinds 0..2, one above the other
                PileGPU p;
                p.p0 = {side * 0.1f, side * (0.3f + 0.3f * k), float(n), float(k * n)};
                p.p1 = {k == 1 ? 6.f : 0.f, 12, 0, float(k)};
                p.p2 = {k == 2 ? 0.6f : 1.f, 0, 0.37f + 0.2f * k, float(material)};
                piles.push_back(p);
            }
            const U u{{0, 0}, {side, side}, 2.0f, scale, 0, 0};
            auto drawWith = [&](unsigned program) {
                target->clear(0.1f, 0.15f, 0.3f, 0.5f);
                renderer()->drawInstances(program, arena, "piles", piles.data(), piles.size(), sizeof(PileGPU), u, {},
                                          heights);
                return target->readBGRA();
            };
            const std::vector<uint8_t> skipping = drawWith(renderer()->pilePSO), reference = drawWith(whole);
            int worst = 0, lit = 0;
            for (size_t i = 0; i < skipping.size(); ++i) {
                worst = std::max(worst, std::abs(int(skipping[i]) - int(reference[i])));
                lit += i % 4 == 3 && reference[i] > 200;
            }
            EXPECT_GT(lit, 40) << "the piles show";
            EXPECT_LE(worst, 1);
            if (material == 3) {
                EXPECT_TRUE(drawWith(leavesOnly) == skipping) << "in a pass of leaves alone";
            }
        }
    glDeleteProgram(whole);
    glDeleteProgram(leavesOnly);
}

TEST_F(RenderTest, PileMaterialsHaveTheirColours) {
    struct Case {
        const char* name;
        int material;
    };
    const Case cases[] = {{"paper", 1}, {"petals", 2}, {"leaves", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render(pileFrame(6, 2, 0, {}, c.material));
        long r = 0, g = 0, b = 0, n = 0;
        for (int x = 16; x < 48; ++x)
            for (int y = 45; y < 50; ++y) {
                const Px p = at(x, y);
                if (p.a < 200) continue;
                r += p.r, g += p.g, b += p.b, ++n;
            }
        ASSERT_GT(n, 20);
        EXPECT_GT(r, g) << "paper, petals and leaves are all warm";
        if (c.material == 2) EXPECT_GT(b, g) << "petals are pink";
        else EXPECT_GT(r, 2 * b);
    }
}

}  // namespace
