// Autumn on a staged desktop, seeded: acorns falling, bouncing and rolling off their
// ledge, the squirrels claiming them and eating or burying them, a rake stroke that
// gathers a heap one squirrel dives into, the Halloween objects on their dates only,
// and the scene's gust lifting leaves off the pile.
#include "../residents/CastFixture.h"

#include "scenes/Autumn.h"
#include "scenes/Gust.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using Act = Snowman::Act;
using Acorn = Autumn::Acorn;

// Builds a seeded autumn world, holds back whatever would act by itself, and lets each test set up
// acorns, squirrels, pile heights or the pointer by hand. Tests then drive either one part, such
// as the acorn physics or the squirrels' director, or the whole world in steps of 1/60 s. Acorns
// and squirrels are linked by id: a claim puts the acorn's id on the squirrel, and eating removes
// the acorn while burying keeps it in the list. The scene has to be built before anything is
// placed, since building it clears the residents and flakes.
class AutumnTest : public CastTest {
protected:
    // An autumn world with a 1000-point Dock, faded in; nobody born unless the test places one.
    void scene(uint64_t seed = 7) {
        make("autumn", seed);
        stageDock(1000);
        steps(90);
        // The steps above may already have produced residents and leaves, so the clearing follows
        // them. The two times of 1e9 put foraging and the gust beyond the end of a test; a test
        // that wants a gust sets its time back.
        cast().births.clear();
        cast().men.clear();
        cast().nextForage = 1e9;
        au().gust().next = 1e9;
        world->flakes.clear();
    }
    Autumn& au() { return world->autumn(); }
    std::shared_ptr<Snowman> squirrel(float x) {
        auto m = place(world->dockSurf, x, Species::squirrel);
        m->bodyR = 5.8f;
        m->headR = 3.6f;
        // With its own flicks put off, a change in the tail's speed can only come from what the
        // test provokes.
        m->nextFlick = 1e9;
        return m;
    }
    // An acorn lying still on the Dock at x.
    Acorn& lying(float x) {
        Acorn a;
        // Taking the id from the scene's counter keeps it distinct from those of acorns dropped
        // later.
        a.id = au().nextId++;
        a.surf = world->dockSurf;
        a.p = {x, dock().topAt(x) - Autumn::kAcornRadius};
        au().acorns.push_back(a);
        // The reference points into the vector, so it is good only until the next acorn is added
        // or removed.
        return au().acorns.back();
    }
    void fillPile(float height) {
        // Columns that are not visible stay bare, so the pile's total counts only leaves on the
        // visible part.
        for (size_t i = 0; i < dock().h.size(); ++i) dock().h[i] = dock().vis[i] ? height : 0.f;
    }
    size_t kindCount(const std::vector<SpriteGPU>& list, SK kind) const {
        size_t n = 0;
        for (const SpriteGPU& s : list) n += s.b.x == rawValue(kind);
        return n;
    }
};

TEST_F(AutumnTest, AcornBouncesOffAFastLandingThenSettlesRollsAndFallsOffTheEnd) {
    scene();
    const float dt = 1.f / 60;
    const float x = dock().x0 + 500;
    Acorn a;
    a.id = 1;
    a.p = {x, dock().topAt(x) - 220};
    a.v = {30, 0};
    a.vr = 5;
    au().acorns = {a};
    // This reference serves the whole test because the list keeps its single acorn until the last
    // update removes it; it is not read after that.
    Acorn& c = au().acorns.front();

    // The first landing comes faster than 160 points/s: 38 % of it back up, 60 % sideways.
    float2 before = c.v;
    // Runs until the first upward speed, leaving in before the velocity from just ahead of the
    // landing step. A landing that settled at once would end the loop too, which the assertion
    // after it rules out.
    while (c.v.y >= 0 && !c.surf) {
        before = c.v;
        au().updateAcorns(dt);
    }
    ASSERT_FALSE(c.surf);
    // Gravity of 900 acts in the landing step before the bounce, adding 15 to the speed. A fall of
    // 220 points arrives at roughly 630 points a second, so about 240 goes back up.
    const float vyHit = before.y + 900 * dt;
    EXPECT_GT(vyHit, 160);
    EXPECT_NEAR(c.v.y, -0.38f * vyHit, 1e-3f);
    EXPECT_NEAR(c.v.x, 0.6f * before.x, 1e-4f);
    // Spin loses the same share as sideways speed: 5 times 0.6 is 3.
    EXPECT_NEAR(c.vr, 3, 1e-5f);
    EXPECT_NEAR(c.p.y, dock().topAt(c.p.x) - 3.2f, 0.6f);

    // Bounces die down until a slow landing settles it on the Dock.
    for (int i = 0; i < 600 && !c.surf; ++i) au().updateAcorns(dt);
    ASSERT_EQ(c.surf, world->dockSurf);
    EXPECT_EQ(c.v.y, 0);

    // Rolling slows by 1 - 3 dt per step and keeps the acorn on the pile's top.
    c.v.x = 200;
    const float x0 = c.p.x;
    au().updateAcorns(dt);
    // The move uses the speed from before the slowing: 200 / 60 is 3.33 points, and only then does
    // the speed drop to 190.
    EXPECT_NEAR(c.p.x, x0 + 200 * dt, 1e-3f);
    EXPECT_NEAR(c.v.x, 200 * (1 - 3 * dt), 1e-3f);
    EXPECT_NEAR(c.p.y, dock().topAt(c.p.x) - 3.2f, 1e-3f);

    // Near the right end it rolls off and falls onto the screen's bottom below.
    const float end = dock().x0 + static_cast<float>(dock().n - 1);
    // At 120 points a second the first step covers 2 of the 3 points and the second, at 114,
    // another 1.9, so the acorn is past the end well within the ten steps allowed.
    c.p.x = end - 3;
    c.v.x = 120;
    for (int i = 0; i < 10 && c.surf; ++i) au().updateAcorns(dt);
    EXPECT_FALSE(c.surf);
    EXPECT_GT(c.p.x, end);
    for (int i = 0; i < 240 && c.surf != world->grounds.front(); ++i) au().updateAcorns(dt);
    EXPECT_EQ(c.surf, world->grounds.front());

    // One that falls past every ledge is gone 40 points below the screens.
    c.surf.reset();
    // Starting 39 points below, one step at 200 points a second moves it at least 3.3 further,
    // past the limit of 40.
    c.p = {c.p.x, world->maxY + 39};
    c.v = {0, 200};
    au().updateAcorns(dt);
    EXPECT_TRUE(au().acorns.empty());
}

TEST_F(AutumnTest, AClickDropsThreeAcornsUntilNineAreUneaten) {
    scene();
    struct Case {
        int uneaten, eaten;
        size_t after;
    };
    // Only uneaten acorns count toward the limit: 8 still allow a drop and give 11, 9 block it,
    // and 8 with 4 eaten ones go from 12 to 15.
    const Case cases[] = {{0, 0, 3}, {8, 0, 11}, {9, 0, 9}, {8, 4, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.uneaten);
        au().acorns.clear();
        for (int i = 0; i < k.uneaten + k.eaten; ++i) lying(dock().x0 + 50 + 10 * float(i)).eaten = i >= k.uneaten;
        const int next = au().nextId;
        au().dropAcorns({600, 300});
        ASSERT_EQ(au().acorns.size(), k.after);
        // When the click drops nothing there is no new acorn to look at, and the index would lie
        // past the end.
        if (k.after == au().acorns.size() && k.after > size_t(k.uneaten + k.eaten)) {
            const Acorn& first = au().acorns[size_t(k.uneaten + k.eaten)];
            EXPECT_EQ(first.id, next);
            EXPECT_NEAR(first.p.x, 596, 1e-4f);
            EXPECT_LT(first.v.y, -30) << "tossed up";
        }
    }
}

TEST_F(AutumnTest, TheNearestSquirrelOnTheLedgeClaimsAnAcornAndTheOthersFlickTheirTails) {
    scene();
    const float x = dock().x0 + 400;
    auto a = squirrel(x - 60);
    auto b = squirrel(x + 60);  // as near, but later in the list
    auto far = squirrel(x + 300);
    auto busy = squirrel(x - 5);
    // At 5 points this squirrel is the closest, but one being carried must be passed over.
    busy->act = Act::carried;
    lying(x);
    // Read before the director runs, because the flick is added to the present speed as 10 toward
    // the side the squirrel faces.
    const float flickB = b->flickV, flickFar = far->flickV;
    cast().directSquirrels(1.f / 60);
    EXPECT_EQ(a->act, Act::nibble);
    EXPECT_EQ(a->acornId, au().acorns.front().id);
    EXPECT_FALSE(b->acornId);
    EXPECT_FALSE(busy->acornId);
    EXPECT_EQ(b->flickV, flickB + 10 * b->side);
    EXPECT_EQ(far->flickV, flickFar + 10 * far->side);

    // A squirrel already eating is not free: the next acorn goes to another.
    lying(x - 50);
    cast().directSquirrels(1.f / 60);
    // The new acorn is 10 points from a and 110 from b, so distance alone would have given it to
    // a.
    EXPECT_EQ(a->acornId, au().acorns.front().id);
    EXPECT_EQ(b->acornId, au().acorns.back().id);
}

TEST_F(AutumnTest, AClaimedAcornIsEatenOrBuriedUnderTheLeaves) {
    int eaten = 0, buried = 0;
    // Eating or burying varies with the seed, so eight worlds are run and each outcome has to
    // occur at least once. Changing the order of random draws can shift the split.
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        scene(seed);
        fillPile(3);
        auto m = squirrel(dock().x0 + 450);
        lying(dock().x0 + 520);
        const int id = au().acorns.front().id;
        // Looks the acorn up by id on each call, since a pointer kept across steps could dangle
        // once the list changes; null means it has been eaten.
        auto find = [&]() -> Acorn* {
            for (Acorn& a : au().acorns)
                if (a.id == id) return &a;
            return nullptr;
        };
        ASSERT_TRUE(stepUntil([&] { return !find() || find()->buried; }, 60 * 14));
        if (!find()) {
            ++eaten;
        } else {
            ++buried;
            const Acorn& a = *find();
            // Burying must undo the claim on both sides: the acorn is no longer held and the
            // squirrel no longer names it.
            EXPECT_FALSE(a.held);
            EXPECT_EQ(a.surf, world->dockSurf);
            EXPECT_FALSE(m->acornId);
            world->buildFrame();
            EXPECT_EQ(kindCount(world->frame.gFront, SK::acorn), 0u) << "a buried acorn is not drawn";
        }
    }
    EXPECT_GT(eaten, 0);
    EXPECT_GT(buried, 0);
}

TEST_F(AutumnTest, ARakeStrokeGathersAHeapAndExactlyOneSquirrelDivesIntoIt) {
    scene();
    fillPile(5);
    std::vector<std::shared_ptr<Snowman>> sqs = {squirrel(dock().x0 + 150), squirrel(dock().x0 + 650),
                                                 squirrel(dock().x0 + 800)};
    const float y = dock().y - 3;
    world->scripted = ScriptedPointer{{dock().x0 + 200, y}, true, false};
    steps(20);
    ASSERT_TRUE(world->playMode);
    ASSERT_TRUE(au().rake);
    auto swept = [&] {  // pile along the stroke's first 300 points
        float sum = 0;
        // Pile columns are one point apart from x0, so index 200 is where the stroke starts.
        for (int i = 200; i < 500; ++i) sum += dock().h[size_t(i)];
        return sum;
    };
    const float before = swept();
    for (int i = 0; i < 100; ++i) {  // 340 points in 1.67 s, along the pile
        world->scripted->cursor.x += 3.4f;
        step();
        EXPECT_FALSE(au().raked()) << "no dive while the rake is held";
    }
    ASSERT_TRUE(au().heap);
    // The cursor ends at x0 + 540, and the heap is pushed along with it.
    EXPECT_GT(au().heap->x, dock().x0 + 500);
    EXPECT_LT(swept(), before - 25) << "scraped along the stroke";

    world->scripted->option = false;
    world->scripted->cursor = {100, 100};
    step();
    ASSERT_FALSE(au().rake);
    const auto heap = au().raked();
    ASSERT_TRUE(heap) << "let go, the heap is there to dive into";
    EXPECT_GT(dock().h[size_t(std::lround(heap->x - dock().x0))], 4);
    std::set<const Snowman*> divers;
    size_t flakesAtSplash = 0;
    for (int i = 0; i < 60 * 12; ++i) {
        step();
        // A set keeps one entry per squirrel, however many frames its dive lasts.
        for (const auto& m : sqs)
            if (m->act == Act::dive) divers.insert(m.get());
        // Takes the leaf count once, on the first frame seen with the diver's timer running; zero
        // means not taken yet. The check for an empty set must come before its first element is
        // read.
        if (flakesAtSplash == 0 && !divers.empty() && (*divers.begin())->timer > 0) flakesAtSplash = world->flakes.size();
    }
    ASSERT_EQ(divers.size(), 1u);
    // With the heap near x0 + 540, this squirrel is about 110 points away and the others about 390
    // and 260.
    EXPECT_EQ(*divers.begin(), sqs[1].get()) << "the nearest free squirrel dives";
    EXPECT_FALSE(au().heap) << "the heap is taken";
    EXPECT_GE(flakesAtSplash, 14u) << "the heap bursts into leaves";
}

TEST_F(AutumnTest, HalloweenObjectsOnlyFromTheTwentyFifthToTheThirtyFirstOfOctober) {
    struct Case {
        unsigned month, day;
        bool env, halloween;
    };
    // The last case is out of season and shows that the environment variable alone brings the
    // objects out.
    const Case cases[] = {{10, 24, false, false}, {10, 25, false, true}, {10, 31, false, true},
                          {11, 1, false, false},  {12, 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
        if (c.env) setenv("ORVANE_HALLOWEEN", "", 1);
        scene();
        const std::chrono::year_month_day d{std::chrono::year{2024}, std::chrono::month{c.month}, std::chrono::day{c.day}};
        // Each scene call makes a new world, so the date has to be replaced after it and before
        // the steps that act on it.
        world->today = [d] { return d; };
        steps(60 * 5);
        // Removed in every round, so the setting cannot leak into later cases or tests.
        unsetenv("ORVANE_HALLOWEEN");
        world->buildFrame();
        const FrameRecords& fr = world->frame;
        EXPECT_EQ(au().pumpkins.size(), c.halloween ? 3u : 0u);
        EXPECT_EQ(kindCount(fr.gFront, SK::pumpkin), c.halloween ? 3u : 0u);
        EXPECT_EQ(kindCount(fr.gSky, SK::moon), c.halloween ? 1u : 0u);
        EXPECT_EQ(kindCount(fr.gSky, SK::bat) > 0, c.halloween) << "the first flock comes 3 s after the pumpkins";
        EXPECT_EQ(au().moon().has_value(), c.halloween);
        if (!c.halloween) continue;
        // Pumpkins at 12 %, 16.5 % and 87 % of the Dock; light at a still one's centre.
        const float span = static_cast<float>(dock().n - 1);
        EXPECT_NEAR(fr.gFront[0].a.x, dock().x0 + 0.12f * span, 1e-3f);
        const Autumn::Pumpkin& p = au().pumpkins[2];
        // Index 4 for the third pumpkin depends on how many sprites are written before it; adding
        // one to a pumpkin shifts it.
        EXPECT_NEAR(fr.gFront[4].a.x, dock().x0 + 0.87f * span, 1e-3f);
        const float4 l = au().light(au().pumpkinCentre(p, dock()));
        EXPECT_GT(l.x, 0.3f);
        EXPECT_LT(l.x, 1.2f);
        EXPECT_NEAR(l.y, 0.5f * l.x, 1e-5f);
        EXPECT_NEAR(l.z, 0.15f * l.x, 1e-5f);
    }
}

TEST_F(AutumnTest, TheScenesGustBlowsLeavesInAndLiftsThemOffThePile) {
    scene();
    fillPile(4);
    const float total = dock().total();
    // Makes the gust due at once, undoing the delay set by the scene.
    au().gust().next = au().gust().clock;
    float peak = 0;
    // The scene alone, so that nothing lands on or relaxes the pile meanwhile.
    for (int i = 0; i < 60 * 4; ++i) {
        au().update(1.f / 60, {5, 5}, false);
        // The gust may blow either way, so its strength is compared without the sign.
        peak = std::max(peak, std::fabs(world->gust));
    }
    EXPECT_GT(peak, 150);
    EXPECT_LT(dock().total(), total - 1.5f) << "leaves lifted off the Dock's pile";
    size_t leaves = 0, nearOnes = 0;
    for (const Flake& f : world->flakes) {
        // The flakes were cleared with the scene, so all those counted here arrived during these
        // four seconds.
        ASSERT_EQ(f.kind, 5);
        ++leaves;
        if (f.layer == 2) {
            ++nearOnes;
            EXPECT_GE(f.size, 26);
            EXPECT_LT(f.size, 36);
        } else {
            EXPECT_GE(f.size, 13);
            EXPECT_LT(f.size, 19);
        }
    }
    EXPECT_GT(leaves, 150u);
    EXPECT_GT(nearOnes, 0u);
}

} // namespace
