// The figure program: snowmen, their faces and hats, loose hats, the species
// still to come, the figure's box and what non-finite lanes do.
#include "RenderFixture.h"

#include "render/FigureBounds.h"
#include "render/ShaderSources.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// A snowman as the cast writes it at rest: body radius 10, head radius 7.5,
// awake, facing the viewer, arms hanging, a resting smile, no hat or scarf.
// Its head centre is 2 x 10 + 0.72 x 7.5 = 25.4 local units above the feet.
constexpr float kHeadY = 25.4f;

FigureGPU snowman(float x, float y, float scale) {
    FigureGPU g;
    g.f0 = {x, y, scale, 1};        // feet, scale, alpha
    g.f1 = {0, 1, 0, 0};            // facing, squash, tilt, head x offset
    g.f2 = {0, -0.45f, -0.45f, 0};  // head y offset, right arm, left arm, blink
    g.f3 = {0, 0, 0, 1};            // look, held snowball, hand side
    g.f4 = {0, 0, -1, 0};           // hat, species, scarf, hat-only
    g.f5 = {17, 0.1f, 0, 1};        // seed, scarf tail, squint, wake
    g.f6 = {10, 7.5f, 0, 0.6f};     // body, head, arms in front, mouth
    return g;
}

// A snowman whose head centre lands on the point (hx, hy).
FigureGPU headAt(float hx, float hy, float scale) { return snowman(hx, hy + kHeadY * scale, scale); }

FigureGPU looseHat(float x, float y, int type, float tilt = 0) {
    FigureGPU g;
    g.f0 = {x, y, 1.3f, 1};
    g.f1 = {0, 1, tilt, 0};
    g.f4 = {float(type), 0, -1, 1};
    g.f5 = {0, 0, 0, 1};
    g.f6 = {10, 7.5f, 0, 0};
    return g;
}

bool coal(Px p) { return p.a > 200 && std::max({p.r, p.g, p.b}) < 70; }
bool orange(Px p) { return p.a > 200 && p.r > 170 && p.g > 60 && p.g < 170 && p.b < 90; }
bool snowy(Px p) { return std::min({p.r, p.g, p.b}) > 90 && p.b + 6 >= p.r; }

class FigureTest : public RenderTest {
protected:
    // Draws the figures alone over transparency, at one pixel per point.
    void draw(const std::vector<FigureGPU>& figures, int w = 96, int h = 96) {
        FrameRecords f;
        f.gFigures = figures;
        render(f, w, h);
    }
    // The same into a float target: premultiplied RGBA, top row first.
    std::vector<float> drawFloat(const std::vector<FigureGPU>& figures, int w = 96, int h = 96) {
        if (!floatTarget || floatTarget->width() != w || floatTarget->height() != h)
            floatTarget = OffscreenTarget::create(w, h, OffscreenTarget::Format::rgba32f);
        EXPECT_TRUE(floatTarget);
        if (!floatTarget) return {};
        floatTarget->clear(0, 0, 0, 0);
        FrameRecords f;
        f.gFigures = figures;
        renderer()->encode(f, arena, WorldRect{0, 0, double(w), double(h)}, 1);
        return floatTarget->readRGBA32F();
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixel under the local point (x, y) of an untilted figure (y up).
    Px atLocal(const FigureGPU& g, float x, float y) const {
        const int px = int(std::floor(g.f0.x + x * g.f0.z)), py = int(std::floor(g.f0.y - y * g.f0.z));
        return inside(px, py) ? at(px, py) : Px{};
    }
    // How many pixels whose centres lie within the local rectangle pass `test`.
    template <class Test> int countIn(const FigureGPU& g, float x0, float x1, float y0, float y1, Test test) const {
        int n = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const float lx = (px + 0.5f - g.f0.x) / g.f0.z, ly = (g.f0.y - py - 0.5f) / g.f0.z;
                n += lx >= x0 && lx <= x1 && ly >= y0 && ly <= y1 && test(at(px, py));
            }
        return n;
    }
    // The coal pixels of both eyes (the band of the head at eye height).
    int eyePixels(const FigureGPU& g) const { return countIn(g, -4.5f, 4.5f, kHeadY - 0.8f, kHeadY + 3.2f, coal); }
    // Runs of `test` pixels along the row under local height y.
    template <class Test> int runsInRow(const FigureGPU& g, float y, Test test) const {
        const int py = int(std::floor(g.f0.y - y * g.f0.z));
        int runs = 0;
        bool in = false;
        for (int px = 0; px < width; ++px) {
            const bool t = test(at(px, py));
            runs += t && !in;
            in = t;
        }
        return runs;
    }
    // The local x of the outermost `test` pixel on the side `side` of the figure.
    template <class Test> float farthestX(const FigureGPU& g, float side, Test test) const {
        float best = -1e9f;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                if (test(at(px, py))) best = std::max(best, side * (px + 0.5f - g.f0.x) / g.f0.z);
        return side * best;
    }
    // The height in local units of the `test` pixels in the column under local x.
    template <class Test> float columnExtent(const FigureGPU& g, float x, float y0, float y1, Test test) const {
        const int px = int(std::floor(g.f0.x + x * g.f0.z));
        int n = 0;
        for (int py = int(g.f0.y - y1 * g.f0.z); py <= int(g.f0.y - y0 * g.f0.z); ++py)
            n += inside(px, py) && test(at(px, py));
        return n / g.f0.z;
    }
    // The mean local height of the `test` pixels within the local rectangle.
    template <class Test>
    float meanY(const FigureGPU& g, float x0, float x1, float y0, float y1, Test test) const {
        double sum = 0;
        int n = 0;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const float lx = (px + 0.5f - g.f0.x) / g.f0.z, ly = (g.f0.y - py - 0.5f) / g.f0.z;
                if (lx >= x0 && lx <= x1 && ly >= y0 && ly <= y1 && test(at(px, py))) sum += ly, ++n;
            }
        return n ? float(sum / n) : -1e9f;
    }

    std::unique_ptr<OffscreenTarget> floatTarget;
};

// ---- the snowman ------------------------------------------------------------

// Before it wakes a snowman is two balls of snow: arms, buttons, scarf, face and
// hat come in only as it comes alive; half awake its eyes are half open and
// its carrot half there.
TEST_F(FigureTest, WakingBringsInTheFaceAndTheClothes) {
    FigureGPU dressed = snowman(48, 92, 1.5f);
    dressed.f4.x = 1;            // top hat
    dressed.f4.z = 0;            // red scarf
    dressed.f2.y = 0.5f;         // right arm raised
    dressed.f5.w = 0;            // not awake
    FigureGPU bare = dressed;
    bare.f4.x = 0;
    bare.f4.z = -1;
    bare.f2.y = -0.45f;
    draw({bare}, 96, 100);
    const std::vector<uint8_t> bareImage = pixels;
    draw({dressed}, 96, 100);
    EXPECT_EQ(pixels, bareImage) << "nothing but body and head at wake 0";
    int outsideBalls = 0, notSnow = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const Px p = at(px, py);
            if (p.a == 0) continue;
            const float lx = (px + 0.5f - 48) / 1.5f, ly = (92 - py - 0.5f) / 1.5f;
            const bool body = std::hypot(lx, ly - 10) < 10.8f, head = std::hypot(lx, ly - kHeadY) < 8.3f;
            outsideBalls += !body && !head;
            notSnow += p.a > 250 && !snowy(p);
        }
    EXPECT_EQ(outsideBalls, 0);
    EXPECT_EQ(notSnow, 0);

    // Half awake: smaller, half-shut eyes and a faint carrot; awake: all there.
    auto face = [&](float wake) {
        FigureGPU g = headAt(48, 40, 3);
        g.f5.w = wake;
        draw({g}, 96, 80);
        return std::pair{eyePixels(g), atLocal(g, 0, kHeadY - 0.4f)};
    };
    const auto [eyes0, nose0] = face(0);
    const auto [eyesHalf, noseHalf] = face(0.5f);
    const auto [eyes1, nose1] = face(1);
    EXPECT_EQ(eyes0, 0);
    EXPECT_GT(eyesHalf, eyes1 * 3 / 10);
    EXPECT_LT(eyesHalf, eyes1 * 8 / 10);
    EXPECT_TRUE(snowy(nose0));
    EXPECT_TRUE(orange(nose1));
    EXPECT_GT(noseHalf.b, nose1.b + 40) << "the carrot only partly in";
    EXPECT_LT(noseHalf.b, nose0.b - 20);
}

// Facing the viewer: two eyes, two buttons, a stub of a carrot. In profile: the
// near eye only, no buttons, and a carrot 7.2 units long pointing that way.
TEST_F(FigureTest, TurningToProfileShowsOneEyeAndTheLongCarrot) {
    struct Case {
        float facing;
        int eyes;
        float tipLo, tipHi;  // local x of the carrot's tip
        bool buttons;        // coal-black buttons on the body
    };
    const Case cases[] = {{0, 2, -1.5f, 1.5f, true},      {0.5f, 2, 5.8f, 6.8f, true},
                          {0.9f, 1, 9.8f, 11.1f, false},  {1, 1, 10.8f, 12.2f, false},
                          {-1, 1, -12.2f, -10.8f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("facing " + std::to_string(c.facing));
        FigureGPU g = headAt(48, 40, 3);
        g.f1.x = c.facing;
        draw({g}, 96, 80);
        EXPECT_EQ(runsInRow(g, kHeadY + 1.2f, coal), c.eyes);
        const float side = c.facing < 0 ? -1 : 1;
        const float tip = farthestX(g, side, orange);
        EXPECT_GE(tip, c.tipLo);
        EXPECT_LE(tip, c.tipHi);
        if (c.facing != 0) {
            // Its root, a round end of radius 1.4, sits 0.62 of the head radius toward the face side.
            EXPECT_LT(std::fabs(farthestX(g, -side, orange) - (0.62f * 7.5f * c.facing - side * 1.4f)), 0.8f);
        }

        // Buttons, on the body.
        FigureGPU whole = snowman(48, 92, 1.5f);
        whole.f1.x = c.facing;
        draw({whole}, 96, 100);
        // They follow the turn by 0.45 of the body's radius, and fade out near profile.
        const float bx = 4.5f * c.facing;
        if (c.buttons) {
            EXPECT_TRUE(coal(atLocal(whole, bx, 15)));
            EXPECT_TRUE(coal(atLocal(whole, bx, 10.8f)));
        } else {
            EXPECT_EQ(countIn(whole, -8, 8, 2, 18, coal), 0);
        }
    }
}

TEST_F(FigureTest, SurpriseOpensTheMouthAndASmileCurvesUp) {
    auto drawMouth = [&](float mouth) {
        FigureGPU g = headAt(48, 40, 3);
        g.f6.w = mouth;
        draw({g}, 96, 80);
        return g;
    };
    const float mouthY = kHeadY - 0.42f * 7.5f;
    FigureGPU rest = drawMouth(0.6f);
    const float dotHeight = columnExtent(rest, 0, mouthY - 3, mouthY + 3, coal);
    const int restEyes = eyePixels(rest);
    FigureGPU surprised = drawMouth(-1);
    EXPECT_NEAR(columnExtent(surprised, 0, mouthY - 3, mouthY + 3, coal), 2.6f, 0.5f) << "an open O 2.6 tall";
    EXPECT_NEAR(dotHeight, 1.04f, 0.5f) << "a coal dot";
    const float eyeGrowth = float(eyePixels(surprised)) / float(restEyes);
    EXPECT_NEAR(eyeGrowth, 1.25f * 1.25f, 0.25f) << "eyes 25 % wider and taller";

    // The five dots: the outer ones rise by 0.28 x 4 x mouth above the middle one.
    for (float mouth : {1.0f, 0.0f, -0.4f}) {
        SCOPED_TRACE("mouth " + std::to_string(mouth));
        FigureGPU g = drawMouth(mouth);
        const float middle = meanY(g, -0.6f, 0.6f, mouthY - 2, mouthY + 2, coal);
        const float outer = meanY(g, 2.0f, 3.2f, mouthY - 2, mouthY + 2.5f, coal);
        EXPECT_NEAR(outer - middle, 1.12f * mouth, 0.15f);
    }
}

TEST_F(FigureTest, BlinkAndSquintCloseTheEyesToASlit) {
    auto eyeHeight = [&](float blink, float squint) {
        FigureGPU g = headAt(20, 40, 6);
        g.f2.w = blink;
        g.f5.z = squint;
        draw({g}, 64, 64);
        return columnExtent(g, 0.33f * 7.5f, kHeadY - 1, kHeadY + 4, coal);
    };
    const float open = eyeHeight(0, 0);
    EXPECT_NEAR(open, 2.2f, 0.5f);
    EXPECT_NEAR(eyeHeight(1, 0) / open, 0.28f, 0.12f) << "a slit, never shut";
    EXPECT_NEAR(eyeHeight(0, 1) / open, 0.28f, 0.12f);
    EXPECT_NEAR(eyeHeight(0.5f, 0) / open, 0.5f, 0.15f);
}

// The scarf's wrap and hanging end are knitted in its wool, the end on the side
// away from the hand; scarf -1 is none.
TEST_F(FigureTest, ScarfIsKnittedInItsWool) {
    const float wool[6][3] = {{0.78f, 0.13f, 0.14f}, {0.93f, 0.66f, 0.16f}, {0.13f, 0.44f, 0.30f},
                              {0.16f, 0.27f, 0.56f}, {0.93f, 0.91f, 0.84f}, {0.55f, 0.20f, 0.36f}};
    // Mean chromaticity (each channel's share of the sum) over a local rectangle.
    auto chroma = [&](const FigureGPU& g, float x0, float x1, float y0, float y1) {
        std::array<double, 3> sum{};
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const float lx = (px + 0.5f - g.f0.x) / g.f0.z, ly = (g.f0.y - py - 0.5f) / g.f0.z;
                if (lx < x0 || lx > x1 || ly < y0 || ly > y1) continue;
                const Px p = at(px, py);
                sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
            }
        const double t = std::max(sum[0] + sum[1] + sum[2], 1.0);
        return std::array<double, 3>{sum[0] / t, sum[1] / t, sum[2] / t};
    };
    const float neckY = 20.3f;
    for (int scarf = 0; scarf < 6; ++scarf) {
        SCOPED_TRACE("scarf " + std::to_string(scarf));
        const float t = wool[scarf][0] + wool[scarf][1] + wool[scarf][2];
        for (float side : {1.0f, -1.0f}) {
            FigureGPU g = headAt(48, 30, 2.5f);
            g.f4.z = float(scarf);
            g.f3.w = side;
            draw({g}, 96, 96);
            const auto wrap = chroma(g, -4, 4, neckY - 1, neckY + 1);
            // The end hangs down from 0.55 of the head radius away from the hand.
            const float endX = -side * 0.55f * 7.5f;
            const auto end = chroma(g, endX - 0.8f, endX + 0.8f, neckY - 7, neckY - 3);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(wrap[c], wool[scarf][c] / t, 0.04) << "wrap channel " << c;
                EXPECT_NEAR(end[c], wool[scarf][c] / t, 0.05) << "end channel " << c << " side " << side;
            }
            // Nothing hangs on the hand's side.
            EXPECT_TRUE(snowy(atLocal(g, -endX, neckY - 5)));
        }
    }
    FigureGPU none = headAt(48, 30, 2.5f);
    draw({none}, 96, 96);
    EXPECT_TRUE(snowy(atLocal(none, 0, neckY))) << "no scarf";
}

// Each hat at its place on the head, in its colours: the scarf's wool for a
// beanie, wool (scarf + 3) mod 6 for the top hat's band and the earmuffs.
TEST_F(FigureTest, HatsSitOnTheHeadInTheirColours) {
    const float anchor = kHeadY + 0.8f * 7.5f;  // 31.4
    struct Probe {
        const char* what;
        float x, y;  // local, above the feet
        bool (*test)(Px);
    };
    struct Case {
        int hat;
        float scarf;
        std::vector<Probe> probes;
    };
    auto black = [](Px p) { return p.a > 250 && std::max({p.r, p.g, p.b}) < 50; };
    auto blue = [](Px p) { return p.a > 250 && p.b > p.r + 40 && p.b > p.g + 20; };
    auto red = [](Px p) { return p.a > 250 && p.r > p.g + 80 && p.r > p.b + 80; };
    auto white = [](Px p) { return p.a > 250 && std::min({p.r, p.g, p.b}) > 200; };
    auto cream = [](Px p) { return p.a > 250 && std::min({p.r, p.g, p.b}) > 160 && p.r >= p.b; };
    auto metal = [](Px p) { return p.a > 250 && p.b > p.r + 15 && p.r > 60 && p.b < 220; };
    auto clear = [](Px p) { return p.a == 0; };
    const Case cases[] = {
        {0, 0, {{"nothing over the head", 0, anchor + 4, clear}}},
        {1, 0,
         {{"felt crown", 1.5f, anchor + 7, black},
          {"band in blue, wool 3", 1.5f, anchor + 2.6f, blue},
          {"brim", 7.5f, anchor + 0.7f, black},
          {"snow on the crown", 0, anchor + 11.4f, white}}},
        {2, 0,
         {{"dome in the scarf's red", 1.5f, anchor + 5.5f, red},
          {"cream cuff", 0.5f, anchor + 1.2f, cream},
          {"pompom", 0, anchor + 9.9f, white}}},
        {2, -1, {{"no scarf: red by clamping", 1.5f, anchor + 5.5f, red}}},
        {3, 0,
         {{"blue-grey pail", 2.5f, anchor + 4.5f, metal},
          {"snow on top", 0, anchor + 0.7f + 7.5f + 0.6f, white}}},
        {4, 0,
         {{"right muff", 0.98f * 7.5f, kHeadY + 0.15f, blue},
          {"left muff", -0.98f * 7.5f, kHeadY + 0.15f, blue},
          {"band over the head", 0, kHeadY + 0.15f + 8.0f, blue},
          {"head under the band", 0, kHeadY + 4, snowy}}},
    };
    for (const Case& c : cases) {
        FigureGPU g = headAt(48, 62, 2);
        g.f4.x = float(c.hat);
        g.f4.z = c.scarf;
        draw({g}, 96, 96);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE("hat " + std::to_string(c.hat) + ": " + p.what);
            const Px px = atLocal(g, p.x, p.y);
            EXPECT_TRUE(p.test(px)) << px.r << "," << px.g << "," << px.b << "," << px.a;
        }
    }
}

// A loose hat is drawn alone standing on its lowest point, whatever species its
// record names, in the wool of the scarf in f4.z as on a head: with none, a blue
// band on a top hat, a red beanie.
TEST_F(FigureTest, LooseHatsDrawOnlyTheHat) {
    auto blue = [](Px p) { return p.a > 250 && p.b > p.r + 40 && p.b > p.g + 20; };
    auto red = [](Px p) { return p.a > 250 && p.r > p.g + 80 && p.r > p.b + 80; };
    FigureGPU top = looseHat(48, 60, 1);
    draw({top}, 96, 96);
    EXPECT_TRUE(blue(atLocal(top, 1, 2.6f)));
    EXPECT_EQ(atLocal(top, 0, -3).a, 0) << "no head under it";
    FigureGPU beanie = looseHat(48, 60, 2);
    draw({beanie}, 96, 96);
    EXPECT_TRUE(red(atLocal(beanie, 1.5f, 5.5f)));
    const std::vector<uint8_t> asSnowman = pixels;
    beanie.f4.y = 3;
    draw({beanie}, 96, 96);
    EXPECT_EQ(pixels, asSnowman);
    beanie.f4.x = 0;
    draw({beanie}, 96, 96);
    EXPECT_EQ(litPixels(), 0) << "hat type 0: nothing";
}

// A pass's program holds only the drawings of the species and hats its figures
// need: a snowman, a child and a loose hat drawn in one pass look exactly as
// each does drawn alone (each alone gets a narrower program).
TEST_F(FigureTest, EachPassDrawsItsSpeciesAndHatsAsTheyLookAlone) {
    FigureGPU man = snowman(40, 100, 1.6f);
    man.f4.x = 1;  // a top hat
    FigureGPU kid = snowman(120, 100, 1.6f);
    kid.f4 = {0, 1, 2, 0};  // a child in the third palette
    kid.f6 = {8, 6.5f, 0, 0.6f};
    const FigureGPU hat = looseHat(190, 60, 4);
    draw({man, kid, hat}, 220, 110);
    const std::vector<uint8_t> together = pixels;
    std::vector<uint8_t> apart(together.size(), 0);
    for (const FigureGPU& g : {man, kid, hat}) {
        draw({g}, 220, 110);
        EXPECT_GT(litPixels(), 50);
        for (size_t i = 0; i < pixels.size(); ++i) apart[i] = std::max(apart[i], pixels[i]);
    }
    EXPECT_EQ(together, apart);
}

// The light lane adds the colour of nearby bursts to a snowman (rgb x (1 + 0.8
// light) + 0.05 light x coverage), then alpha scales everything; a loose hat
// takes no light at all.
TEST_F(FigureTest, LightBrightensTheSnowmanButNotALooseHat) {
    FigureGPU g = snowman(48, 90, 1.4f);
    g.f4 = {2, 0, 1, 0};
    const std::vector<float> unlit = drawFloat({g});
    const float light[3] = {0.5f, 0.25f, 0};
    g.f7 = {light[0], light[1], light[2], 0};
    const std::vector<float> lit = drawFloat({g});
    ASSERT_EQ(unlit.size(), lit.size());
    int covered = 0;
    float worst = 0;
    for (size_t i = 0; i < unlit.size(); i += 4) {
        const float a = unlit[i + 3];
        covered += a > 0.5f;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::fabs(lit[i + c] - (unlit[i + c] * (1 + 0.8f * light[c]) + 0.05f * light[c] * a)));
        worst = std::max(worst, std::fabs(lit[i + 3] - a));
    }
    EXPECT_GT(covered, 500);
    EXPECT_LT(worst, 1e-4f);

    g.f0.w = 0.5f;
    const std::vector<float> half = drawFloat({g});
    float worstHalf = 0;
    for (size_t i = 0; i < lit.size(); ++i) worstHalf = std::max(worstHalf, std::fabs(half[i] - 0.5f * lit[i]));
    EXPECT_LT(worstHalf, 1e-4f);

    FigureGPU hat = looseHat(48, 60, 3);
    const std::vector<float> dark = drawFloat({hat});
    hat.f7 = {1, 1, 1, 0};
    EXPECT_EQ(drawFloat({hat}), dark);
}

// Arms raised or in front, a snowball in the hand on its side.
TEST_F(FigureTest, ArmsHoldTheSnowballOnTheHandSide) {
    auto bark = [](Px p) { return p.a > 150 && p.r > p.b + 20 && p.r < 110; };
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE("side " + std::to_string(side));
        FigureGPU g = snowman(64, 120, 2);
        g.f3.z = 3.5f;
        g.f3.w = side;
        (side > 0 ? g.f2.y : g.f2.z) = 0.6f;  // that arm raised
        draw({g}, 128, 128);
        // The hand: the shoulder plus 0.95 of the arm along its angle.
        const float hx = side * (6.2f + 12.825f * std::cos(0.6f)), hy = 13.8f + 12.825f * std::sin(0.6f);
        EXPECT_TRUE(snowy(atLocal(g, hx, hy))) << "the snowball";
        EXPECT_EQ(atLocal(g, -hx, hy).a, 0) << "no ball in the other hand";
        // Midway along the raised arm: bark.
        const float mx = side * (6.2f + 7 * std::cos(0.6f)), my = 13.8f + 7 * std::sin(0.6f);
        EXPECT_TRUE(bark(atLocal(g, mx, my)));
    }
    // Behind the body an arm hides where it crosses it; in front it shows there.
    FigureGPU g = snowman(64, 120, 2);
    g.f2.y = -1.2f;  // the right arm down across the body
    draw({g}, 128, 128);
    const float ax = 6.2f + 5 * std::cos(-1.2f), ay = 13.8f + 5 * std::sin(-1.2f);
    EXPECT_TRUE(snowy(atLocal(g, ax, ay)));
    g.f6.z = 1;
    draw({g}, 128, 128);
    EXPECT_TRUE(bark(atLocal(g, ax, ay)));
}

TEST_F(FigureTest, OtherSpeciesDrawNothingYet) {
    // Species 1 to 7 draw; past the codes either way too (-1 reads as 0, as every
    // code lane does).
    for (float species : {8.f, 40.f, -2.f}) {
        SCOPED_TRACE("species " + std::to_string(species));
        FigureGPU g = snowman(48, 92, 1.5f);
        g.f4 = {1, species, 2, 0};
        draw({g}, 96, 100);
        EXPECT_EQ(litPixels(), 0);
    }
    draw({snowman(48, 92, 1.5f)}, 96, 100);
    EXPECT_GT(litPixels(), 500) << "species 0 is the snowman";
}

// ---- the box ----------------------------------------------------------------

TEST(FigureBounds, LocalBoxesByKind) {
    struct Case {
        const char* what;
        float species, hatOnly, bodyR, headR, tongueX, tongueY;
        FigureLocalBox box;
    };
    const Case cases[] = {
        {"child", 1, 0, 9, 8, 0, 0, {{-29, -6}, {29, 57.2f}}},
        // Close around their parts (squashed to the least height: a zero lane), within {{-40, -4}, {40, 65.8}}.
        {"lion dancers", 2, 0, 8, 9, 0, 0, {{-38.45f, -2.95f}, {13.93f, 25.21f}}},
        {"rabbit", 3, 0, 7, 6.5f, 0, 0, {{-27, -6}, {27, 48.1f}}},
        {"white-eye", 4, 0, 5, 3.5f, 0, 0, {{-25, -6}, {25, 33.9f}}},
        {"frog", 5, 0, 8, 8, 0, 0, {{-15.2f, -10.4f}, {15.2f, 17.6f}}},
        {"frog's tongue far right", 5, 0, 8, 8, 40, 5, {{-15.2f, -10.4f}, {43, 17.6f}}},
        {"frog's tongue below left", 5, 0, 8, 8, -30, -20, {{-33, -23}, {15.2f, 17.6f}}},
        {"squirrel", 6, 0, 6, 3.6f, 0, 0, {{-22.8f, -2}, {22.8f, 28.8f}}},
        {"magpie", 7, 0, 6, 3.6f, 0, 0, {{-30, -15.6f}, {30, 27.6f}}},
        {"loose hat, any species", 6, 1, 10, 7.5f, 0, 0, {{-15, -9}, {15, 19.5f}}},
        {"a code past the species", 9, 0, 10, 7.5f, 0, 0, {{-30, -6}, {30, 57.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FigureGPU g;
        g.f0 = {0, 0, 1, 1};
        g.f4 = {0, c.species, 0, c.hatOnly};
        g.f6 = {c.bodyR, c.headR, c.tongueX, c.tongueY};
        FigureLocalBox b;
        ASSERT_TRUE(figureLocalBox(g, b));
        EXPECT_NEAR(b.lo.x, c.box.lo.x, 1e-4f);
        EXPECT_NEAR(b.lo.y, c.box.lo.y, 1e-4f);
        EXPECT_NEAR(b.hi.x, c.box.hi.x, 1e-4f);
        EXPECT_NEAR(b.hi.y, c.box.hi.y, 1e-4f);
    }

    // Placed: feet (100, 200), scale 1.3, y up turned to y down.
    FigureGPU g = snowman(100, 200, 1.3f);
    g.f4.y = 1;  // a child: the box of its kind
    WorldBox w = figureBox(g);
    EXPECT_FLOAT_EQ(w.x0, 61);
    EXPECT_FLOAT_EQ(w.x1, 139);
    EXPECT_FLOAT_EQ(w.y0, 200 - 57.5f * 1.3f);
    EXPECT_FLOAT_EQ(w.y1, 200 + 6 * 1.3f);
    // A quarter turn: local +y (up) becomes world -x.
    g.f1.z = float(M_PI / 2);
    w = figureBox(g);
    EXPECT_NEAR(w.x0, 100 - 57.5f * 1.3f, 1e-3f);
    EXPECT_NEAR(w.x1, 100 + 6 * 1.3f, 1e-3f);
    EXPECT_NEAR(w.y0, 161, 1e-3f);
    EXPECT_NEAR(w.y1, 239, 1e-3f);
    // A lane the box is made from that is not a number: nothing is drawn.
    g.f6.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(figureBox(g).empty());
    EXPECT_FALSE(figureBox(g).all);
}

// The quad the vertex stage makes for each kind, filled, against the box the
// renderer computes: every pixel inside it, and its edges reached.
TEST_F(FigureTest, BoxIsTheQuadOfEveryKind) {
    const unsigned fill = compileProgram("figure boxes", {shaderFile("common"), shaderFile("figure")},
                                         "#define FIGURE_BOXES 1\n");
    ASSERT_NE(fill, 0u);
    struct Kind {
        const char* what;
        float species, hatOnly, bodyR, headR, tongueX, tongueY;
    };
    const Kind kinds[] = {{"snowman", 0, 0, 10, 7.5f, 0, 0},  {"child", 1, 0, 9, 8, 0, 0},
                          {"lion dancers", 2, 0, 8, 9, 0, 0}, {"rabbit", 3, 0, 7, 6.5f, 0, 0},
                          {"white-eye", 4, 0, 5, 3.5f, 0, 0}, {"frog", 5, 0, 8, 8, 30, -12},
                          {"squirrel", 6, 0, 6, 3.6f, 0, 0},  {"magpie", 7, 0, 6, 3.6f, 0, 0},
                          {"loose hat", 0, 1, 10, 7.5f, 0, 0}};
    const int size = 160;
    auto target = OffscreenTarget::create(size, size);
    ASSERT_TRUE(target);
    for (const Kind& k : kinds)
        for (float tilt : {0.0f, 0.5f, -1.2f, 2.8f})
            for (float scale : {0.6f, 1.3f}) {
                SCOPED_TRACE(std::string(k.what) + " tilt " + std::to_string(tilt) + " scale " + std::to_string(scale));
                FigureGPU g;
                g.f0 = {0, 0, scale, 1};
                g.f1 = {0, 1, tilt, 0};
                g.f4 = {1, k.species, 0, k.hatOnly};
                g.f6 = {k.bodyR, k.headR, k.tongueX, k.tongueY};
                // Centred on the target.
                WorldBox b = figureBox(g);
                g.f0.x = size / 2 - (b.x0 + b.x1) / 2;
                g.f0.y = size / 2 - (b.y0 + b.y1) / 2;
                b = figureBox(g);
                ASSERT_GT(b.x0, 0);
                ASSERT_LT(b.x1, size);
                ASSERT_GT(b.y0, 0);
                ASSERT_LT(b.y1, size);
                target->clear(0, 0, 0, 0);
                U u{{0, 0}, {float(size), float(size)}, 0, 1, 0, 0};
                renderer()->drawInstances(fill, arena, "figs", &g, 1, sizeof(g), u);
                pixels = target->readBGRA();
                width = height = size;
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                int outside = 0;
                for (int py = 0; py < size; ++py)
                    for (int px = 0; px < size; ++px) {
                        if (at(px, py).a == 0) continue;
                        const float cx = px + 0.5f, cy = py + 0.5f;
                        outside += cx < b.x0 || cx > b.x1 || cy < b.y0 || cy > b.y1;
                        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
                    }
                EXPECT_EQ(outside, 0);
                // Pixel centres on an edge may go either way; a turned quad reaches
                // its box's edges at its corners only: within two pixels.
                const float slack = tilt == 0 ? 1.0f : 2.0f;
                EXPECT_LE(x0 - b.x0, slack);
                EXPECT_LE(b.x1 - x1, slack);
                EXPECT_LE(y0 - b.y0, slack);
                EXPECT_LE(b.y1 - y1, slack);
            }
    glDeleteProgram(fill);
}

// A snowman's quad is drawn close around its parts as its lanes place them; in
// every pose it draws exactly the pixels it draws in the box of its kind, and at
// rest it covers well under half of that box.
TEST_F(FigureTest, ASnowmansCloseBoxLosesNoPixel) {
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
        {"arms up and out", [](FigureGPU& g) { g.f2 = {0, 1.4f, -1.2f, 0}; }},
        {"arms straight down", [](FigureGPU& g) { g.f2 = {0, -1.57f, -1.57f, 0}; }},
        {"profile, top hat, scarf", [](FigureGPU& g) { g.f1.x = 1, g.f4 = {1, 0, 2, 0}, g.f5.y = 1.2f; }},
        {"other profile, beanie, tail up", [](FigureGPU& g) { g.f1.x = -1, g.f4 = {2, 0, 4, 0}, g.f5.y = -2.5f; }},
        {"pail, head knocked aside", [](FigureGPU& g) { g.f1.w = 6, g.f2.x = -2, g.f4 = {3, 0, 0, 0}; }},
        {"earmuffs, squashed", [](FigureGPU& g) { g.f1.y = 0.45f, g.f4 = {4, 0, 5, 0}; }},
        {"stretched, looking up, surprised", [](FigureGPU& g) { g.f1.y = 1.3f, g.f3.x = 3, g.f3.y = 4, g.f6.w = -1; }},
        {"ball in the right hand", [](FigureGPU& g) { g.f2.y = 0.6f, g.f3.z = 5, g.f3.w = 1; }},
        {"ball in the left hand", [](FigureGPU& g) { g.f2.z = -0.3f, g.f3.z = 6, g.f3.w = -1; }},
        {"small head, big body", [](FigureGPU& g) { g.f6.x = 15, g.f6.y = 4, g.f4.x = 1; }},
        {"turned", [](FigureGPU& g) { g.f1.z = 0.7f, g.f4.x = 2, g.f4.z = 1; }},
    };
    const int size = 200;
    auto target = OffscreenTarget::create(size, size);
    ASSERT_TRUE(target);
    auto drawWith = [&](unsigned program, const FigureGPU& g) { return drawFigureAlone(program, g, *target); };
    for (const Pose& pose : poses)
        for (float scale : {0.8f, 2.1f}) {
            SCOPED_TRACE(std::string(pose.what) + " at scale " + std::to_string(scale));
            FigureGPU g = snowman(size / 2, size * 0.8f, scale);
            pose.set(g);
            const std::vector<uint8_t> a = drawWith(close, g), b = drawWith(whole, g);
            EXPECT_GT(std::count_if(a.begin(), a.end(), [](uint8_t v) { return v != 0; }), 200);
            // The local point is interpolated over another quad: a last bit may differ.
            int lost = 0, worst = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                lost += b[i] != 0 && a[i] == 0;
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            }
            EXPECT_EQ(lost, 0) << "pixels lost by the close box";
            EXPECT_LE(worst, 2);
        }
    FigureGPU rest = snowman(0, 0, 1);
    FigureLocalBox box;
    ASSERT_TRUE(figureLocalBox(rest, box));
    const float area = (box.hi.x - box.lo.x) * (box.hi.y - box.lo.y);
    EXPECT_LT(area, 0.5f * 60 * 63.5f) << "the box of its kind is 60 by 63.5";
    glDeleteProgram(close);
    glDeleteProgram(whole);
}

// A dressed snowman, turned and scaled, and loose hats, drawn by the real
// program: every pixel inside the box; and nothing of an upright snowman is
// cut off by its quad (its drawing keeps clear of the box's edge).
TEST_F(FigureTest, DrawnPixelsStayInsideTheBox) {
    std::vector<FigureGPU> figures;
    for (float tilt : {0.0f, 0.6f, -0.9f})
        for (float scale : {1.0f, 1.5f}) {
            FigureGPU g = snowman(0, 0, scale);
            g.f1 = {0.4f, 1, tilt, 0};
            g.f2 = {0, 0.9f, 0.9f, 0};
            g.f3 = {0, 0, 4, 1};
            g.f4 = {1, 0, 3, 0};
            figures.push_back(g);
        }
    for (int type = 1; type <= 4; ++type) figures.push_back(looseHat(0, 0, type, 0.7f * type));
    const int size = 144;
    for (FigureGPU g : figures) {
        SCOPED_TRACE("hat " + std::to_string(g.f4.x) + " tilt " + std::to_string(g.f1.z) + " scale " +
                     std::to_string(g.f0.z));
        WorldBox b = figureBox(g);
        g.f0.x = size / 2 - (b.x0 + b.x1) / 2;
        g.f0.y = size / 2 - (b.y0 + b.y1) / 2;
        b = figureBox(g);
        draw({g}, size, size);
        ASSERT_GT(litPixels(), 100);
        int outside = 0, onEdge = 0;
        for (int py = 0; py < size; ++py)
            for (int px = 0; px < size; ++px) {
                const Px p = at(px, py);
                if (p.a == 0 && p.r + p.g + p.b == 0) continue;
                const float cx = px + 0.5f, cy = py + 0.5f;
                outside += cx < b.x0 || cx > b.x1 || cy < b.y0 || cy > b.y1;
                onEdge += cx < b.x0 + 1 || cx > b.x1 - 1 || cy < b.y0 + 1 || cy > b.y1 - 1;
            }
        EXPECT_EQ(outside, 0);
        if (g.f4.w == 0 && g.f1.z == 0) {
            EXPECT_EQ(onEdge, 0);
        }
    }
}

// Every lane of a figure set to NaN, +inf and -inf in turn: no pixel that is
// not a number, nothing outside the figure's box (nothing at all when the box
// cannot be told), and a snowman whose odd lane only changes a detail still
// drawn.
TEST_F(FigureTest, NonFiniteLanesNeverReachAPixel) {
    FigureGPU dressed = snowman(48, 86, 1.3f);
    dressed.f2 = {0.5f, 0.7f, -0.3f, 0.2f};
    dressed.f3 = {0.4f, -0.3f, 3, 1};
    dressed.f4 = {2, 0, 3, 0};
    dressed.f6 = {10, 7.5f, 1, -1};
    dressed.f7 = {0.3f, 0.2f, 0.1f, 0};
    FigureGPU frog = dressed;
    frog.f4.y = 5;
    frog.f6 = {8, 8, 12, 4};
    const FigureGPU bases[] = {dressed, looseHat(48, 60, 1, 0.3f), frog};
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int b = 0; b < 3; ++b)
        for (int laneIndex = 0; laneIndex < 32; ++laneIndex)
            for (float v : odd) {
                SCOPED_TRACE("figure " + std::to_string(b) + " lane f" + std::to_string(laneIndex / 4) + "." +
                             "xyzw"[laneIndex % 4] + " = " + std::to_string(v));
                FigureGPU g = bases[b];
                setLane(g, laneIndex, v);
                const std::vector<float> px = drawFloat({g});
                ASSERT_FALSE(px.empty());
                const WorldBox box = figureBox(g);
                int notNumbers = 0, outside = 0, lit = 0;
                for (int py = 0; py < 96; ++py)
                    for (int x = 0; x < 96; ++x) {
                        const float* p = &px[(size_t(py) * 96 + x) * 4];
                        bool drawn = false;
                        for (int c = 0; c < 4; ++c) {
                            notNumbers += !std::isfinite(p[c]);
                            drawn |= p[c] != 0;
                        }
                        if (!drawn) continue;
                        ++lit;
                        const float cx = x + 0.5f, cy = py + 0.5f;
                        outside += box.empty() || cx < box.x0 || cx > box.x1 || cy < box.y0 || cy > box.y1;
                    }
                EXPECT_EQ(notNumbers, 0);
                EXPECT_EQ(outside, 0);
                // The snowman is drawn exactly when its box can be told (but for its
                // alpha: an unreadable alpha shows nothing).
                if (b == 0 && laneIndex != 3) {
                    EXPECT_EQ(lit > 400, !box.empty()) << lit << " pixels";
                }
            }
}

}  // namespace
