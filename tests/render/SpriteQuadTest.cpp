// Every sprite kind drawn alone inside its own quad: nothing it draws, glows
// included, reaches the quad's outermost pixels, at rest and turned, at 1x and 2x;
// and the quad lies inside the box the damage takes for the record.
// The kinds are taken from the whole list of codes, so a kind whose drawing lands
// later is held to the same rule; one that draws nothing passes.
#include "RenderFixture.h"

#include "render/Damage.h"
#include "render/ShaderSources.h"
#include "scenes/Fireworks.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class SpriteQuadTest : public RenderTest {};

// Lanes that show a kind whole (b.x and b.y are set by the test). Kinds not
// listed get the default: a radius of 14, a seed and a middling last lane.
SpriteGPU lanesOf(SK kind) {
    SpriteGPU s;
    s.a = {0, 0, 14, 1};
    s.b = {0, 0, 0.37f, 0.5f};
    s.c = {1, 0.85f, 0.6f, 1};
    switch (kind) {
    case SK::snowball: s.a.z = 10, s.b.w = 0.3f; break;
    case SK::shadow: s.b.w = 0.3f, s.c = {0.16f, 0.22f, 0.38f, 1}; break;
    case SK::bulb: s.a.z = 4, s.b.z = 0.9f, s.c = {1, 0.3f, 0.2f, 1}; break;
    case SK::glow: s.a.z = 22, s.b.w = 1; break;
    case SK::splat: s.a.z = 20, s.b.w = 1; break;
    case SK::sparkle: s.a.z = 8, s.c = {1, 1, 1, 1}; break;
    case SK::wire: s.a.z = 0.5f, s.b = {0, 0.5f, 0.1f, 0.1f}, s.c = {40, 25, 0, 0}; break;
    case SK::beam: s.a.z = 3, s.b = {0, 1, 0.8f, 0.5f}, s.c = {60, -30, 0.5f, 0}; break;
    case SK::lantern: s.a.z = 18, s.b.w = 40, s.c = {0, 1.0f, 1, 0}; break;
    case SK::skyLantern: s.c = {1, 0, 0, 0}; break;
    case SK::cracker: s.a.z = 0, s.b.z = 18, s.b.w = 18; break;
    case SK::qing: s.a.z = 12; break;
    case SK::scroll: s.a.z = 16, s.b.z = 1, s.b.w = 54; break;
    case SK::sprig: s.a.z = 2; break;  // held at 1.25 x 1.6
    default: break;
    }
    return s;
}

TEST_F(SpriteQuadTest, EveryKindStaysInsideItsQuad) {
    const unsigned fill =
        compileProgram("sprite boxes", shaderBodies(kSpriteProgramFiles), "#define KINDS 2047\n#define SPRITE_BOXES 1\n");
    ASSERT_NE(fill, 0u);
    // The wire's and beam's quads are made from their end points, not turned;
    // the sky rectangle's drawing is its quad, edge to edge.
    struct Case {
        SK kind;
        float turn;
        float style;  // c.x, for the lantern's two styles
    };
    std::vector<Case> cases;
    for (int k = 0; k <= static_cast<int>(SK::tanzaku); ++k) {
        const SK kind = static_cast<SK>(k);
        if (kind == SK::skyRect) continue;
        for (float turn : {0.0f, 0.6f, -2.5f}) {
            cases.push_back({kind, turn, lanesOf(kind).c.x});
            if (kind == SK::lantern) cases.push_back({kind, turn, 1});  // tall
        }
    }
    const int probe = 640;  // points: room for the largest fixed-size kinds
    for (const Case& c : cases) {
        SpriteGPU s = lanesOf(c.kind);
        s.b.x = rawValue(c.kind);
        s.b.y = c.kind == SK::wire || c.kind == SK::beam ? s.b.y : c.turn;
        s.c.x = c.kind == SK::lantern ? c.style : s.c.x;
        const float2 end{s.c.x, s.c.y};
        auto place = [&](float x, float y) {
            s.a.x = x, s.a.y = y;
            if (c.kind == SK::wire || c.kind == SK::beam) s.c.x = x + end.x, s.c.y = y + end.y;
        };

        // Where the quad lies, from the filled quad on a large target.
        place(probe / 2, probe / 2);
        target = OffscreenTarget::create(probe, probe);
        ASSERT_TRUE(target);
        target->clear(0, 0, 0, 0);
        renderer()->drawInstances(fill, arena, "box", &s, 1, sizeof s, U{{0, 0}, {float(probe), float(probe)}, 0, 1, 0, 0});
        pixels = target->readBGRA();
        width = height = probe;
        int x0 = probe, y0 = probe, x1 = -1, y1 = -1;
        for (int y = 0; y < probe; ++y)
            for (int x = 0; x < probe; ++x)
                if (at(x, y).a) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        if (x1 < 0) continue;  // a kind with no drawing yet has no quad
        ASSERT_TRUE(x0 > 0 && y0 > 0 && x1 < probe - 1 && y1 < probe - 1)
            << "kind " << static_cast<int>(c.kind) << ": quad larger than the probe";

        for (float scale : {1.0f, 2.0f}) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " style " + std::to_string(c.style) +
                         " turn " + std::to_string(c.turn) + " at " + std::to_string(scale) + "x");
            // The quad with a margin of 4 points all round, at this scale.
            const int W = x1 - x0 + 9, H = y1 - y0 + 9;
            place(probe / 2 - float(x0) + 4, probe / 2 - float(y0) + 4);
            const int pw = int(W * scale), ph = int(H * scale);
            const U u{{0, 0}, {float(W), float(H)}, 1.5f, scale, 0, 0};
            auto draw = [&](unsigned program) {
                target = OffscreenTarget::create(pw, ph);
                target->clear(0, 0, 0, 0);
                renderer()->drawInstances(program, arena, "sprite", &s, 1, sizeof s, u);
                width = pw, height = ph;
                return target->readBGRA();
            };
            const std::vector<uint8_t> box = draw(fill);
            pixels = draw(renderer()->spritePSO);
            auto inBox = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < pw && y < ph && box[(size_t(y) * pw + x) * 4 + 3] != 0;
            };
            const WorldBox cpu = spriteBox(s);
            int outsideCpu = 0;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    const float wx = (x + 0.5f) / scale, wy = (y + 0.5f) / scale;
                    outsideCpu += inBox(x, y) && !cpu.all && (wx < cpu.x0 || wx > cpu.x1 || wy < cpu.y0 || wy > cpu.y1);
                }
            EXPECT_EQ(outsideCpu, 0) << "quad pixels outside the damage box";
            int border = 0, lit = 0, litOnBorder = 0;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    if (!inBox(x, y)) continue;
                    const Px p = at(x, y);
                    const bool on = p.a || p.r || p.g || p.b;
                    lit += on;
                    if (inBox(x - 1, y) && inBox(x + 1, y) && inBox(x, y - 1) && inBox(x, y + 1)) continue;
                    ++border;
                    litOnBorder += on;
                }
            EXPECT_GT(border, 0);
            EXPECT_EQ(litOnBorder, 0) << "of " << border << " border pixels";
            if (static_cast<int>(c.kind) <= static_cast<int>(SK::scroll)) {
                EXPECT_GT(lit, 20) << "drew nothing";
            }
        }
    }
    glDeleteProgram(fill);
}

// A glow's quad ends, and its pixels past its reach are left, where it adds
// nothing: every pixel of a wide square about it, inside and outside its reach,
// is within a level of the glow worked out here from its formula, at 1x and 2x,
// round and squashed (the lights' two), small and large.
TEST_F(SpriteQuadTest, AGlowIsDrawnWholeUpToItsReach) {
    struct Case {
        float R, squash, scale;
    };
    const Case cases[] = {{30, 0.32f, 1}, {15, 1, 1}, {15, 1, 2}, {30, 0.32f, 2}, {4, 0.6f, 2}, {60, 0.05f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("R " + std::to_string(c.R) + " squash " + std::to_string(c.squash) + " at " +
                     std::to_string(c.scale) + "x");
        const float half = std::ceil(1.4f * c.R + 2);  // points: past the 1.25 R the quad once had
        const float W = 2 * half;
        SpriteGPU s;
        s.a = {half, half, c.R, 0.8f};
        s.b = {rawValue(SK::glow), 0, 0, c.squash};
        s.c = {1, 0.75f, 0.3f, 1};
        const int pw = int(W * c.scale);
        target = OffscreenTarget::create(pw, pw);
        ASSERT_TRUE(target);
        target->clear(0, 0, 0, 0);
        renderer()->drawInstances(renderer()->spritePSO, arena, "sprite", &s, 1, sizeof s,
                                  U{{0, 0}, {W, W}, 0, c.scale, 0, 0});
        pixels = target->readBGRA();
        width = height = pw;
        const float R = std::max(c.R, 1e-2f), sq = std::max(c.squash, 0.05f);
        const float X = std::max(1.25f - 1.f / (R * std::min(sq, 1.f)), 0.5f);
        auto glowTo = [](float x2, float k, float X) {
            const float edge = std::exp(-k * X * X);
            return std::max(std::exp(-k * x2) - edge, 0.f) / (1 - edge);
        };
        int off = 0, lit = 0;
        for (int y = 0; y < pw; ++y)
            for (int x = 0; x < pw; ++x) {
                const float px = (x + 0.5f) / c.scale - half, py = ((y + 0.5f) / c.scale - half) / sq;
                const float r2 = (px * px + py * py) / (R * R);
                const float op = (0.75f * glowTo(r2, 9, X) + 0.3f * glowTo(r2, 3, X)) * s.a.w;
                const Px p = at(x, y);
                const int want[] = {int(std::lround(255 * s.c.x * op)), int(std::lround(255 * s.c.y * op)),
                                    int(std::lround(255 * s.c.z * op))};
                off += std::abs(p.r - want[0]) > 1 || std::abs(p.g - want[1]) > 1 || std::abs(p.b - want[2]) > 1 ||
                       p.a != 0;
                lit += p.r > 0;
            }
        EXPECT_EQ(off, 0) << "pixels more than a level from the glow's formula";
        EXPECT_GT(lit, 0);
    }
}

}  // namespace

namespace {
class SmokeLookTest : public RenderTest {
protected:
    std::vector<uint8_t> puff(const SpriteGPU& s, float time) {
        FrameRecords f;
        f.time = time;
        f.gSky = {s};
        render(f, 128, 128);
        return pixels;
    }
};

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}
}  // namespace

// A burst puff held between looks: its curl comes from its record's clock, so it
// draws the same whatever the world's clock (no redraw), and as the world's clock
// would at that time; a look held back by as much as the fireworks allow stays
// within a level of the exact one, for the smallest, densest and brightest puffs.
TEST_F(SmokeLookTest, AHeldLookIsStillAndWithinALevelOfTheExactOne) {
    const SpriteGPU follows{{64, 64, 40, 0.09f}, {rawValue(SK::smoke), 0, 3, 1}, {0.2f, 0.2f, 0.25f, 1}};
    SpriteGPU held = follows;
    held.b.y = 12.5f;
    EXPECT_EQ(puff(held, 12.5f), puff(follows, 12.5f));
    EXPECT_EQ(puff(held, 40), puff(held, 12.5f));
    EXPECT_GT(differingBytes(puff(follows, 40), puff(follows, 12.5f)), 0u) << "the curl follows the clock";
    EXPECT_FALSE(spriteAnimated(held));
    EXPECT_TRUE(spriteAnimated(follows));

    struct Case {
        float r, opacity;
        float4 light;
    };
    const Case cases[] = {{20, 0.09f, {0.16f, 0.17f, 0.21f, 1}},
                          {20, 0.09f, {1.5f, 1.2f, 0.9f, 1}},
                          {55, 0.09f, {0.6f, 0.6f, 0.7f, 1}},
                          {55, 0.02f, {0.16f, 0.17f, 0.21f, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.r) + " opacity " + std::to_string(c.opacity));
        const SpriteGPU exact{{64, 64, c.r, c.opacity}, {rawValue(SK::smoke), 7, 3, 1}, c.light};
        // The largest lag the hold allows, in every lane at once.
        auto lagged = [&](float t) {
            SpriteGPU s = exact;
            s.a.x -= t, s.a.y += t, s.a.z -= t;
            s.a.w -= t / 255;
            const float dl = t / 255 / c.opacity;
            s.c = {c.light.x - dl, c.light.y - dl, c.light.z - dl, 1};
            return s;
        };
        float lo = 0, hi = 4;
        for (int i = 0; i < 30; ++i) (Fireworks::smokeMoved(lagged((lo + hi) / 2), exact) ? hi : lo) = (lo + hi) / 2;
        const SpriteGPU lag = lagged(lo);
        ASSERT_FALSE(Fireworks::smokeMoved(lag, exact));
        ASSERT_GT(lo, 0.01f) << "the test's lag is a real one";
        EXPECT_LE(largestDifference(puff(lag, 7), puff(exact, 7)), 1);
    }
}

// A glow or a puff ends its quad where its drawing falls under half a level: the
// picture is the same, byte for byte, as with the full quad, over a clear target
// and over a grey one (the alpha too), faint or strong, squashed or round.
TEST_F(SpriteQuadTest, FaintGlowsAndPuffsDrawTheSameInTheirFittedQuads) {
    const unsigned loose = compileProgram("loose sprites", shaderBodies(kSpriteProgramFiles),
                                          "#define KINDS 2047\n#define LOOSE_QUADS 1\n");
    ASSERT_NE(loose, 0u);
    struct Case {
        SK kind;
        float R, alpha, squash;
        float4 colour;
    };
    const Case cases[] = {{SK::glow, 40, 0.9f, 1, {1, 0.8f, 0.5f, 1}},  {SK::glow, 40, 0.05f, 1, {1, 0.8f, 0.5f, 1}},
                          {SK::glow, 40, 0.01f, 0.4f, {0.4f, 1, 0.3f, 1}}, {SK::glow, 6, 0.3f, 1, {1, 1, 1, 1}},
                          {SK::glow, 30, 0.002f, 1, {1, 1, 1, 1}},     {SK::smoke, 40, 0.09f, 1, {0.2f, 0.2f, 0.25f, 1}},
                          {SK::smoke, 40, 0.02f, 1, {1.5f, 1.2f, 0.9f, 1}}, {SK::smoke, 12, 0.25f, 1, {0.6f, 0.6f, 0.6f, 1}},
                          {SK::smoke, 30, 0.001f, 1, {0.2f, 0.2f, 0.25f, 1}}};
    const U u{{0, 0}, {128, 128}, 3.5f, 1, 0, 0};
    for (const Case& c : cases)
        for (const float grey : {0.f, 0.5f}) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " alpha " + std::to_string(c.alpha) +
                         " radius " + std::to_string(c.R) + " over " + std::to_string(grey));
            SpriteGPU s = sprite(c.kind, 64, 64, c.R, {0, 0, 2.7f, c.squash}, c.colour, c.alpha);
            auto draw = [&](unsigned program) {
                target = OffscreenTarget::create(128, 128);
                target->clear(grey, grey, grey, grey);
                renderer()->drawInstances(program, arena, "sprite", &s, 1, sizeof s, u);
                return target->readBGRA();
            };
            const std::vector<uint8_t> full = draw(loose);
            EXPECT_EQ(differingBytes(draw(renderer()->spritePSO), full), 0u);
        }
    glDeleteProgram(loose);
}
