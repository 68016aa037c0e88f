// Sprites 0 to 10 and text labels drawn through the real programs.
#include "RenderFixture.h"

#include <cmath>

#include <GL/glcorearb.h>

#include <QTextBoundaryFinder>

namespace {

// Each basic kind draws around its anchor (or along its segment / inside its
// rectangle) and nowhere far from it.
TEST_F(RenderTest, BasicSpriteKindsDrawAtTheirPlaces) {
    struct Case {
        const char* name;
        SpriteGPU s;
        float cx, cy;  // where the drawing's centre should be
    };
    const float4 white{1, 1, 1, 0};
    const Case cases[] = {
        {"snowball", sprite(SK::snowball, 24, 38, 8, {0, 0.4f, 0.2f, 0.3f}), 24, 38},
        {"powder", sprite(SK::powder, 24, 38, 8), 24, 38},
        {"shadow", sprite(SK::shadow, 24, 38, 10, {0, 0, 0, 0.4f}, {0.1f, 0.1f, 0.2f}), 24, 38},
        {"glow", sprite(SK::glow, 24, 38, 10, {0, 0, 0, 1}, {1, 0.6f, 0.2f}), 24, 38},
        {"splat", sprite(SK::splat, 24, 30, 10, {0, 0, 0.4f, 0}), 24, 30},
        {"sparkle", sprite(SK::sparkle, 24, 38, 8, {0, 0.3f, 0, 0}, white), 24, 38},
        {"smoke", sprite(SK::smoke, 24, 38, 10, {0, 0, 0.3f, 0}, {0.6f, 0.6f, 0.6f}), 24, 38},
        {"wire", sprite(SK::wire, 10, 38, 1.5f, {}, {40, 38, 0, 0}), 25, 38},
        {"beam", sprite(SK::beam, 10, 38, 1.5f, {0, 1, 0.8f, 0.4f}, {40, 38, 0, 0}), 25, 38},
        {"sky rect", skyRect(10, 20, 30, 20, 0.1f, 0.1f, 0.3f), 25, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecords f;
        f.gBack = {c.s};
        render(f);
        ASSERT_GT(litPixels(), 0);
        const auto [x, y] = centroid();
        EXPECT_NEAR(x, c.cx, 2.0);
        EXPECT_NEAR(y, c.cy, 2.5);
        EXPECT_EQ(at(62, 2).a, 0);
    }
}

TEST_F(RenderTest, BulbStandsOnItsSocketAndTurnsWithItsAngle) {
    FrameRecords f;
    f.gBack = {sprite(SK::bulb, 32, 32, 4, {0, 0, 1, 0}, {1, 0.2f, 0.1f})};
    render(f);
    const Px glass = at(32, 26), socket = at(32, 35);
    EXPECT_GT(glass.r, glass.g + 40) << "red glass above the anchor";
    EXPECT_GT(socket.g, socket.r) << "green socket below";
    // Turned half a circle, the glass hangs below.
    f.gBack[0].b.y = float(M_PI);
    render(f);
    EXPECT_GT(at(32, 38).r, at(32, 38).g + 40);
    // A kind stored as 2.9999 is still a bulb.
    f.gBack[0].b.x = 2.9999f;
    std::vector<uint8_t> slightly = (render(f), pixels);
    f.gBack[0].b.x = 3;
    render(f);
    EXPECT_EQ(slightly, pixels);
}

TEST_F(RenderTest, LightOnlyKindsAddWithoutCovering) {
    // Glow: alpha 0, so a dark window beneath brightens and a white one is unchanged.
    FrameRecords f;
    f.gBack = {sprite(SK::glow, 32, 32, 12, {0, 0, 0, 1}, {1, 0.5f, 0.2f})};
    render(f, 64, 64, 1, {0, 0, 0, 1});
    EXPECT_GT(at(32, 32).r, 100);
    EXPECT_EQ(at(32, 32).a, 255);
    render(f, 64, 64, 1, {1, 1, 1, 1});
    EXPECT_EQ(at(32, 32).r, 255);
    EXPECT_EQ(at(32, 32).b, 255);
    // Beam: alpha at most 0.4 even for the brightest colour.
    f.gBack = {sprite(SK::beam, 8, 32, 3, {0, 1, 1, 1}, {56, 32, 0, 0})};
    render(f);
    EXPECT_LE(at(32, 32).a, 103);
    EXPECT_GT(at(32, 32).r, 200);
    // Wire with no colour is dark green.
    f.gBack = {sprite(SK::wire, 8, 32, 2, {}, {56, 32, 0, 0})};
    render(f);
    const Px w = at(32, 32);
    EXPECT_EQ(w.a, 255);
    EXPECT_NEAR(w.r, 15, 2);
    EXPECT_NEAR(w.g, 23, 2);
    EXPECT_NEAR(w.b, 18, 2);
}

TEST_F(RenderTest, SnowballOutlineIsRoundUnlessLumpy) {
    auto spread = [this](float lumpiness) {
        FrameRecords f;
        f.gBack = {sprite(SK::snowball, 32, 32, 16, {0, 0.7f, 0.4f, lumpiness})};
        render(f);
        int lo = 255, hi = 0;
        for (int i = 0; i < 16; ++i) {
            const double t = i * M_PI / 8;
            const Px p = at(int(32 + 15.5 * std::cos(t)), int(32 + 15.5 * std::sin(t)));
            lo = std::min(lo, p.a), hi = std::max(hi, p.a);
        }
        return hi - lo;
    };
    EXPECT_LT(spread(0), 90);
    EXPECT_GT(spread(1), 200);
}

// Lumpy outlines follow noise along the angle around the centre. Where that
// angle wraps (at the left) the outline must close as smoothly as it runs on
// the right, not jump to another lump.
TEST_F(RenderTest, LumpyOutlinesCloseWithoutAStepAtTheLeft) {
    struct Case {
        const char* name;
        SK kind;
        float R, spin, seed;
        int frame;
    };
    std::vector<Case> cases;
    for (float seed : {0.1f, 0.55f, 1.3f, 2.2f, 3.7f, 5.1f})
        for (float spin : {0.0f, 1.0f, 2.5f}) cases.push_back({"snowball", SK::snowball, 18, spin, seed, 64});
    for (float seed : {0.2f, 0.55f, 2.2f, 3.7f, 5.1f}) cases.push_back({"splat", SK::splat, 40, 0, seed, 128});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(c.seed) + " spin " + std::to_string(c.spin));
        const float mid = float(c.frame / 2);
        FrameRecords f;
        const float lumps = c.kind == SK::snowball ? 1.0f : 0.0f;  // splats: age 0
        f.gBack = {sprite(c.kind, mid, mid, c.R, {0, c.spin, c.seed, lumps})};
        render(f, c.frame, c.frame);
        // The rows just above and just below the horizontal through the centre.
        const int above = c.frame / 2 - 1, below = c.frame / 2;
        auto leftEdge = [&](int y) {
            for (int x = 0; x < c.frame / 2; ++x)
                if (at(x, y).a > 60) return x;
            return -1;
        };
        auto rightEdge = [&](int y) {
            for (int x = c.frame - 1; x > c.frame / 2; --x)
                if (at(x, y).a > 60) return x;
            return -1;
        };
        ASSERT_GE(leftEdge(above), 0);
        ASSERT_GE(rightEdge(above), 0);
        const int leftStep = std::abs(leftEdge(above) - leftEdge(below));
        const int rightStep = std::abs(rightEdge(above) - rightEdge(below));
        EXPECT_LE(leftStep, rightStep + 3);
    }
}

TEST_F(RenderTest, SplatDripsLengthenWithAge) {
    // Coverage well below the body: drips reach 0.5 R at age 0 and up to 1.76 R at age 1.
    auto below = [this](float age) {
        FrameRecords f;
        f.gBack = {sprite(SK::splat, 32, 16, 10, {0, 0, 0.4f, age})};
        render(f);
        int n = 0;
        for (int y = 16 + 9; y < 64; ++y)
            for (int x = 24; x < 40; ++x) n += at(x, y).a > 60;
        return n;
    };
    EXPECT_GT(below(1), below(0) + 8);
}

// Sky sprites hide behind every occluder with rounded corners; elsewhere they do not.
TEST_F(RenderTest, SkyPassCutsAroundWindows) {
    const float4 window{16, 16, 32, 32};
    FrameRecords f;
    f.gOcc = {window};
    f.gSky = {skyRect(0, 0, 64, 64, 0.2f, 0.2f, 0.5f)};
    render(f);
    EXPECT_EQ(at(32, 32).a, 0) << "inside the window";
    EXPECT_GT(at(4, 4).a, 200) << "bare desktop";
    EXPECT_GT(at(16, 16).a, 200) << "the window's rounded-off corner";
    f.gBack = f.gSky;
    f.gSky.clear();
    render(f);
    EXPECT_GT(at(32, 32).a, 200) << "in the back array it covers the window";
}

// The mask follows the rounded rectangle to the pixel: every pixel whose centre lies
// inside a window is hidden, every one outside is drawn, along all four edges, at
// whole and fractional window positions and at 1x, 1.5x and 2x. (A mask quad that
// starts a point late leaves a line of sky along every window's top and left edges.)
TEST_F(RenderTest, SkyIsCutExactlyAlongEveryWindowEdge) {
    const float4 windows[] = {{16, 16, 32, 24}, {15.5f, 16.25f, 31.25f, 25.5f}, {16.75f, 15.5f, 30.5f, 26.75f}};
    for (const float scale : {1.f, 1.5f, 2.f})
        for (const float4& w : windows) {
            SCOPED_TRACE("window at " + std::to_string(w.x) + "," + std::to_string(w.y) + ", scale " +
                         std::to_string(scale));
            FrameRecords f;
            f.gOcc = {w};
            f.gSky = {skyRect(0, 0, 64, 64, 0.2f, 0.2f, 0.5f)};
            const int n = int(64 * scale);
            render(f, n, n, scale);
            int wrong = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // The pixel's centre in points, and how far inside the rounded rectangle it lies.
                    const float px = (x + 0.5f) / scale, py = (y + 0.5f) / scale;
                    const float qx = std::fabs(px - (w.x + w.z / 2)) - w.z / 2 + 11;
                    const float qy = std::fabs(py - (w.y + w.w / 2)) - w.w / 2 + 11;
                    const float d = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - 11;
                    if (std::fabs(d) < 0.01f) continue;  // on the edge itself: either answer
                    const bool hidden = at(x, y).a == 0;
                    if (hidden != (d < 0) && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << (d < 0 ? " inside the window is drawn" : " outside is hidden");
                }
            EXPECT_EQ(wrong, 0);
        }
}

// The occluder mask lines up with the caller's viewport, wherever that lies in
// the framebuffer: the hole sits in the middle of the drawn sky.
TEST_F(RenderTest, SkyPassCutsAroundWindowsInAnOffsetViewport) {
    FrameRecords f;
    f.gOcc = {{8, 8, 32, 32}};
    f.gSky = {skyRect(0, 0, 48, 48, 0.2f, 0.2f, 0.5f)};
    width = height = 64;
    target = OffscreenTarget::create(64, 64);
    ASSERT_TRUE(target);
    target->clear(0, 0, 0, 0);
    glViewport(16, 8, 48, 48);
    renderer()->encode(f, arena, WorldRect{0, 0, 48, 48}, 1);
    pixels = target->readBGRA();
    int litX0 = 64, litX1 = -1, litY0 = 64, litY1 = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (at(x, y).a > 0) {
                litX0 = std::min(litX0, x), litX1 = std::max(litX1, x);
                litY0 = std::min(litY0, y), litY1 = std::max(litY1, y);
            }
    ASSERT_EQ(litX1 - litX0, 47);
    ASSERT_EQ(litY1 - litY0, 47);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Inside the window (clear of its rounded corners) nothing; outside it, sky.
            const bool inside = x >= 14 && x < 34 && y >= 14 && y < 34;
            const bool outside = x < 7 || x >= 41 || y < 7 || y >= 41;
            const Px p = at(litX0 + x, litY0 + y);
            if (inside) {
                ASSERT_EQ(p.a, 0) << x << "," << y;
            }
            if (outside) {
                ASSERT_GT(p.a, 200) << x << "," << y;
            }
        }
}

// Screens of different sizes drawn in turn share one occluder mask: it is not
// made anew for every screen, and one screen's windows never cut another's sky.
TEST_F(RenderTest, OccluderMaskServesScreensOfDifferentSizesInTurn) {
    FrameRecords covered, bare;
    covered.gOcc = {{0, 0, 64, 64}};
    covered.gSky = bare.gSky = {skyRect(0, 0, 64, 64, 0.2f, 0.2f, 0.5f)};
    render(covered, 64, 64);
    render(bare, 32, 32);
    const int made = renderer()->occluderMaskAllocations();
    for (int round = 0; round < 3; ++round) {
        render(covered, 64, 64);
        EXPECT_EQ(at(32, 32).a, 0);
        render(bare, 32, 32);
        EXPECT_EQ(litPixels(), 32 * 32);
    }
    EXPECT_EQ(renderer()->occluderMaskAllocations(), made);
}

// Passes draw in their fixed order: a later one covers an earlier one.
TEST_F(RenderTest, PassesDrawInTheirFixedOrder) {
    struct Layer {
        const char* name;
        int r, g, b;
    };
    auto frameWith = [](const std::vector<std::string>& layers) {
        FrameRecords f;
        std::vector<FlakeGPU> far, mid, near;
        for (const std::string& l : layers) {
            if (l == "far") far.push_back(flake(32, 32, 20, 0, 0.3f, 1));
            if (l == "mid") mid.push_back(flake(32, 32, 20, 0));
            if (l == "near") near.push_back(flake(32, 32, 20, 7, 0.3f, 0, 0, 0, 10));
            if (l == "sky") f.gSky.push_back(skyRect(0, 0, 64, 64, 0.5f, 0, 0));
            if (l == "back") f.gBack.push_back(skyRect(0, 0, 64, 64, 0, 0.5f, 0));
            if (l == "front") f.gFront.push_back(skyRect(0, 0, 64, 64, 0, 0, 0.5f));
            if (l == "glass") f.gGlass.push_back(skyRect(0, 0, 64, 64, 0.25f, 0.25f, 0));
            if (l == "pile") {
                PileGPU p;
                p.p0 = {0, 40, 64, 0};
                p.p1 = {0, 30, 0, 2};
                p.p2 = {1, 0, 0.5f, 0};
                f.gPiles.push_back(p);
                f.gHeights.assign(64, 20);
            }
        }
        f.gFlakes = far;
        f.gFlakes.insert(f.gFlakes.end(), mid.begin(), mid.end());
        f.gFlakes.insert(f.gFlakes.end(), near.begin(), near.end());
        f.flakeRanges.far = {0, uint32_t(far.size())};
        f.flakeRanges.mid = {uint32_t(far.size()), uint32_t(mid.size())};
        f.flakeRanges.near = {uint32_t(far.size() + mid.size()), uint32_t(near.size())};
        return f;
    };
    struct Case {
        std::vector<std::string> layers;
        const char* top;  // which layer shows at the centre
    };
    const Case cases[] = {
        {{"far", "sky"}, "sky"},     {{"sky", "pile"}, "pile"},    {{"pile", "back"}, "back"},
        {{"back", "front"}, "front"}, {{"front", "mid"}, "mid"},   {{"mid", "near"}, "near"},
        {{"near", "glass"}, "glass"}, {{"far", "sky", "pile", "back", "front", "mid", "near", "glass"}, "glass"},
        {{"far"}, "far"},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const auto& l : c.layers) names += l + " ";
        SCOPED_TRACE(names);
        render(frameWith(c.layers));
        const Px p = at(32, 32);
        const std::string top = c.top;
        if (top == "sky") {
            EXPECT_GT(p.r, 100);
            EXPECT_LT(p.g, 30);
        } else if (top == "back") {
            EXPECT_GT(p.g, 100);
            EXPECT_LT(p.r, 30);
        } else if (top == "front") {
            EXPECT_GT(p.b, 100);
            EXPECT_LT(p.g, 30);
        } else if (top == "glass") {
            EXPECT_NEAR(p.r, p.g, 3);
            EXPECT_LT(p.b, 30);
        } else if (top == "near") {
            EXPECT_GT(p.b, 150);
            EXPECT_GT(p.g, 150);
        } else {
            EXPECT_GT(std::min({p.r, p.g, p.b}), 180);
        }
    }
}

// A string of lights is a long run of wire and then glow, bulb, glow for each
// light: too many runs to draw one by one, it is drawn in three pieces (the wire,
// the lights, the shadows), each with a program of its one or two drawings, and
// the picture is the one the records make drawn one at a time in their order.
TEST_F(RenderTest, AStringOfLightsIsDrawnInPiecesAsItsRecordsOneByOne) {
    FrameRecords f;
    for (int i = 0; i < 24; ++i)
        f.gBack.push_back({{4.f + 5 * i, 40, 0.42f, 0.9f}, {rawValue(SK::wire), 0, 0, 0}, {9.f + 5 * i, 41, 0, 0}});
    for (int i = 0; i < 10; ++i) {
        const float x = 10.f + 11 * i, B = 0.8f + 0.02f * i;
        const float4 col = i % 2 ? float4{1, 0.3f, 0.2f, 1} : float4{0.3f, 0.9f, 0.4f, 1};
        f.gBack.push_back({{x, 41, 30, 0.42f * B}, {rawValue(SK::glow), 0, 0, 0.32f}, col});
        f.gBack.push_back({{x + 0.5f, 38, 2.55f, 1}, {rawValue(SK::bulb), 0.2f, B, 0}, col});
        f.gBack.push_back({{x + 0.7f, 37, 15, 0.62f * B}, {rawValue(SK::glow), 0, 0, 1}, col});
    }
    for (int i = 0; i < 2; ++i)
        f.gBack.push_back({{30.f + 50 * i, 50, 12, 0.5f}, {rawValue(SK::shadow), 0, 0, 0.3f}, {0.16f, 0.22f, 0.38f, 1}});
    render(f, 128, 64);
    std::vector<int> pieces;
    for (const auto& d : renderer()->lastDraws())
        if (std::string(d.pass) == "back sprites") pieces.push_back(d.instances);
    EXPECT_EQ(pieces, (std::vector<int>{24, 30, 2}));
    const std::vector<uint8_t> inPieces = pixels;

    target->clear(0, 0, 0, 0);
    for (const SpriteGPU& s : f.gBack) {
        FrameRecords one;
        one.gBack = {s};
        renderer()->encode(one, arena, WorldRect{0, 0, 128, 64}, 1);
    }
    EXPECT_EQ(differingBytes(target->readBGRA(), inPieces), 0u);
    EXPECT_GT(litPixels(), 2000);
}

// Mid flakes mixing dots and crystals: the dots are drawn apart, by a program of
// their own, and the picture is the one the flakes make drawn one at a time in
// their order, dots lying over crystals before them and under crystals after them.
TEST_F(RenderTest, DotsDrawnApartFromCrystalsKeepTheirOrder) {
    FrameRecords f;
    auto flake = [](float x, float y, float size, float kind, float alpha) {
        return FlakeGPU{{x, y, size, alpha}, {0.4f, kind, 0.37f, 1}, {0, 30, 0, 0}};
    };
    f.gFlakes.push_back(flake(20, 20, 4, 0, 0.9f));   // a dot under the crystal after it
    f.gFlakes.push_back(flake(22, 21, 12, 1, 0.8f));  // a crystal
    f.gFlakes.push_back(flake(24, 22, 5, 0, 0.7f));   // a dot over it
    f.gFlakes.push_back(flake(50, 40, 3.5f, 0, 1));    // dots alone
    f.gFlakes.push_back(flake(10, 50, 3, 0, 1));
    f.gFlakes.push_back(flake(45, 12, 10, 1, 0.9f));  // a crystal alone
    f.flakeRanges.mid = {0, uint32_t(f.gFlakes.size())};
    render(f, 64, 64);
    std::vector<int> draws;
    for (const auto& d : renderer()->lastDraws())
        if (std::string(d.pass) == "mid flakes") draws.push_back(d.instances);
    EXPECT_EQ(draws, (std::vector<int>{3, 3})) << "the first dot and the two crystals drawn in order after the others";
    const std::vector<uint8_t> apart = pixels;

    target->clear(0, 0, 0, 0);
    for (const FlakeGPU& one : f.gFlakes) {
        FrameRecords g;
        g.gFlakes = {one};
        g.flakeRanges.mid = {0, 1};
        renderer()->encode(g, arena, WorldRect{0, 0, 64, 64}, 1);
    }
    EXPECT_EQ(differingBytes(target->readBGRA(), apart), 0u);
}

TEST_F(RenderTest, ArenaReusesAndOnlyGrowsBuffers) {
    std::vector<SpriteGPU> ten(10), eleven(11), one(1);
    ASSERT_NE(arena.put("back", ten), 0u);
    EXPECT_EQ(arena.capacity("back"), 1744u);
    const uint64_t made = arena.allocations();
    arena.put("back", eleven);
    EXPECT_EQ(arena.capacity("back"), 1744u) << "11 sprites fit the buffer made for 10";
    arena.put("back", one);
    EXPECT_EQ(arena.capacity("back"), 1744u) << "never shrinks";
    EXPECT_EQ(arena.allocations(), made);
    std::vector<SpriteGPU> many(40);
    arena.put("back", many);
    EXPECT_EQ(arena.capacity("back"), 40u * 48 * 3 / 2 + 1024);
    std::vector<float> none;
    arena.put("heights", none);
    EXPECT_EQ(arena.capacity("heights"), 16u * 3 / 2 + 1024) << "at least 16 bytes";

    // Through encode: the frame's arrays land in the named buffers, stars 8 each.
    FrameRecords f;
    f.gBack = ten;
    f.gStars.resize(3);
    FrameArena frameArena;
    auto t = OffscreenTarget::create(16, 16);
    t->bind();
    renderer()->encode(f, frameArena, WorldRect{0, 0, 16, 16}, 1);
    EXPECT_EQ(frameArena.capacity("back"), 1744u);
    bool stars = false;
    for (const auto& d : renderer()->lastDraws())
        if (std::string(d.pass) == "firework stars") stars = d.instances == 24;
    EXPECT_TRUE(stars);
    EXPECT_GT(frameArena.capacity("occ"), 0u) << "the dummy occluder is bound";
}

// ---- labels -----------------------------------------------------------------

LabelSpec spec(const std::string& text, double size, bool vertical = false) {
    return LabelSpec::brush(text, size, vertical);
}

TEST_F(RenderTest, ChineseLabelIsDrawnFromTheAtlas) {
    FrameRecords f;
    LabelDraw d;
    d.spec = spec("福", 40);
    d.center = {32, 32};
    d.height = 40;
    d.tint = {1, 0.85f, 0.3f, 1};
    f.gLabels = {d};
    render(f);
    int ink = 0;
    Px strongest;
    for (int y = 12; y < 52; ++y)
        for (int x = 12; x < 52; ++x)
            if (at(x, y).a > strongest.a) strongest = at(x, y), ink += at(x, y).a > 128;
    EXPECT_GT(litPixels(), 150);
    EXPECT_GT(strongest.a, 200);
    EXPECT_GT(strongest.r, strongest.b + 100) << "tinted gold";
    EXPECT_EQ(at(1, 1).a, 0);
    // Glyph strokes, not a filled box: the quad's margins and most of it stay clear.
    const int quadPixels = int(40 * 40 * 0.91);
    EXPECT_LT(litPixels(), quadPixels * 2 / 3);
    EXPECT_EQ(at(32, 13).a, 0) << "top margin of the label";
    const auto [cx, cy] = centroid();
    EXPECT_NEAR(cx, 32, 5);
    EXPECT_NEAR(cy, 32, 5);

    // Sky labels hide behind a window; others are drawn over it.
    f.gOcc = {{0, 0, 64, 64}};
    render(f);
    const int overWindow = litPixels();
    EXPECT_GT(overWindow, 150);
    f.gLabels[0].sky = true;
    render(f);
    EXPECT_LT(litPixels(), overWindow / 4);

    // reveal 0.5 keeps the top half; 0 draws nothing.
    f.gOcc.clear();
    f.gLabels[0].sky = false;
    f.gLabels[0].reveal = 0.5f;
    render(f);
    int top = 0, bottom = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) (y < 32 ? top : bottom) += at(x, y).a > 0;
    EXPECT_GT(top, 100);
    EXPECT_EQ(bottom, 0);
    f.gLabels[0].reveal = 0;
    render(f);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(RenderTest, AtlasKeysEntriesBySpecAndRemembersFailures) {
    LabelAtlas& atlas = renderer()->labels();
    const int before = atlas.layouts();
    const auto a = atlas.entry(spec("鵲橋相會", 20));
    const auto b = atlas.entry(spec("鵲橋相會", 24));
    const auto c = atlas.entry(spec("鵲橋相會", 20, true));
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->uv, b->uv);
    EXPECT_NE(a->uv, c->uv);
    EXPECT_EQ(atlas.layouts(), before + 3);
    EXPECT_EQ(atlas.entry(spec("鵲橋相會", 20))->uv, a->uv);
    EXPECT_EQ(atlas.layouts(), before + 3) << "a text is laid out once";

    // A vertical four-character wish is 1.08 x 4 x size points tall at 3 px/pt.
    const double h = (c->uv.w - c->uv.y) * LabelAtlas::H;
    EXPECT_EQ(int(std::lround(h)), int(std::ceil(3 * 1.08 * 4 * 20)) + 4);
    EXPECT_GT(c->aspect, 0.0f);
    EXPECT_LT(c->aspect, a->aspect) << "vertical is narrow, horizontal wide";

    // Too large: no entry, and asked again it is not laid out again.
    const int n = atlas.layouts();
    EXPECT_FALSE(atlas.entry(spec("冬", 700)));
    EXPECT_FALSE(atlas.entry(spec("冬", 700)));
    EXPECT_EQ(atlas.layouts(), n + 1);
    EXPECT_TRUE(atlas.entry(spec("冬", 12))) << "later labels that fit are still placed";

    // A label with no entry is left out of the frame's instances.
    LabelDraw ok, tooBig;
    ok.spec = spec("冬", 12);
    ok.height = 10;
    tooBig.spec = spec("冬", 700);
    std::vector<LabelGPU> out;
    atlas.instances({tooBig, ok, tooBig}, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(AtlasPacker, StartsANewRowBelowTheTallestEntry) {
    AtlasPacker p;
    EXPECT_EQ(p.place(1000, 30), (std::pair{2, 2}));
    EXPECT_EQ(p.place(1000, 50), (std::pair{1004, 2}));
    EXPECT_EQ(p.place(100, 10), (std::pair{2, 54})) << "2 pixels below the row's tallest entry";
    AtlasPacker full;
    full.y = 2000;
    EXPECT_FALSE(full.place(10, 50));
    EXPECT_TRUE(full.place(10, 40));
}

TEST(LabelFonts, PostScriptNamesMapToInstalledCjkFonts) {
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "render_tests";
        static char* argv[] = {arg0, nullptr};
        new QGuiApplication(argc, argv);
    }
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {{"STKaitiTC-Bold", "AR PL UKai TW"},
                          {"STKaiti", "AR PL UKai CN"},
                          {"STSongti-SC-Bold", "Noto Serif CJK SC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont f = LabelAtlas::font({"福", {c.name}, 30, false});
        EXPECT_EQ(f.family(), QString::fromLatin1(c.family));
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 30);
    }
    const QFont fallback = LabelAtlas::font({"福", {"NoSuchFont-Bold"}, 12, false});
    EXPECT_FALSE(fallback.family().isEmpty());
}

}  // namespace
