// Mid-Autumn on a staged desktop, seeded: the moonrise, the clouds, mooncakes
// falling, bouncing and resting, the cap on cakes, the lantern on its string, the
// light, and what the scene draws. The rabbits' side is in residents/RabbitTest.
#include "../residents/CastFixture.h"

#include "scenes/MidAutumn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class MidAutumnTest : public CastTest {
protected:
    // A Mid-Autumn world with a Dock, faded in; nobody born unless the test places one.
    void scene() {
        make("midAutumn");
        quiet();
        stageDock(1000);
        steps(2);
    }
    MidAutumn& ma() { return world->midAutumn(); }
    size_t kindCount(const std::vector<SpriteGPU>& list, SK kind) const {
        size_t n = 0;
        for (const SpriteGPU& s : list) n += s.b.x == rawValue(kind);
        return n;
    }
};

TEST_F(MidAutumnTest, TheMoonRisesFromHalfwayToAQuarterOfTheScreenOverFourteenSeconds) {
    scene();
    struct Case {
        Rect screen;
        float seconds;
        float yFraction;  // of the screen's height, from its top
    };
    // smoothstep of the rise: at 7 s half way, 0.52 - 0.135; at 3.5 s 0.52 - 0.27 x 0.15625.
    const Case cases[] = {
        {{0, 0, 1280, 800}, 0, 0.52f},
        {{0, 0, 1280, 800}, 3.5f, 0.4778125f},
        {{0, 0, 1280, 800}, 7, 0.385f},
        {{0, 0, 1280, 800}, 14, 0.25f},
        {{0, 0, 1280, 800}, 30, 0.25f},
        {{-400, 100, 600, 1000}, 14, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        world->desk.stage({c.screen}, {c.screen.minY() + 25}, {}, std::nullopt);
        ma().reset();
        ma().active = true;
        for (int i = 0; i < std::lround(c.seconds * 60); ++i) ma().update(1.f / 60, {5, 5}, false);
        const auto m = ma().moon();
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->p.x, c.screen.x + 0.76 * c.screen.w, 1e-3);
        EXPECT_NEAR(m->p.y, c.screen.y + c.yFraction * c.screen.h, 0.05);
        EXPECT_NEAR(m->r, 0.085 * std::min(c.screen.w, c.screen.h), 1e-3);
    }
    // Leaving the scene sets it down; coming back starts the moon low again.
    ma().active = false;
    ma().update(1.f / 60, {5, 5}, false);
    EXPECT_FALSE(ma().moon());
    EXPECT_EQ(ma().rise, 0);
    // Without screens there is no moon and no cloud.
    world->desk.stage({}, {}, {}, std::nullopt);
    ma().active = true;
    for (int i = 0; i < 6000; ++i) ma().update(1.f / 60, {5, 5}, false);
    EXPECT_FALSE(ma().moon());
    EXPECT_TRUE(ma().clouds.empty());
    EXPECT_EQ(ma().light({100, 100}).x, 0);
}

// The moon and the clouds are drawn as taken fifteen times a second: the big soft
// sky redraws at the rate its slow drift needs, never far from where it is.
TEST_F(MidAutumnTest, TheSkyIsTakenFifteenTimesASecondAndDrawnCloseToWhereItIs) {
    scene();
    ma().clouds = {{{900, 300}, 50, 8, 3, 0.3f}, {{300, 260}, 60, -11, 7, 0.4f}};
    auto drawnSky = [&] {
        std::vector<SpriteGPU> sky, front, glass, out;
        ma().emit(sky, front, glass, 1);
        for (const SpriteGPU& s : sky)
            if (s.b.x == rawValue(SK::moon) || s.b.x == rawValue(SK::smoke)) out.push_back(s);
        return out;
    };
    std::vector<SpriteGPU> last = drawnSky();
    int changes = 0;
    float worstMoon = 0, worstCloud = 0;
    for (int i = 0; i < 120; ++i) {  // two seconds of the rise at 60 steps a second
        ma().update(1.f / 60, {5, 5}, false);
        const std::vector<SpriteGPU> now = drawnSky();
        changes += now.size() != last.size() || std::memcmp(now.data(), last.data(), now.size() * sizeof(SpriteGPU)) != 0;
        last = now;
        worstMoon = std::max(worstMoon, std::fabs(ma().shownMoon()->p.y - ma().moon()->p.y));
        ASSERT_EQ(ma().shownClouds.size(), ma().clouds.size());
        for (size_t c = 0; c < ma().clouds.size(); ++c)
            worstCloud = std::max(worstCloud, std::fabs(ma().shownClouds[c].p.x - ma().clouds[c].p.x));
    }
    EXPECT_GE(changes, 29);
    EXPECT_LE(changes, 31);
    EXPECT_GT(worstMoon, 0) << "the moon rose";
    EXPECT_LE(worstMoon, 1.6f) << "the drawn moon is at most a take behind";
    EXPECT_LE(worstCloud, 1.f);
}

TEST_F(MidAutumnTest, CloudsComeFromEitherSideFourAtMostAndLeaveBeyondTheScreen) {
    scene();
    size_t most = 0;
    bool left = false, right = false;
    for (int i = 0; i < 60 * 600; ++i) {
        step();
        most = std::max(most, ma().clouds.size());
        for (const auto& c : ma().clouds) {
            EXPECT_GE(c.p.x, -200 - 1);
            EXPECT_LE(c.p.x, 1280 + 200 + 1);
            (c.v > 0 ? left : right) = true;
        }
    }
    EXPECT_EQ(most, MidAutumn::kMaxClouds);
    EXPECT_TRUE(left && right);
}

TEST_F(MidAutumnTest, AFastCakeBouncesAtAQuarterOfItsSpeedAndASlowOneStopsDeadOnThePile) {
    scene();
    const float top = dock().topAt(640);
    struct Case {
        float dropHeight;  // above the pile
        bool bounces;
    };
    // Tossed up at 60, falling at 900: about 36 points of drop gives 260 points/s.
    const Case cases[] = {{120, true}, {20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropHeight);
        ma().cakes.clear();
        ma().dropCake({640, top - c.dropHeight});
        MidAutumn::Cake* k = &ma().cakes.back();
        EXPECT_EQ(k->v.y, -60);
        EXPECT_GE(k->v.x, -30);
        EXPECT_LT(k->v.x, 30);
        float2 before{};
        bool bounced = false;
        for (int i = 0; i < 600 && !k->surf.lock() && !bounced; ++i) {
            before = k->v;
            ma().updateCakes(1.f / 60);
            if (k->v.y < 0 && before.y > 0) {
                // The bounce: up at a quarter of the speed it came in with, 40 % of its sideways speed.
                const float vin = before.y + 900.f / 60;
                bounced = true;
                EXPECT_GT(vin, 260);
                EXPECT_NEAR(k->v.y, -0.25f * vin, 1e-3);
                EXPECT_NEAR(k->v.x, 0.4f * before.x, 1e-3);
                EXPECT_NEAR(k->p.y, dock().topAt(k->p.x) - 5.6f, 1e-3);
            }
        }
        EXPECT_EQ(bounced, c.bounces);
        if (!c.bounces) {
            ASSERT_EQ(k->surf.lock(), world->dockSurf);
            EXPECT_EQ(k->v.x, 0);
            EXPECT_EQ(k->v.y, 0);
            EXPECT_NEAR(k->p.y, top - MidAutumn::kCakeHalf, 0.5f);
        }
    }
    // A resting cake rides the pile and settles flat; pushed past the end, it falls again.
    ma().cakes.clear();
    ma().dropCake({640, top - 10});
    for (int i = 0; i < 120; ++i) ma().updateCakes(1.f / 60);
    MidAutumn::Cake& k = ma().cakes.back();
    ASSERT_TRUE(k.surf.lock());
    k.rot = 0.3f;
    dock().deposit(k.p.x, 200, 20);
    ma().updateCakes(0.05f);
    EXPECT_NEAR(k.p.y, dock().topAt(k.p.x) - MidAutumn::kCakeHalf, 1e-4);
    EXPECT_NEAR(k.rot, 0.3f * 0.5f, 1e-6);
    k.p.x = dock().x0 - 5;
    ma().updateCakes(1.f / 60);
    EXPECT_FALSE(k.surf.lock());
}

TEST_F(MidAutumnTest, SixCakesAtMostAndAnEatenCakeMakesRoomForTheNextClick) {
    scene();
    for (int i = 0; i < 7; ++i) world->userClick({300.f + 60 * i, 300});
    ASSERT_EQ(ma().cakes.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ma().cakes[i].id, static_cast<int>(i) + 1);
    EXPECT_EQ(ma().nextCake, 7);
    ma().cakes[2].bites = 4;  // eaten
    ma().updateCakes(1.f / 60);
    EXPECT_EQ(ma().cakes.size(), 5u);
    world->userClick({500, 300});
    ASSERT_EQ(ma().cakes.size(), 6u);
    EXPECT_EQ(ma().cakes.back().id, 7);
    // A cake falling past every ledge is gone 40 points below the screens.
    ma().cakes.clear();
    ma().dropCake({-100, 700});
    float lastY = 0;
    for (int n = 0; n < 600 && !ma().cakes.empty(); ++n) {
        lastY = ma().cakes.back().p.y;
        ma().updateCakes(1.f / 60);
    }
    EXPECT_TRUE(ma().cakes.empty());
    EXPECT_GT(lastY, world->maxY + 20);
    EXPECT_LE(lastY, world->maxY + 40);
}

TEST_F(MidAutumnTest, TheLanternHangsOnItsStringSwingsAndTurnsWithAFastPointer) {
    scene();
    const float2 P{600, 300};
    ma().update(1.f / 60, P, true);
    ASSERT_TRUE(ma().lantern);
    for (int i = 0; i < 600; ++i) ma().update(1.f / 60, P, true);
    EXPECT_NEAR(ma().lantern->ball.x, 600, 1e-3);
    EXPECT_NEAR(ma().lantern->ball.y, 334, 0.05f);
    // A sideways sweep swings it, never farther than 32 from the anchor.
    float maxDx = 0;
    for (int i = 0; i < 120; ++i) {
        const float2 Q{600.f + 4 * i, 300};
        ma().update(1.f / 60, Q, true);
        const float dx = ma().lantern->ball.x - Q.x, dy = ma().lantern->ball.y - (Q.y + 2);
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 32 + 1e-3);
        maxDx = std::max(maxDx, std::fabs(dx));
    }
    EXPECT_GT(maxDx, 5);
    struct Case {
        float vx, face;
    };
    const Case cases[] = {{50, 1}, {30, 1}, {-41, -1}, {-10, -1}, {41, 1}};
    for (const Case& c : cases) {
        world->cursorV = {c.vx, 0};
        ma().update(1.f / 60, P, true);
        EXPECT_EQ(ma().lanternFace, c.face) << c.vx;
    }
    ma().update(1.f / 60, P, false);
    EXPECT_FALSE(ma().lantern);
    EXPECT_EQ(ma().lanternFace, 1);  // kept across holds
    ma().update(1.f / 60, P, true);  // a new lantern, 36 below and straight pulled to its string
    EXPECT_NEAR(ma().lantern->ball.x, 600, 1e-3);
    EXPECT_NEAR(ma().lantern->ball.y, 334, 1e-3);
}

TEST_F(MidAutumnTest, MoonlightHalvesAsideAndTheLanternGlowsWarm) {
    scene();
    for (int i = 0; i < 60 * 15; ++i) ma().update(1.f / 60, {5, 5}, false);
    const auto m = *ma().moon();
    EXPECT_NEAR(ma().light(m.p).z, 0.26f, 1e-5);
    EXPECT_NEAR(ma().light({m.p.x - 1200, 700}).z, 0.13f, 1e-5);
    EXPECT_NEAR(ma().light({m.p.x - 3000, 700}).z, 0.13f, 1e-5);
    ma().lantern = MidAutumn::Lantern{{m.p.x - 3000, 500}, {0, 0}};
    const float4 l = ma().light({m.p.x - 3000 + 120, 500});
    EXPECT_NEAR(l.x, 0.18f * 0.5f + 0.175f, 1e-5);
    EXPECT_NEAR(l.y, 0.2f * 0.5f + 0.6f * 0.175f, 1e-5);
}

TEST_F(MidAutumnTest, TheSceneDrawsVeilMoonCloudsMortarCakesAndLantern) {
    scene();
    steps(60 * 3);
    ma().clouds.push_back({{900, 300}, 40, 5, 3, 0.3f});
    ma().mortar = MidAutumn::Mortar{500, world->dockSurf, 0, 0.5f, false};
    ma().dropCake({640, 500});
    ma().lantern = MidAutumn::Lantern{{700, 436}, {0, 0}};
    ma().takeSky();
    std::vector<SpriteGPU> sky, front, glass;
    ma().emit(sky, front, glass, 1);
    EXPECT_EQ(kindCount(sky, SK::skyRect), 1u);
    EXPECT_EQ(kindCount(sky, SK::moon), 1u);
    EXPECT_EQ(kindCount(sky, SK::smoke), 2u);
    ASSERT_EQ(kindCount(front, SK::mortar), 1u);
    EXPECT_EQ(front[0].b.z, 0.5f);
    EXPECT_EQ(front[0].b.w, 1);  // no rabbit has the pestle: it rests in the mortar
    EXPECT_EQ(front[0].a.y, dock().topAt(500));
    EXPECT_EQ(kindCount(front, SK::mooncake), 1u);
    EXPECT_EQ(kindCount(glass, SK::rabbitLantern), 1u);
    EXPECT_EQ(kindCount(glass, SK::wire), 1u);
    EXPECT_EQ(kindCount(glass, SK::glow), 1u);
    // A pounding rabbit with the pestle takes it out of the mortar.
    auto r = place(world->dockSurf, 480, Species::rabbit);
    r->act = Snowman::Act::pound;
    r->prop = 2;
    front.clear();
    ma().emit(sky, front, glass, 1);
    EXPECT_EQ(front[0].b.w, 0);
    // Away from the scene nothing is drawn.
    ma().active = false;
    sky.clear(), front.clear(), glass.clear();
    ma().emit(sky, front, glass, 1);
    EXPECT_TRUE(sky.empty() && front.empty() && glass.empty());
}

} // namespace
