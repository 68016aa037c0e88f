// Lunar New Year on a staged desktop, seeded: the lanterns' layout, the firecracker
// strings and their pops, the timed string, the sky lanterns, the qing on its string,
// the light of the flashes, what the scene draws, and a lion going for the qing.
#include "../residents/CastFixture.h"

#include "scenes/Fireworks.h"
#include "scenes/NewYear.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using Act = Snowman::Act;

class NewYearTest : public CastTest {
protected:
    // A Lunar New Year world with a Dock, faded in; nobody born unless the test places one.
    void scene(std::vector<Win> windows = {}) {
        make("lunarNewYear");
        stageDock(1000, std::move(windows));
        steps(90);  // enters the scene and fades it in
        cast().births.clear();
        cast().men.clear();
        cast().inviteCooldown = 1e9;
        ny().nextString = 1e9;
    }
    NewYear& ny() { return world->newYear(); }
    size_t kindCount(const std::vector<SpriteGPU>& list, SK kind) const {
        size_t n = 0;
        for (const SpriteGPU& s : list) n += s.b.x == rawValue(kind);
        return n;
    }
    std::shared_ptr<Snowman> lion(float x) {
        auto m = place(world->dockSurf, x, Species::lion);
        m->bodyR = 6.6f;
        m->headR = 12.7f;
        return m;
    }
};

TEST_F(NewYearTest, LanternsHangUnderEveryTopBarSpacedByTheScreensWidth) {
    make("lunarNewYear");
    struct Case {
        std::vector<Rect> screens;
        std::vector<double> bars;
        size_t minLanterns, maxLanterns;  // over all screens
    };
    const Case cases[] = {
        {{{0, 0, 110, 600}}, {25}, 0, 0},                        // too narrow for a hook
        {{{0, 0, 1280, 800}}, {25}, 6, 8},                       // (1280 - 170) / 150..210
        {{{0, 0, 1280, 800}, {1280, -200, 1920, 1080}}, {25}, 15, 20},  // the second without a bar entry
        {{{-800, 0, 800, 600}}, {30}, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screens.size());
        world->desk.stage(c.screens, c.bars, {}, std::nullopt);
        ny().layout();
        EXPECT_GE(ny().hangs.size(), c.minLanterns);
        EXPECT_LE(ny().hangs.size(), c.maxLanterns);
        size_t i = 0;
        for (size_t s = 0; s < c.screens.size(); ++s) {
            const Rect& r = c.screens[s];
            const float top = static_cast<float>(s < c.bars.size() ? c.bars[s] : r.y + 25);
            float lastX = static_cast<float>(r.x);
            for (int j = 0; i < ny().hangs.size() && ny().hangs[i].x < r.maxX(); ++j, ++i) {
                const NewYear::Hanging& h = ny().hangs[i];
                EXPECT_EQ(h.top, top);
                const float gapToLast = h.x - lastX;
                if (j == 0) {
                    EXPECT_GE(gapToLast, 60);
                    EXPECT_LT(gapToLast, 120);
                } else {
                    EXPECT_GE(gapToLast, 150);
                    EXPECT_LT(gapToLast, 210);
                }
                EXPECT_LT(h.x, r.maxX() - 50);
                lastX = h.x;
                EXPECT_EQ(h.style, j % 5 == 2 ? 1 : 0);
                if (h.style == 1) {
                    EXPECT_GE(h.r, 11);
                    EXPECT_LT(h.r, 13);
                } else {
                    EXPECT_GE(h.r, 15);
                    EXPECT_LT(h.r, 21);
                }
                const float lo = j % 2 ? 52.f : 16.f, hi = j % 2 ? 86.f : 34.f;
                EXPECT_GE(h.len, lo);
                EXPECT_LT(h.len, hi);
                EXPECT_GE(h.ang, -0.05f);
                EXPECT_LT(h.ang, 0.05f);
            }
        }
        EXPECT_EQ(i, ny().hangs.size());
    }
    // The same screens again: the layout stays and draws nothing.
    const auto before = ny().hangs;
    const uint64_t state = rng.s;
    ny().layout();
    EXPECT_EQ(rng.s, state);
    EXPECT_EQ(ny().hangs.size(), before.size());
}

TEST_F(NewYearTest, AStringPopsFromTheBottomUpOnTimeThenGoes) {
    scene();
    const size_t flakes0 = world->flakes.size();
    ny().firecrackers({400, 300});
    ASSERT_EQ(ny().crackers.size(), 1u);
    const NewYear::Cracker c = ny().crackers[0];
    EXPECT_GE(c.n, 14);
    EXPECT_LE(c.n, 21);
    EXPECT_FLOAT_EQ(c.dur, c.n * 0.075f);

    // Fixed 1/100 s steps: the count popped follows n x t / dur.
    const float dt = 0.01f;
    float t = 0;
    size_t flashes = 0;
    float lowestY = 0;
    while (t < 0.5f * c.dur) {
        ny().update(dt, {5, 5}, false);
        t += dt;
        const auto& k = ny().crackers[0];
        EXPECT_EQ(k.popped, static_cast<int>(static_cast<float>(c.n) * std::min(1.f, k.t / k.dur)));
        for (size_t i = flashes; i < ny().flashes.size(); ++i) {
            // Each new flash is higher up the string than the one before (within its jitter).
            if (flashes) {
                EXPECT_LT(ny().flashes[i].p.y, lowestY + 6.1f);
            }
            lowestY = ny().flashes[i].p.y;
        }
        flashes = ny().flashes.size();
    }
    EXPECT_GT(world->flakes.size(), flakes0);  // red paper from the pops
    // A long step pops every one left at once, in order, each with its flash and smoke.
    const int left = c.n - ny().crackers[0].popped;
    const size_t smoke0 = world->fireworks().smoke.size();
    ny().update(0.55f * c.dur, {5, 5}, false);
    ASSERT_EQ(ny().crackers.size(), 1u);  // the empty fuse lingers 0.3 s
    EXPECT_EQ(ny().crackers[0].popped, c.n);
    EXPECT_EQ(world->fireworks().smoke.size() - smoke0, static_cast<size_t>(left));
    ny().update(0.3f, {5, 5}, false);
    EXPECT_TRUE(ny().crackers.empty());
}

TEST_F(NewYearTest, PopPositionsAlternateAndAFullFlakeListGetsNoPaper) {
    scene();
    rng.s = 99;
    world->flakes.clear();
    ny().crackers.push_back({{500, 200}, 16, 0, 0, 16 * 0.075f});
    ny().update(0.0751f, {5, 5}, false);  // one pop: the lowest, on the left
    ASSERT_EQ(ny().flashes.size(), 1u);
    EXPECT_NEAR(ny().flashes[0].p.x, 500 - 2.4f, 3.01f);
    EXPECT_NEAR(ny().flashes[0].p.y, 200 + 8 + 15 * 3.4f, 3.01f);
    EXPECT_GE(world->flakes.size(), 4u);
    EXPECT_LE(world->flakes.size(), 7u);
    for (const Flake& f : world->flakes) {
        EXPECT_EQ(f.kind, 3);
        EXPECT_EQ(f.layer, 1);
        EXPECT_GE(f.seed, 0);
    }

    // With 9000 flakes: flashes and smoke, no paper.
    world->flakes.resize(kMaxFlakes);
    const size_t smoke0 = world->fireworks().smoke.size();
    ny().update(0.5f, {5, 5}, false);
    EXPECT_EQ(world->flakes.size(), kMaxFlakes);
    EXPECT_EQ(world->fireworks().smoke.size() - smoke0, static_cast<size_t>(ny().crackers[0].popped - 1));
}

TEST_F(NewYearTest, AClickHangsAStringAndStartlesTheLions) {
    scene();
    auto near = lion(500), far = lion(900);
    const float nearV = near->squash.v, farV = far->squash.v;
    const float2 at{near->x + 40, near->bodyCenter().y - 100};
    world->userClick(at);
    ASSERT_EQ(ny().crackers.size(), 1u);
    EXPECT_EQ(ny().crackers[0].top, at);
    EXPECT_EQ(near->squash.v, nearV - 3);
    EXPECT_EQ(far->squash.v, farV);
    // A second click while the first pops: both pop on their own.
    world->userClick({300, 300});
    steps(6);
    ASSERT_EQ(ny().crackers.size(), 2u);
    EXPECT_GT(ny().crackers[0].popped, 0);
    EXPECT_GT(ny().crackers[1].popped, 0);
}

TEST_F(NewYearTest, TheTimedStringGoesToAWideLowWindowElseALanternElseNowhere) {
    // Window 1 is too narrow, 2 too high; 3 takes it near one of its top corners.
    scene({{1, {100, 300, 200, 200}}, {2, {300, 40, 600, 300}}, {3, {500, 400, 400, 200}}});
    ny().hangString();
    ASSERT_EQ(ny().crackers.size(), 1u);
    const float2 top = ny().crackers[0].top;
    EXPECT_EQ(top.y, 401);
    const bool nearLeft = top.x >= 528 && top.x < 564, nearRight = top.x > 836 && top.x <= 872;
    EXPECT_TRUE(nearLeft || nearRight) << top.x;

    // No window: under the tassel of one of the lanterns.
    scene();
    ny().hangString();
    ASSERT_EQ(ny().crackers.size(), 1u);
    bool underALantern = false;
    for (const auto& h : ny().hangs) {
        const float k = h.style ? 1.3f : 0.84f, d = h.len + 1.3f * h.r + 2 * k * h.r;
        underALantern |= std::fabs(ny().crackers[0].top.x - (h.x + std::sin(h.ang) * d)) < 1e-3f &&
                         std::fabs(ny().crackers[0].top.y - (h.top + std::cos(h.ang) * d)) < 1e-3f;
    }
    EXPECT_TRUE(underALantern);

    // Neither: skipped, and the next one is 45 to 90 s away.
    ny().crackers.clear();
    ny().hangs.clear();
    world->desk.screens.clear();
    ny().layoutKey = "";
    ny().nextString = ny().clock - 1;
    ny().update(0.01f, {5, 5}, false);
    EXPECT_TRUE(ny().crackers.empty());
    EXPECT_GE(ny().nextString, ny().clock + 45 - 1e-3);
    EXPECT_LT(ny().nextString, ny().clock + 90);
}

TEST_F(NewYearTest, SkyLanternsRiseOnLanternNightUpToTwentySix) {
    scene();
    ny().lanternNight = true;
    for (int i = 0; i < 200; ++i) ny().update(0.25f, {5, 5}, false);
    ASSERT_GT(ny().sky.size(), 8u);
    for (const auto& s : ny().sky) {
        EXPECT_GE(s.r, 5);
        EXPECT_LT(s.r, 15);
        EXPECT_FLOAT_EQ(s.rise, 1.3f * s.r + 6);
        EXPECT_LT(s.p.y, 820);
    }
    // At the cap nothing is released and the countdown stays spent until one goes.
    ny().sky.resize(NewYear::kMaxSkyLanterns, ny().sky.front());
    for (auto& s : ny().sky) s.t = 1;
    ny().nextSky = 0.01f;
    ny().update(0.1f, {5, 5}, false);
    EXPECT_EQ(ny().sky.size(), NewYear::kMaxSkyLanterns);
    EXPECT_LE(ny().nextSky, 0);
    ny().sky.back().t = 1000;
    ny().update(0.1f, {5, 5}, false);  // removed after this step's release test
    ny().update(0.1f, {5, 5}, false);
    EXPECT_EQ(ny().sky.size(), NewYear::kMaxSkyLanterns);
    EXPECT_GE(ny().nextSky, 1.2f);
    // No screen: none released, and the release is tried again.
    ny().sky.clear();
    ny().nextSky = 0;
    world->desk.screens.clear();
    ny().update(0.1f, {5, 5}, false);
    EXPECT_TRUE(ny().sky.empty());
    EXPECT_LE(ny().nextSky, 0);
}

TEST_F(NewYearTest, TheQingHangsOnItsStringFreezesWhenEatenAndGoesOnRelease) {
    scene();
    const float2 P{600, 300};
    ny().update(0.016f, P, true);
    ASSERT_TRUE(ny().qing);
    // Swung hard to the side: the string holds it at 38 points from the anchor.
    ny().qing->v = {900, -400};
    float2 P2 = P;
    for (int i = 0; i < 120; ++i) {
        P2.x += 3;
        ny().update(0.016f, P2, true);
        const float dx = ny().qing->ball.x - P2.x, dy = ny().qing->ball.y - (P2.y + 4);
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 38.001f);
    }
    ny().qing->eaten = true;
    const float2 frozen = ny().qing->ball;
    ny().update(0.016f, {P2.x + 200, P2.y}, true);
    EXPECT_EQ(ny().qing->ball, frozen);
    ny().emit(world->frame.gSky, world->frame.gFront, world->frame.gGlass, P2, 1);
    EXPECT_EQ(kindCount(world->frame.gGlass, SK::qing), 0u);
    ny().update(0.016f, P2, false);
    EXPECT_FALSE(ny().qing);
    ny().update(0.016f, P2, true);
    ASSERT_TRUE(ny().qing);
    EXPECT_FALSE(ny().qing->eaten);
}

TEST_F(NewYearTest, FlashesLightTheirNeighbourhoodForAThirdOfASecond) {
    scene();
    ny().flashes = {{{100, 100}, 0}};
    const float4 at = ny().light({100, 100});
    EXPECT_NEAR(at.x, 0.9f, 1e-6);
    EXPECT_NEAR(at.y, 0.63f, 1e-6);
    EXPECT_NEAR(at.z, 0.36f, 1e-6);
    EXPECT_NEAR(ny().light({190, 100}).x, 0.225f, 1e-6);
    ny().update(0.36f, {5, 5}, false);
    EXPECT_EQ(ny().light({100, 100}).x, 0);
}

TEST_F(NewYearTest, TheSceneDrawsVeilsLanternsStringsFlashesAndTheQing) {
    scene();
    ny().firecrackers({400, 300});
    world->scripted = ScriptedPointer{{640, 500}, true, false};
    steps(12);
    const FrameRecords& fr = world->frame;
    ASSERT_FALSE(fr.gSky.empty());
    EXPECT_EQ(fr.gSky[0].b.x, rawValue(SK::skyRect));
    EXPECT_NEAR(fr.gSky[0].a.w, 0.66f * world->fade, 0.5f / 255);  // in whole levels
    EXPECT_EQ(kindCount(fr.gSky, SK::lantern), ny().hangs.size());
    size_t labels = 0;
    for (const LabelDraw& l : fr.gLabels) labels += l.spec.text == "福" && l.sky;
    EXPECT_EQ(labels, ny().hangs.size());
    ASSERT_EQ(kindCount(fr.gFront, SK::cracker), 1u);
    for (const SpriteGPU& s : fr.gFront) {
        if (s.b.x != rawValue(SK::cracker)) continue;
        EXPECT_EQ(s.b.z, static_cast<float>(ny().crackers[0].n));
        EXPECT_EQ(s.b.w, static_cast<float>(ny().crackers[0].n - ny().crackers[0].popped));
    }
    EXPECT_EQ(kindCount(fr.gFront, SK::glow), 2 * ny().flashes.size());
    ASSERT_EQ(kindCount(fr.gGlass, SK::qing), 1u);
    // The lettuce leans along its string: swung right of the pointer, its top turns back toward it.
    ny().qing->ball = {660, 530};
    ny().emit(world->frame.gSky, world->frame.gFront, world->frame.gGlass, {640, 500}, 1);
    const SpriteGPU& q = world->frame.gGlass.back();
    EXPECT_NEAR(q.b.y, std::atan2(20.f, 30.f), 1e-5);

    // Lantern night darkens the veil; leaving the scene clears everything at the next step.
    ny().lanternNight = true;
    world->frame.gSky.clear();
    ny().emit(world->frame.gSky, world->frame.gFront, world->frame.gGlass, {640, 500}, 1);
    EXPECT_NEAR(world->frame.gSky[0].a.w, 0.84f, 0.5f / 255);
    ny().active = false;
    ny().update(0.016f, {5, 5}, false);
    EXPECT_TRUE(ny().hangs.empty());
    EXPECT_TRUE(ny().crackers.empty());
}

// The film's opening, scripted: the qing held over a lion, which rears, bites, chews,
// spits the greens and shows its scroll.
// The hanging lanterns swing a tenth of a point a frame: their records are taken
// ten times a second and held between, so a still record needs no redraw; each
// "福" turns with its lantern as drawn, not with the swing between takes.
TEST_F(NewYearTest, LanternsAreTakenTenTimesASecondAndTheirLabelsFollowThem) {
    scene();
    // Their looks, without the scene's fade (which may still be coming in).
    auto lanterns = [&] {
        std::vector<SpriteGPU> out;
        for (const SpriteGPU& s : world->frame.gSky)
            if (s.b.x == rawValue(SK::lantern)) {
                out.push_back(s);
                out.back().a.w = 0;
            }
        return out;
    };
    std::vector<SpriteGPU> last = lanterns();
    ASSERT_FALSE(last.empty());
    std::vector<float> lastAng;
    int changes = 0, swings = 0;
    for (int i = 0; i < 120; ++i) {  // two seconds at 60 steps a second
        std::vector<float> ang;
        for (const NewYear::Hanging& h : ny().hangs) ang.push_back(h.ang);
        swings += ang != lastAng;
        lastAng = ang;
        step();
        const std::vector<SpriteGPU> now = lanterns();
        ASSERT_EQ(now.size(), last.size());
        changes += std::memcmp(now.data(), last.data(), now.size() * sizeof(SpriteGPU)) != 0;
        last = now;
        // The labels turn with the lanterns as drawn.
        size_t k = 0;
        for (const LabelDraw& l : world->frame.gLabels)
            if (l.spec.text == "福") {
                ASSERT_LT(k, now.size());
                EXPECT_EQ(l.rot, -now[k].b.y);
                ++k;
            }
        EXPECT_EQ(k, now.size());
    }
    EXPECT_GE(swings, 110) << "the lanterns swing on every step";
    EXPECT_GE(changes, 19);
    EXPECT_LE(changes, 21);
}

TEST_F(NewYearTest, ALionRearsForTheQingChewsItAndShowsTheScroll) {
    scene();
    auto m = lion(640);
    world->scripted = ScriptedPointer{{720, 560}, true, false};
    steps(40);
    ASSERT_TRUE(ny().qing);
    world->scripted->cursor = {710, 615};
    bool qing = false, reared = false, jumped = false;
    for (int i = 0; i < 60 * 8 && m->act != Act::chew; ++i) {
        step();
        qing |= m->act == Act::qing;
        reared |= m->rear.x > 1;
        jumped |= m->lift > 5;
    }
    ASSERT_EQ(m->act, Act::chew);
    EXPECT_TRUE(qing);
    EXPECT_TRUE(reared);
    EXPECT_TRUE(jumped);  // the lettuce hangs out of reach of a reared lion
    EXPECT_TRUE(ny().qing->eaten);
    EXPECT_EQ(kindCount(world->frame.gGlass, SK::qing), 0u);

    // Chewing: greens at 2 s, the scroll and its greeting between about 2.9 and 6.8 s.
    size_t greens = 0;
    float firstScroll = -1, lastScroll = -1;
    bool label = false;
    while (m->act == Act::chew) {
        const size_t before = world->flakes.size();
        step();
        size_t added = 0;
        for (size_t i = before < world->flakes.size() ? before : world->flakes.size(); i < world->flakes.size(); ++i)
            added += world->flakes[i].seed == -1;
        if (added) {
            EXPECT_NEAR(m->t, 2, 0.02);
            greens += added;
        }
        if (m->act == Act::chew && kindCount(world->frame.gFront, SK::scroll)) {
            if (firstScroll < 0) firstScroll = m->t;
            lastScroll = m->t;
            for (const LabelDraw& l : world->frame.gLabels) label |= l.spec.text == "恭喜發財" || l.spec.text == "恭喜发财";
        }
        EXPECT_LE(m->rear.x, 1.7f);
    }
    EXPECT_EQ(greens, 26u);
    EXPECT_NEAR(firstScroll, 2.9f, 0.05f);
    EXPECT_NEAR(lastScroll, 6.8f, 0.05f);
    EXPECT_TRUE(label);
    EXPECT_EQ(m->act, Act::idle);
    // Still held, the eaten qing sends nobody again.
    steps(60);
    EXPECT_NE(m->act, Act::qing);
}

} // namespace
