// Qixi on a staged desktop, seeded: where the Milky Way is placed, the bridge's
// slots and their claims, the long hold and the night that raise the bridge, the
// flock that fills every slot, the lovers' meeting and its one burst of sparks, the
// wishes on the bamboo's hooks, and what the scene draws.
#include "../residents/CastFixture.h"

#include "core/Lang.h"
#include "residents/Snowman.h"
#include "scenes/Qixi.h"
#include "scenes/SkyVeil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using Act = Snowman::Act;
constexpr float kDt = 1.f / 60;

class QixiTest : public CastTest {
protected:
    // A Qixi world with a Dock and no residents, faded in; the scene then stepped by
    // the test alone (the world is not advanced again).
    void scene(std::vector<Win> windows = {}) {
        make("qixi");
        quiet();
        stageDock(1000, std::move(windows));
        steps(90);
        qx().reset();
        qx().active = true;
    }
    Qixi& qx() { return world->qixi(); }
    void run(float seconds, bool held, float2 pointer = {640, 400}) {
        for (int i = 0; i < int(std::lround(seconds / kDt)); ++i) qx().update(kDt, pointer, held);
    }
    // The sprites of these kinds the scene draws now, from its sky list or its front list.
    std::vector<SpriteGPU> drawnKinds(bool fromSky, std::initializer_list<SK> kinds) {
        std::vector<SpriteGPU> sky, front;
        std::vector<FigureGPU> figs;
        std::vector<LabelDraw> labels;
        qx().emit(sky, front, figs, labels, 1);
        std::vector<SpriteGPU> out;
        for (const SpriteGPU& s : fromSky ? sky : front)
            if (std::any_of(kinds.begin(), kinds.end(), [&](SK k) { return s.b.x == rawValue(k); })) out.push_back(s);
        return out;
    }
    int wishIndex(const std::string& text) const {
        for (int i = 0; i < 12; ++i)
            if (text == Qixi::wishes[size_t(i)] || text == Qixi::wishesTC[size_t(i)]) return i;
        return -1;
    }
};

TEST_F(QixiTest, WithNoWindowsTheBandSitsMidScreenAsHighAsTheTopBarAndTheSidesAllow) {
    make("qixi");
    quiet();
    struct Case {
        Rect screen;
        std::vector<double> bars;
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, {25}},
        {{0, 0, 1920, 1080}, {30}},
        {{100, -200, 1440, 900}, {-175}},
        {{0, 0, 1280, 800}, {}},  // no top bar: the limit is y = 80
        {{0, 0, 800, 1280}, {25}},  // portrait: the stars would leave the sides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.w);
        world->desk.stage({c.screen}, c.bars, {}, std::nullopt);
        world->screensChanged();
        step();
        const float limit = c.bars.empty() ? 80.f : float(c.bars[0]) + 50;
        const Qixi::Band b = qx().place(c.screen);
        // Which candidate it is: the stars' midpoint lies at (left + fx W, top + fy H).
        auto fits = [&](const Qixi::Band& cand) {
            qx().layout = cand;
            qx().layoutFor = c.screen;
            const float2 v = *qx().vega(), a = *qx().altair();
            return qx().arch(0.5f)->y >= limit && std::min(a.x, v.x) >= c.screen.minX() + 40 &&
                   std::max(a.x, v.x) <= c.screen.maxX() - 40;
        };
        int found = -1, firstFit = -1;
        for (int j = 0; j < 8; ++j) {
            const float fy = 0.13f + 0.03f * float(j);
            const Qixi::Band cand = Qixi::bandFor(c.screen, {float(c.screen.minX() + 0.5f * c.screen.w), float(c.screen.minY() + fy * c.screen.h)});
            if (firstFit < 0 && fits(cand)) firstFit = j;
            if (std::fabs(cand.c.x - b.c.x) < 1e-3f && std::fabs(cand.c.y - b.c.y) < 1e-3f) found = j;
        }
        if (firstFit >= 0) {
            EXPECT_EQ(found, firstFit);
        } else {
            // No acceptable candidate: the fallback at a fifth of the height.
            const Qixi::Band fb = Qixi::bandFor(c.screen, {float(c.screen.midX()), float(c.screen.minY() + 0.2 * c.screen.h)});
            EXPECT_NEAR(b.c.x, fb.c.x, 1e-3);
            EXPECT_NEAR(b.c.y, fb.c.y, 1e-3);
        }
        EXPECT_FLOAT_EQ(b.w, 1.2f * float(c.screen.w));
        EXPECT_FLOAT_EQ(b.ang, 0.78f);
    }
}

TEST_F(QixiTest, WindowsPushTheBandAwayAndItStaysOnceThePlaceIsChosen) {
    scene();
    const Rect screen = world->desk.screens[0];
    const Qixi::Band open = qx().place(screen);
    qx().layout = open;
    qx().layoutFor = screen;
    const float2 v = *qx().vega();
    // A window over the open sky's Vega: the new place keeps both stars clear of it.
    const Win w{7, {v.x - 150, v.y - 100, 300, 200}};
    world->desk.windows = {w};
    step();
    ASSERT_EQ(world->frame.gOcc.size(), 2u);  // the Dock, then the window
    qx().reset();
    qx().active = true;
    run(kDt, false);  // the night begins: the band is placed afresh
    const Qixi::Band moved = *qx().band();
    EXPECT_NE(moved.c, open.c);
    for (const float2 s : {*qx().vega(), *qx().altair()})
        EXPECT_FALSE(s.x >= w.rect.x && s.x <= w.rect.maxX() && s.y >= w.rect.y && s.y <= w.rect.maxY());
    // Once the night has begun, moving the window does not move the band...
    run(1, false);
    const Qixi::Band kept = *qx().band();
    world->desk.windows = {};
    step();
    run(kDt, false);
    EXPECT_EQ(qx().band()->c, kept.c);
    // ...but another main screen does; without screens there is none.
    world->desk.stage({{0, 0, 1600, 900}}, {25}, {}, std::nullopt);
    EXPECT_NE(qx().band()->c, kept.c);
    EXPECT_EQ(qx().layoutFor, (Rect{0, 0, 1600, 900}));
    world->desk.stage({}, {}, {}, std::nullopt);
    EXPECT_FALSE(qx().band());
    EXPECT_FALSE(qx().vega());
    EXPECT_FALSE(qx().arch(0.5f));
}

TEST_F(QixiTest, ClaimsGiveEachMagpieTheNearestFreeSlotUntilTheBridgeFalls) {
    scene();
    EXPECT_FALSE(qx().claim(1, {640, 300}));  // bridge down
    qx().bridgeOn = true;
    const float2 p3 = *qx().slotPoint(3);
    EXPECT_EQ(qx().claim(1, p3), 3);
    EXPECT_EQ(qx().claim(1, *qx().slotPoint(9)), 3);  // the same id keeps its slot
    EXPECT_EQ(qx().slot(1), qx().slotPoint(3));
    // A flock bird flying to slot 4 holds it; one leaving does not.
    Qixi::Bird bird;
    bird.slot = 4;
    qx().birds.push_back(bird);
    const auto second = qx().claim(2, *qx().slotPoint(4));
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second == 5) << *second;  // 3 and 4 taken: the next nearest
    std::set<int> slots{3, 4, 5};
    for (int id = 3; id < 13; ++id) {
        const auto s = qx().claim(id, {640, 300});
        ASSERT_TRUE(s) << id;
        EXPECT_TRUE(slots.insert(*s).second) << "slot " << *s << " given twice";
    }
    EXPECT_EQ(slots.size(), 13u);
    EXPECT_FALSE(qx().claim(99, {640, 300}));  // all 13 taken
    qx().birds[0].leaving = true;
    EXPECT_EQ(qx().claim(99, {0, 0}), 4);
    // Vega lies left of Altair: birds on Altair's half face left, the rest right.
    ASSERT_LT(qx().vega()->x, qx().altair()->x);
    for (int s = 0; s < 13; ++s) EXPECT_EQ(qx().slotSide(s), s < 6 ? -1.f : 1.f) << s;
    EXPECT_EQ(qx().side(1), -1.f);
    EXPECT_EQ(qx().side(12345), 1.f);
    // The bridge comes down on the next step nothing wants it: claims gone.
    qx().night = 1;
    run(kDt, false);
    EXPECT_FALSE(qx().bridgeOn);
    EXPECT_TRUE(qx().claims.empty());
    EXPECT_FALSE(qx().slot(1));
    EXPECT_FALSE(qx().claim(1, p3));
    // Without screens a claim is still granted: the lowest free slot.
    world->desk.stage({}, {}, {}, std::nullopt);
    qx().birds.clear();
    qx().bridgeOn = true;
    EXPECT_EQ(qx().claim(1, {640, 300}), 0);
    EXPECT_EQ(qx().claim(2, {640, 300}), 1);
    EXPECT_FALSE(qx().slot(1));
}

TEST_F(QixiTest, TheBridgeRisesOnlyAfterALongEnoughHoldInADarkEnoughNight) {
    struct Case {
        float nightAtStart;
        float hold;      // seconds held from the start
        bool risesAtAll;
    };
    const Case cases[] = {
        {1, 0.35f, false},  // too short
        {1, 0.5f, true},
        {0, 4.5f, false},   // the night reaches only 0.56
        {0, 6, true},       // it rises once the night passes 0.6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        scene();
        qx().night = c.nightAtStart;
        float nightWhenUp = -1, heldWhenUp = -1;
        float held = 0;
        for (int i = 0; i < int(c.hold / kDt); ++i) {
            qx().update(kDt, {640, 400}, true);
            held += kDt;
            if (qx().bridgeOn && nightWhenUp < 0) nightWhenUp = qx().night, heldWhenUp = held;
        }
        EXPECT_EQ(qx().bridgeOn, c.risesAtAll);
        if (c.risesAtAll) {
            EXPECT_GT(nightWhenUp, 0.6f);
            EXPECT_LT(nightWhenUp, std::max(0.6f + 0.125f * 2 * kDt, c.nightAtStart + 0.01f));
            EXPECT_GT(heldWhenUp, 0.4f);
            EXPECT_LT(heldWhenUp, std::max(0.4f + 2 * kDt, 4.9f));
        }
        // Letting go brings it down on the next step.
        run(kDt, false);
        EXPECT_FALSE(qx().bridgeOn);
    }
    // The scene raises it by itself once the night is full and its time has come, for 26 s.
    scene();
    qx().clock = 0;
    qx().autoAt = 42;
    int upSteps = 0;
    bool upBefore42 = false;
    for (int i = 0; i < int(80 / kDt); ++i) {
        qx().update(kDt, {640, 400}, false);
        upSteps += qx().bridgeOn;
        upBefore42 = upBefore42 || (qx().bridgeOn && qx().clock < 42);
    }
    EXPECT_FALSE(upBefore42);
    EXPECT_NEAR(upSteps * kDt, 26, 0.1);
    EXPECT_GE(qx().autoAt, 42 + 480);
    EXPECT_LE(qx().autoAt, 42 + 720 + 1);
}

TEST_F(QixiTest, TheFlockFillsEverySlotWithADistinctMagpieAndOnlyThenTheLoversSetOut) {
    struct Case {
        int perched;  // resident magpies perched on claimed slots
        int flying;   // resident magpies holding claims but still on their way
        bool meets;
    };
    const Case cases[] = {{0, 0, true}, {3, 0, true}, {2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perched * 10 + c.flying);
        scene();
        qx().night = 1;
        run(0.5f, true);  // the bridge is up; the flock is not launched yet
        ASSERT_TRUE(qx().bridgeOn);
        std::set<int> residentSlots;
        for (int i = 0; i < c.perched + c.flying; ++i) {
            auto m = place(world->dockSurf, 300 + 40 * float(i), Species::magpie);
            m->act = i < c.perched ? Act::perch : Act::fly;
            const auto s = qx().claim(m->id, {m->x, m->y});
            ASSERT_TRUE(s);
            residentSlots.insert(*s);
        }
        bool allArrived = false, metEarly = false;
        for (int i = 0; i < int(8 / kDt) && !allArrived; ++i) {
            qx().update(kDt, {640, 400}, true);
            if (qx().spawnAt >= 0) continue;
            allArrived = true;
            for (const Qixi::Bird& b : qx().birds) allArrived = allArrived && b.t >= b.dur;
            metEarly = metEarly || (!allArrived && qx().meet >= 0);
        }
        ASSERT_TRUE(allArrived);
        EXPECT_FALSE(metEarly);
        // Every slot once: the residents' claims and the flock's birds together.
        ASSERT_EQ(qx().birds.size(), size_t(13 - c.perched - c.flying));
        std::set<int> slots = residentSlots;
        for (const Qixi::Bird& b : qx().birds) {
            EXPECT_TRUE(slots.insert(b.slot).second) << "slot " << b.slot << " twice";
            const float2 T = *qx().slotPoint(b.slot);
            EXPECT_NEAR(b.p.x, T.x, 1e-3);
            EXPECT_NEAR(b.p.y, T.y, 1e-3);
            EXPECT_EQ(b.side, qx().slotSide(b.slot));
        }
        EXPECT_EQ(slots.size(), 13u);
        run(kDt, true);
        EXPECT_EQ(qx().meet >= 0, c.meets);
    }
}

TEST_F(QixiTest, TheLoversMeetInOneBurstOfSparksAndTheFlockLeavesWithTheBridge) {
    scene();
    qx().night = 1;
    float made = 0;
    int burstSteps = 0;
    size_t last = 0;
    float meetAtBurst = -1;
    for (int i = 0; i < int(14 / kDt); ++i) {
        qx().update(kDt, {640, 400}, true);
        if (qx().sparks.size() > last) {
            ++burstSteps;
            made += float(qx().sparks.size() - last);
            meetAtBurst = qx().meet;
        }
        last = qx().sparks.size();
    }
    EXPECT_EQ(burstSteps, 1);
    EXPECT_EQ(made, 26);
    EXPECT_GE(meetAtBurst, 1.f);
    EXPECT_LT(meetAtBurst, 1 + kDt / 3.4f + 1e-4f);
    EXPECT_TRUE(qx().sparks.empty());  // each lives at most 2.4 s
    EXPECT_GT(qx().together, 1.f);
    // Letting go: the bridge falls, every bird flies off and is gone within its flight.
    run(kDt, false);
    EXPECT_FALSE(qx().bridgeOn);
    EXPECT_LT(qx().meet, 0);
    for (const Qixi::Bird& b : qx().birds) EXPECT_TRUE(b.leaving);
    run(2.5f, false);
    EXPECT_TRUE(qx().birds.empty());
}

TEST_F(QixiTest, WishesFillTheHooksInOrderAndTheOldestMakesRoom) {
    scene();
    run(kDt, false);  // the first five strips
    ASSERT_EQ(qx().strips.size(), 5u);
    std::vector<int> hooks;
    for (const auto& s : qx().strips) hooks.push_back(s.hook);
    EXPECT_EQ(hooks, (std::vector<int>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 8; ++i) qx().hangWish();
    // Hooks 5 to 11 in order; the thirteenth strip replaced the oldest, on hook 0.
    ASSERT_EQ(qx().strips.size(), 12u);
    hooks.clear();
    for (const auto& s : qx().strips) hooks.push_back(s.hook);
    EXPECT_EQ(hooks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
    qx().hangWish();
    EXPECT_EQ(qx().strips.front().hook, 2);
    EXPECT_EQ(qx().strips.back().hook, 1);
    // The texts run on through the list by one or two; colours by the strips present.
    lang::setChosen(Lang::hant);
    qx().hangWish();
    lang::setChosen(std::nullopt);
    const std::string tc = qx().strips.back().wish;
    EXPECT_NE(std::find(Qixi::wishesTC.begin(), Qixi::wishesTC.end(), tc), Qixi::wishesTC.end());
    int prev = -1;
    for (const auto& s : qx().strips) {
        const int idx = wishIndex(s.wish);
        ASSERT_GE(idx, 0) << s.wish;
        if (prev >= 0) {
            const int step = (idx - prev + 12) % 12;
            EXPECT_TRUE(step == 1 || step == 2) << prev << " -> " << idx;
        }
        prev = idx;
        EXPECT_GE(s.len, 44);
        EXPECT_LT(s.len, 52);
    }
    EXPECT_EQ(qx().strips.back().color, float(11 % 5));
    // A new night starts the strips again but carries the texts on.
    const int next = qx().nextWish;
    qx().reset();
    EXPECT_EQ(qx().nextWish, next);
    run(kDt, false);
    EXPECT_EQ(wishIndex(qx().strips.front().wish), next % 12);
}

TEST_F(QixiTest, TheBambooNeedsADockLedgeOfMoreThan200Columns) {
    scene();
    Surface& d = *world->dockSurf;
    d.n = 201;
    const auto foot = qx().bambooBase();
    ASSERT_TRUE(foot);
    EXPECT_FLOAT_EQ(foot->x, d.x0 + 200 - 34);
    EXPECT_FLOAT_EQ(foot->y, d.y + 1);
    d.n = 200;
    EXPECT_FALSE(qx().bambooBase());  // no falling back to the screen's bottom
    qx().strips.clear();
    qx().hangWish();
    run(kDt, false);
    EXPECT_TRUE(qx().strips.empty());
}

// The bamboo sways slowly: it is drawn turned in steps that move its tip a quarter
// of a point, the same record between steps (nothing to draw again), and the wish
// strips hang from the hooks as drawn.
TEST_F(QixiTest, TheBambooIsDrawnTurnedInQuarterPointStepsOfItsTip) {
    scene();
    qx().night = 1;
    run(kDt, false);  // the first strips
    const auto foot = qx().bambooBase();
    ASSERT_TRUE(foot);
    auto drawn = [&](float sway) {
        qx().sway = sway;
        return drawnKinds(false, {SK::sasa, SK::tanzaku});
    };
    const float step = 0.25f / 214;
    const auto a = drawn(0.0100f), b = drawn(0.0100f + 0.3f * step);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front().b.x, rawValue(SK::sasa));
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(SpriteGPU)), 0) << "a sway within a step draws the same";
    const auto c = drawn(0.0100f + 1.2f * step);
    const float turned = c.front().b.y - a.front().b.y;
    EXPECT_NEAR(turned, step, 1e-6f) << "one step further";
    EXPECT_NEAR(214 * std::fabs(c.front().b.y - (0.0100f + 1.2f * step)), 0, 0.125f + 1e-4f)
        << "the tip is drawn within an eighth of a point of where it is";
    // Every strip hangs from its hook turned by the drawn angle.
    const float ang = c.front().b.y;
    for (size_t i = 1; i < c.size(); ++i) {
        const float2 o = Qixi::hooks[size_t(qx().strips[i - 1].hook)];
        EXPECT_NEAR(c[i].a.x, foot->x + o.x * std::cos(ang) + o.y * std::sin(ang), 1e-3f);
        EXPECT_NEAR(c[i].a.y, foot->y - o.x * std::sin(ang) + o.y * std::cos(ang), 1e-3f);
    }
}

TEST_F(QixiTest, TheNightFallsInFewWholeStepsWithTheMilkyWayKeepingToThem) {
    // The veil darkens every screen: each change of it redraws them whole, so it
    // changes in steps of a few levels, and the Milky Way's light on the same frames.
    scene();
    const float step = float(kVeilFallLevels) / 255;
    std::vector<SpriteGPU> last;
    int frames = 0, changed = 0;
    float darkest = 0;
    for (; qx().night < 1 && frames < 60 * 20; ++frames) {
        run(kDt, false);
        // The veil and the band: the stars twinkle on every frame.
        const std::vector<SpriteGPU> veiled = drawnKinds(true, {SK::skyRect, SK::milkyWay});
        for (const SpriteGPU& s : veiled)
            if (s.b.x == rawValue(SK::skyRect)) {
                EXPECT_NEAR(s.a.w * 255, std::nearbyint(s.a.w * 255), 1e-3f) << "whole levels, frame " << frames;
                EXPECT_LE(s.a.w - darkest, step + 1e-6f) << "one step at a time, frame " << frames;
                darkest = std::max(darkest, s.a.w);
            }
        if (veiled.size() != last.size() ||
            std::memcmp(veiled.data(), last.data(), veiled.size() * sizeof(SpriteGPU)) != 0)
            ++changed;
        last = veiled;
    }
    ASSERT_GE(qx().night, 1) << "the night fell";
    EXPECT_NEAR(darkest, 0.88f, 0.5f / 255) << "the fall ends on the full veil";
    // 0.88 of 255 levels in steps of three: the sky changes on about 75 frames of the
    // fall's 480, once the Milky Way keeps to the veil's steps.
    EXPECT_LE(changed, int(0.88f * 255 / kVeilFallLevels) + 3) << "of " << frames << " frames";
}

TEST_F(QixiTest, AtTheBridgesPeakTheSceneDrawsSkyStarsLoversFlockBambooAndWishes) {
    scene();
    qx().night = 1;
    run(9.5f, true);  // full bridge, the lovers met
    ASSERT_GE(qx().meet, 1);
    std::vector<SpriteGPU> sky, front;
    std::vector<FigureGPU> figs;
    std::vector<LabelDraw> labels;
    qx().emit(sky, front, figs, labels, 1);
    std::map<int, int> kinds;
    for (const auto& s : sky) ++kinds[int(s.b.x) + 100];
    for (const auto& s : front) ++kinds[int(s.b.x)];
    EXPECT_EQ(kinds[100 + int(SK::skyRect)], 1);
    EXPECT_EQ(kinds[100 + int(SK::milkyWay)], 1);
    EXPECT_EQ(kinds[100 + int(SK::glow)], 2);
    EXPECT_EQ(kinds[100 + int(SK::sparkle)], 2);
    EXPECT_EQ(kinds[int(SK::glow)], 5);  // two lovers of two glows, and their bloom
    EXPECT_EQ(kinds[int(SK::sasa)], 1);
    EXPECT_EQ(kinds[int(SK::tanzaku)], int(qx().strips.size()));
    ASSERT_EQ(figs.size(), 13u);
    for (const auto& f : figs) {
        EXPECT_EQ(f.f4.y, 7);
        EXPECT_EQ(f.f2.z, 1);
    }
    ASSERT_EQ(labels.size(), qx().strips.size());
    for (const auto& l : labels) {
        EXPECT_TRUE(l.spec.vertical);
        EXPECT_EQ(l.spec.size, 48);
        EXPECT_EQ(l.spec.fonts.front(), "STKaitiTC-Bold");
    }
    // Inactive, or without screens, nothing.
    sky.clear(), front.clear(), figs.clear(), labels.clear();
    qx().active = false;
    qx().emit(sky, front, figs, labels, 1);
    EXPECT_TRUE(sky.empty() && front.empty() && figs.empty() && labels.empty());
    qx().active = true;
    world->desk.stage({}, {}, {}, std::nullopt);
    qx().emit(sky, front, figs, labels, 1);
    EXPECT_TRUE(sky.empty() && front.empty() && figs.empty() && labels.empty());
}

} // namespace
