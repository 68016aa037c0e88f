// The rain on a staged desktop, seeded: the shower's curve and the frogs it wakes,
// the beads' caps and runs, the fireflies' cap and the tongue's catch rules, the
// umbrella's lean and canopy, the dolls, what the scene draws, and splashes thrown
// from inside the world's flake loop.
#include "../residents/CastFixture.h"

#include "scenes/Rain.h"

#include <cmath>
#include <limits>

namespace {

using Act = Snowman::Act;

class RainTest : public CastTest {
protected:
    // A rain world with a Dock, faded in; nobody born unless the test places one.
    void scene() {
        make("rain");
        stageDock(1000);
        steps(90);
        cast().births.clear();
        cast().men.clear();
        cast().inviteCooldown = 1e9;
    }
    Rain& rain() { return world->rain(); }
    static size_t kindCount(const std::vector<SpriteGPU>& list, SK kind) {
        size_t n = 0;
        for (const SpriteGPU& s : list) n += s.b.x == rawValue(kind);
        return n;
    }
    // A firefly at rest at p, well inside its life.
    static Rain::Firefly fly(float2 p) {
        Rain::Firefly f;
        f.p = p;
        f.life = 30;
        f.age = 5;
        return f;
    }
};

TEST_F(RainTest, AShowerSwellsAndEasesAlongItsCurveThenWaitsForTheNext) {
    scene();
    Rain& r = rain();
    ASSERT_TRUE(r.active);
    r.showerAt = r.clock + 0.5;
    const float dt = 1.f / 60;
    // The first step past showerAt starts it.
    while (r.showerT < 0) {
        EXPECT_EQ(r.shower, 0);
        r.update(dt, {5, 5}, false);
    }
    EXPECT_GT(r.clock, r.showerAt);
    struct Case {
        float at;      // seconds into the shower
        float shower;  // sin(pi t / 24)^0.6
    };
    const Case cases[] = {{3, 0.562f}, {6, 0.812f}, {12, 1.0f}, {18, 0.812f}, {23, 0.295f}};
    for (const Case& c : cases) {
        while (r.showerT + dt / 2 < c.at) r.update(dt, {5, 5}, false);
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(r.shower, c.shower, 0.004f);
    }
    // It lasts 24 s; the next one begins 80 to 150 s after it ends.
    int n = 0;
    while (r.showerT >= 0 && n++ < 200) r.update(dt, {5, 5}, false);
    EXPECT_EQ(r.shower, 0);
    EXPECT_NEAR(r.clock - (r.showerAt - 80), 0, 70.1);
    EXPECT_GE(r.showerAt - r.clock, 80 - 1e-3);
    EXPECT_LE(r.showerAt - r.clock, 150);
}

TEST_F(RainTest, AShowerWakesOnlyTheFrogsThatAreNotCalling) {
    scene();
    quiet();
    auto quietFrog = place(world->dockSurf, 300, Species::frog);
    auto calling = place(world->dockSurf, 500, Species::frog);
    calling->croakN = 2;
    quietFrog->nextCroak = calling->nextCroak = 1e6;
    rain().showerAt = rain().clock;  // due at the next step
    step();
    ASSERT_GE(rain().showerT, 0);
    const double c = cast().clock;
    EXPECT_GE(quietFrog->nextCroak, c + 0.6 - 0.02);
    EXPECT_LE(quietFrog->nextCroak, c + 2.8);
    EXPECT_EQ(calling->nextCroak, 1e6);
}

TEST_F(RainTest, BeadsStopSpawningAt360AndTheResidueKeepsTheGlassAt420) {
    scene();
    Rain& r = rain();
    r.drops.clear();
    // Owed far more beads than room: spawning stops at 360 and the owed rest is dropped.
    r.spawnAcc = 5000;
    r.updateDrops(1e-4f);
    EXPECT_EQ(r.drops.size(), 360u);
    EXPECT_EQ(r.spawnAcc, 0);
    for (const Rain::Drop& d : r.drops) {
        EXPECT_GE(d.r, 1.2f);
        EXPECT_LT(d.r, 7.0f);
        EXPECT_GE(d.p.x, world->minX);
        EXPECT_LE(d.p.y, world->maxY - 20);
    }

    // Every bead running and about to leave residue: the glass never holds more than 420.
    for (Rain::Drop& d : r.drops) {
        d.r = 5;
        d.moving = true;
        d.trail = 0;
    }
    for (int i = 0; i < 30; ++i) {
        r.updateDrops(1.f / 60);
        ASSERT_LE(r.drops.size(), 420u) << "step " << i;
    }
    EXPECT_EQ(r.drops.size(), 420u);
}

TEST_F(RainTest, OnlyBigBeadsRunAndAShrunkRunnerStopsForGood) {
    scene();
    Rain& r = rain();
    r.shower = 0;
    world->settings.amount.set(0);
    // Resting beads: at 3.6 or less one never starts; at 6.5 one starts within seconds.
    struct Case {
        float r;
        bool mayRun;
    };
    for (const Case c : {Case{3.6f, false}, Case{2.0f, false}, Case{6.5f, true}}) {
        SCOPED_TRACE(c.r);
        r.drops.assign(1, Rain::Drop{});
        Rain::Drop& d = r.drops[0];
        d.p = {400, 100};
        d.r = c.r;
        d.life = 1000;
        r.spawnAcc = -1e9f;  // nothing new
        bool ran = false;
        for (int i = 0; i < 600 && !r.drops.empty(); ++i) {
            r.updateDrops(1.f / 60);
            ran = ran || r.drops[0].moving;
        }
        EXPECT_EQ(ran, c.mayRun);
    }
    // A runner below radius 3 stops at once and never runs again.
    r.drops.assign(1, Rain::Drop{});
    Rain::Drop& d = r.drops[0];
    d.p = {400, 100};
    d.r = 3.02f;
    d.moving = true;
    d.life = 1000;
    d.trail = 0;  // leaves residue now and shrinks below 3
    r.updateDrops(1.f / 60);
    ASSERT_FALSE(r.drops.empty());
    EXPECT_FALSE(r.drops[0].moving);
    const float y = r.drops[0].p.y;
    for (int i = 0; i < 300; ++i) r.updateDrops(1.f / 60);
    EXPECT_FALSE(r.drops[0].moving);
    EXPECT_EQ(r.drops[0].p.y, y);
}

TEST_F(RainTest, ARunningBeadSwallowsTheRestingBeadsItTouchesAndTheVolumesAdd) {
    scene();
    Rain& r = rain();
    r.spawnAcc = -1e9f;
    Rain::Drop runner;
    runner.p = {400, 100};
    runner.r = 5;
    runner.moving = true;
    runner.life = 1000;
    runner.trail = 1000;  // no residue this step
    Rain::Drop touched, apart;
    touched.p = {400, 103};
    touched.r = 2;
    touched.life = apart.life = 1000;
    apart.p = {400, 140};
    apart.r = 2;
    r.drops = {runner, touched, apart};
    r.updateDrops(1.f / 60);
    ASSERT_EQ(r.drops.size(), 2u);
    EXPECT_NEAR(r.drops[0].r, std::cbrt(125.f + 8.f), 1e-3);
    EXPECT_EQ(r.drops[1].p.y, 140);
}

TEST_F(RainTest, AClickReleasesSixFirefliesUpToTwentyFour) {
    scene();
    struct Case {
        size_t alive, after;
    };
    for (const Case c : {Case{0, 6}, Case{20, 24}, Case{23, 24}, Case{24, 24}}) {
        SCOPED_TRACE(c.alive);
        rain().flies.assign(c.alive, fly({600, 400}));
        rain().fireflies({300, 300});
        EXPECT_EQ(rain().flies.size(), c.after);
        for (size_t i = c.alive; i < c.after; ++i) {
            const Rain::Firefly& f = rain().flies[i];
            const float d = std::hypot(f.p.x - 300, f.p.y - 300);
            EXPECT_GE(d, 2 - 1e-3);
            EXPECT_LE(d, 8 + 1e-3);
            EXPECT_GE(f.life, 28);
            EXPECT_LE(f.life, 45);
        }
    }
    // Stepped, they stay at 24 at most and leave only by age or by the sides.
    for (int i = 0; i < 600; ++i) {
        rain().update(1.f / 60, {5, 5}, false);
        ASSERT_LE(rain().flies.size(), 24u);
    }
}

TEST_F(RainTest, TheTongueTakesTheFirstFireflyInReachAndNearestFlyTheNearest) {
    scene();
    Rain& r = rain();
    EXPECT_FALSE(r.nearestFly({0, 0}));
    EXPECT_FALSE(r.eatFirefly({0, 0}, 14));
    r.flies = {fly({110, 100}), fly({103, 100}), fly({100, 100}), fly({400, 100})};
    EXPECT_EQ(*r.nearestFly({101, 100}), (float2{100, 100}));
    // Two equally near (110 and 103): the earlier in the list wins.
    EXPECT_EQ(*r.nearestFly({106.5f, 100}), (float2{110, 100}));
    // In reach: the earliest in the list, not the nearest.
    ASSERT_TRUE(r.eatFirefly({100, 100}, 14));
    ASSERT_EQ(r.flies.size(), 3u);
    EXPECT_EQ(r.flies[0].p, (float2{103, 100}));
    EXPECT_FALSE(r.eatFirefly({250, 100}, 14));
    EXPECT_EQ(r.flies.size(), 3u);
}

TEST_F(RainTest, TheUmbrellaLeansAgainstTheDragNeverBeyondItsLimitAndClosesAtOnce) {
    scene();
    Rain& r = rain();
    const float dt = 1.f / 60;
    r.update(dt, {500, 400}, true);
    ASSERT_TRUE(r.canopy);
    EXPECT_EQ(r.tilt, 0);  // no previous pointer
    EXPECT_EQ(r.canopy->x, 500);
    EXPECT_EQ(r.canopy->y, 400 - 44);
    EXPECT_EQ(r.canopy->r, 40);
    EXPECT_EQ(r.canopy->h, 15);
    // A fast drag to the right leans it toward -0.35, never past.
    float x = 500;
    for (int i = 0; i < 120; ++i) {
        x += 40;
        r.update(dt, {x, 400}, true);
        ASSERT_GE(r.tilt, -Rain::kTiltLimit);
        ASSERT_LE(r.tilt, 0);
    }
    EXPECT_NEAR(r.tilt, -Rain::kTiltLimit, 1e-3);
    // And back to the left the other way.
    for (int i = 0; i < 120; ++i) {
        x -= 40;
        r.update(dt, {x, 400}, true);
        ASSERT_LE(r.tilt, Rain::kTiltLimit);
    }
    EXPECT_NEAR(r.tilt, Rain::kTiltLimit, 1e-3);

    std::vector<SpriteGPU> sky, front, glass;
    r.emit(sky, front, glass, 1);
    ASSERT_EQ(kindCount(glass, SK::umbrella), 1u);
    EXPECT_EQ(glass.back().a.x, x);
    EXPECT_EQ(glass.back().a.y, 400);
    EXPECT_EQ(glass.back().b.y, r.tilt);

    r.update(dt, {x, 400}, false);
    EXPECT_FALSE(r.canopy);
    EXPECT_FALSE(r.lastPointer);
    EXPECT_EQ(r.tilt, 0);
    sky.clear(), front.clear(), glass.clear();
    r.emit(sky, front, glass, 1);
    EXPECT_EQ(kindCount(glass, SK::umbrella), 0u);
}

TEST_F(RainTest, TheHeldUmbrellaDripsFromItsRimEnds) {
    scene();
    world->flakes.clear();
    Rain& r = rain();
    for (int i = 0; i < 60; ++i) r.update(1.f / 60, {500, 400}, true);
    size_t drips = 0;
    for (const Flake& f : world->flakes) {
        if (f.kind != 8) continue;
        ++drips;
        EXPECT_GE(std::fabs(f.p.x - 500), 36 - 1e-3);
        EXPECT_LE(std::fabs(f.p.x - 500), 40 + 1e-3);
        EXPECT_EQ(f.p.y, 400 - 44 + 2);
        EXPECT_GT(f.v.y, 0);
        EXPECT_GT(f.v.x * (f.p.x - 500), 0);  // thrown outward
    }
    EXPECT_GE(drips, 6u);
    EXPECT_LE(drips, 7u);
}

TEST_F(RainTest, DollsHangTwoPerScreenAndAreRebuiltOnlyWhenTheScreensChange) {
    make("rain");
    world->desk.stage({{0, 0, 1280, 800}, {1280, -200, 1920, 1080}}, {30}, {}, std::nullopt);
    rain().active = true;
    rain().layout();
    ASSERT_EQ(rain().terus.size(), 4u);
    const float tops[] = {30, 30, -175, -175};
    const float xs[] = {128, 1100.8f, 1280 + 192, 1280 + 1651.2f};
    for (size_t i = 0; i < 4; ++i) {
        const Rain::Teru& t = rain().terus[i];
        EXPECT_EQ(t.top, tops[i]);
        EXPECT_NEAR(t.x, xs[i], 20.01f);
        EXPECT_GE(t.len, 22);
        EXPECT_LE(t.len, 48);
        EXPECT_EQ(t.av, 0);
    }
    // Unchanged screens keep them swinging; a change rebuilds them at rest.
    rain().terus[0].av = 0.7f;
    rain().layout();
    EXPECT_EQ(rain().terus[0].av, 0.7f);
    world->desk.stage({{0, 0, 1280, 800}}, {30}, {}, std::nullopt);
    rain().layout();
    ASSERT_EQ(rain().terus.size(), 2u);
    EXPECT_EQ(rain().terus[0].av, 0);
}

// A shower darkens the sky over half a minute: the veil over every screen moves in
// whole levels of the picture only, so most frames leave it (and the whole screens
// under it) as they were.
TEST_F(RainTest, AShowersGloomChangesTheSkyInWholeLevelsOnly) {
    scene();
    Rain& r = rain();
    r.showerAt = r.clock;  // due at the next step
    float last = -1;
    int changes = 0;
    const int frames = 30 * 6;
    for (int i = 0; i < frames; ++i) {
        r.update(1.f / 30, {5, 5}, false);
        std::vector<SpriteGPU> sky, front, glass;
        r.emit(sky, front, glass, 1);
        ASSERT_EQ(kindCount(sky, SK::skyRect), world->desk.screens.size());
        const float veil = sky[0].a.w;
        EXPECT_NEAR(veil * 255, std::round(veil * 255), 1e-3) << "not a whole level at step " << i;
        changes += last >= 0 && veil != last;
        last = veil;
    }
    EXPECT_GT(last, 0.42f + 20.f / 255) << "the shower did not darken the sky";
    EXPECT_LT(changes, frames / 3) << "the veil changed on " << changes << " of " << frames << " frames";
}

TEST_F(RainTest, ItDrawsSkyDollsFirefliesBeadsAndNothingWhileInactive) {
    scene();
    Rain& r = rain();
    r.flies = {fly({300, 300})};
    r.drops.assign(3, Rain::Drop{});
    for (Rain::Drop& d : r.drops) d.life = 10, d.age = 1, d.r = 2;
    r.shower = 1;
    std::vector<SpriteGPU> sky, front, glass;
    r.emit(sky, front, glass, 1);
    ASSERT_EQ(kindCount(sky, SK::skyRect), world->desk.screens.size());
    EXPECT_NEAR(sky[0].a.w, 0.6f, 1e-5);
    EXPECT_EQ(kindCount(sky, SK::teru), r.terus.size());
    EXPECT_EQ(front.size(), 3u);
    EXPECT_EQ(kindCount(glass, SK::drop), 3u);

    // The scene left: the first inactive step clears everything and nothing is drawn.
    world->enter(SceneID::snow);
    r.flies = {fly({300, 300})};
    const double before = r.clock;
    r.active = false;
    r.update(0.5f, {5, 5}, true);
    EXPECT_TRUE(r.flies.empty() && r.drops.empty() && r.terus.empty());
    EXPECT_FALSE(r.canopy);
    EXPECT_EQ(r.clock, before + 0.5f);
    sky.clear(), front.clear(), glass.clear();
    r.emit(sky, front, glass, 1);
    EXPECT_TRUE(sky.empty() && front.empty() && glass.empty());
}

// Splashes append to the world's flakes from inside its flake loop. With the list
// full to its capacity and no layer short of flakes, the first splash moves the whole
// list in mid-loop: the loop must keep walking it by index (AddressSanitizer catches
// a reference kept across the move).
TEST_F(RainTest, SplashesThrownDuringTheFlakeLoopJoinTheListWithoutBreakingIt) {
    scene();
    world->settings.amount.set(0);
    steps(5);
    Rain& r = rain();
    // The umbrella open at (640, 500): its dome is at y 441 at the shaft.
    r.update(1.f / 60, {640, 500}, true);
    world->scripted = ScriptedPointer{{640, 500}, true, false};
    const float dockTop = world->dockSurf->y;
    std::vector<Flake> list;
    for (int i = 0; i < 400; ++i) {
        Flake f;
        f.kind = 7;
        f.layer = 1;
        f.size = 14;
        f.alpha = 0.6f;
        f.fall = 900;
        f.v = {0, 900};
        // Half just above the Dock, half just above the dome.
        f.p = i % 2 ? float2{300 + i * 1.5f, dockTop - 4} : float2{float(620 + i % 40), 439};
        list.push_back(f);
    }
    // Every layer at or above its target, so no flake is added before the loop.
    const World::Targets t = world->targets();
    const int want[3] = {t.far + 5, std::max(0, t.mid + 5 - 400), t.near + 5};
    for (uint8_t layer = 0; layer < 3; ++layer)
        for (int i = 0; i < want[layer]; ++i) {
            Flake f;
            f.kind = 7;
            f.layer = layer;
            f.size = 10;
            f.alpha = 0.5f;
            f.fall = 10;
            f.p = {float(i % 1200) + 20, 30};
            list.push_back(f);
        }
    world->flakes = list;
    world->flakes.shrink_to_fit();
    ASSERT_EQ(world->flakes.capacity(), world->flakes.size());
    step();
    size_t droplets = 0;
    for (const Flake& f : world->flakes) {
        ASSERT_TRUE(std::isfinite(f.p.x) && std::isfinite(f.p.y));
        if (f.kind == 8 && f.size < 3.7f && f.p.y < dockTop + 1) droplets += 1;
    }
    // About 1.5 droplets per landing on the Dock, 0.3 per hit on the dome.
    EXPECT_GT(droplets, 200u);
    EXPECT_LE(world->flakes.size(), kMaxFlakes);
}

TEST_F(RainTest, SplashesAreSkippedAtTheFlakeLimitButTakeTheirDraws) {
    scene();
    world->flakes.assign(kMaxFlakes, Flake{});
    rng.s = 11;
    rain().splash({100, 100}, 2);
    EXPECT_EQ(world->flakes.size(), kMaxFlakes);
    const uint64_t afterSkipped = rng.next();
    // Place, speed and size: four draws a droplet, made whether or not it is kept.
    rng.s = 11;
    for (int i = 0; i < 8; ++i) rng.next();
    EXPECT_EQ(rng.next(), afterSkipped);

    rng.s = 11;
    world->flakes.clear();
    rain().splash({100, 100}, 2);
    ASSERT_EQ(world->flakes.size(), 2u);
    for (const Flake& f : world->flakes) {
        EXPECT_EQ(f.kind, 8);
        EXPECT_LT(f.v.y, -79);
        EXPECT_NEAR(f.p.x, 100, 1.5f);
        EXPECT_EQ(f.p.y, 99.5f);
    }
    rain().splash({100, 100}, 0);
    EXPECT_EQ(world->flakes.size(), 2u);
}

} // namespace
