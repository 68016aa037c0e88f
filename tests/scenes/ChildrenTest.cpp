// The children in yukata with the fireworks: lighting a sparkler and the friends
// who come to watch, the sparkler's own course, the cheer after a big burst, and
// what the fireworks ask of the sound effects.
#include "../residents/CastFixture.h"

#include "audio/SoundEffects.h"
#include "scenes/Fireworks.h"

#include <string>

namespace {

using Act = Snowman::Act;

// Puts children on a quiet Dock under fireworks and calls the director, the single residents or
// the fireworks by hand, so that one reaction can be watched at a time. A due lighting time makes
// the director pick a lighter and send friends, whose watching mark ties them to the sparkler
// until it burns out. A big burst reaches the children as a pending cheer time. The last test
// swaps in a recording sound object and compares the calls made by the fireworks as text.
class Children : public CastTest {
protected:
    // A quiet fireworks world: nobody born, the director called by the test.
    void quietDesk(std::vector<Win> windows = {}) {
        make("fireworks");
        quiet();
        stageDock(1400, std::move(windows));
        step();
        // Pushed out of reach so that no child lights a sparkler before the test asks for it.
        cast().nextBuild = 1e9;
        cast().inviteCooldown = 1e9;
    }
    std::shared_ptr<Snowman> kid(float x) {
        auto m = place(world->dockSurf, x, Species::yukata);
        m->scale = 0.85f;
        return m;
    }
    // The time of the next lighting is kept in nextBuild; one second behind the clock makes it due
    // at the next call of the director.
    void lightNow() { cast().nextBuild = cast().clock - 1; }
    // Counts only children who walk because they are watching, so an ordinary stroll does not pass
    // for a friend coming.
    int walkers() const {
        int n = 0;
        for (const auto& m : world->cast().men) n += m->act == Act::walk && m->watching.has_value();
        return n;
    }
};

TEST_F(Children, AChildLightsASparklerAndAtMostTwoFriendsCome) {
    quietDesk();
    // Four children leave one over after the lighter and two friends, so the limit of two is
    // really put to the test.
    kid(500), kid(560), kid(640), kid(800);
    lightNow();
    cast().directKids(1.f / 60);
    int lit = 0;
    std::shared_ptr<Snowman> lighter;
    for (const auto& m : cast().men)
        if (m->act == Act::senko) ++lit, lighter = m;
    ASSERT_EQ(lit, 1);
    EXPECT_EQ(lighter->senkoT, 0);
    EXPECT_EQ(walkers(), 2);
    EXPECT_GE(cast().nextBuild, cast().clock + 35);
    EXPECT_LT(cast().nextBuild, cast().clock + 70);
    // The friends stand either side of the lighter, the second twice as far.
    std::vector<float> offsets;
    for (const auto& m : cast().men)
        if (m->act == Act::walk) offsets.push_back(m->walkTo - lighter->x);
    ASSERT_EQ(offsets.size(), 2u);
    // A negative product means that one friend stands to the left of the lighter and the other to
    // the right.
    EXPECT_LT(offsets[0] * offsets[1], 0);

    // No second sparkler while one burns.
    lightNow();
    cast().directKids(1.f / 60);
    lit = 0;
    for (const auto& m : cast().men) lit += m->act == Act::senko;
    EXPECT_EQ(lit, 1);
}

TEST_F(Children, ALoneChildLightsWithoutFriendsAndOtherLedgesNeverCome) {
    quietDesk({{9, {200, 300, 500, 300}}});
    kid(600);
    place(world->winSurf.at(9), 400, Species::yukata);
    lightNow();
    // Either child may be the one to light, and a call may light nothing, so the time is made due
    // again for up to ten tries. Whoever lights, the other is on a different ledge and must not
    // walk.
    for (int i = 0; i < 10 && cast().men[0]->act != Act::senko && cast().men[1]->act != Act::senko; ++i) {
        cast().directKids(1.f / 60);
        lightNow();
    }
    EXPECT_EQ(walkers(), 0);
}

TEST_F(Children, TheSparklerBurnsItsCourseAndReleasesTheWatchers) {
    quietDesk();
    auto a = kid(500), b = kid(560);
    lightNow();
    cast().directKids(1.f / 60);
    // Which child lights is not fixed, so the roles are read from the acts.
    auto lighter = a->act == Act::senko ? a : b, friendKid = a->act == Act::senko ? b : a;
    ASSERT_TRUE(friendKid->watching);
    Fireworks& fw = world->fireworks();
    size_t sparks = 0;
    bool lightSeen = false;
    // Only these two children and the fireworks advance, for 16 s, so no other resident or
    // director can disturb the course.
    for (int i = 0; i < 60 * 16; ++i) {
        stepMan(*lighter);
        stepMan(*friendKid);
        fw.update(1.f / 60);
        // The check stops at 1.15 s, three frames short of the first sparks, to leave room for
        // rounding and step order.
        if (lighter->act == Act::senko && lighter->senkoT < 1.15f) {
            for (const StarGPU& s : fw.stars) EXPECT_NE(static_cast<int>(s.e.w), 50) << "no sparks before 1.2 s";
        }
        // A spark alive for several frames is counted in each, so the sum only tells whether there
        // were any.
        for (const StarGPU& s : fw.stars) sparks += static_cast<int>(s.e.w) == 50;
        world->buildFrame();
        lightSeen |= fw.kidLight.has_value();
    }
    EXPECT_GT(sparks, 0u);
    EXPECT_TRUE(lightSeen);
    EXPECT_EQ(lighter->act, Act::idle);
    // The burning time starts at 0, and a negative value means there is no sparkler.
    EXPECT_LT(lighter->senkoT, 0);
    EXPECT_FALSE(friendKid->watching);
}

TEST_F(Children, ABigBurstMakesIdleChildrenCheer) {
    quietDesk();
    auto m = kid(600);
    world->fireworks().burst(Shell::kamuro, {600, 200}, 1.3f, 0, 4);
    // A time of zero or more is a cheer still to come; it turns negative once the cheer has begun.
    ASSERT_GE(m->cheerAt, 0);
    const float headBefore = m->headDy.v;
    for (int i = 0; i < 40 && m->cheerAt >= 0; ++i) {
        // Stepping one child does not move the cast's clock, so it is advanced by hand for the
        // cheer to fall due.
        cast().clock += 1.0 / 60;
        stepMan(*m);
    }
    EXPECT_LT(m->cheerAt, 0);
    EXPECT_GT(m->cheerUntil, cast().clock);
    EXPECT_NE(m->headDy.v, headBefore);
    stepMan(*m);
    EXPECT_NEAR(m->armF.target, 1.95f, 1e-6);
    EXPECT_EQ(m->mouth, -1);
}

// What the world's sound effects are asked, in order.
struct HeardSounds final : SoundEffects {
    // The world owns this object, so the log lives in the test and is only pointed to; it must
    // outlive the world's calls.
    std::vector<std::string>* log;
    bool on = false;
    explicit HeardSounds(std::vector<std::string>* l) : log(l) {}
    void setEnabled(bool e) override { on = e; }
    bool enabled() const override { return on; }
    void setSpan(float, float, float) override {}
    void launch(float, float size) override { log->push_back("launch " + std::to_string(size)); }
    void boom(float, float, float size, bool crackle) override {
        log->push_back("boom " + std::to_string(size) + (crackle ? " crackle" : ""));
    }
    void crackle(float, int n) override { log->push_back("crackle " + std::to_string(n)); }
};

TEST_F(Children, LaunchesBurstsAndCrackleAreHeard) {
    std::vector<std::string> heard;
    rng.s = 7;
    settings.sceneMode.set("fireworks");
    settings.sound.set(true);
    settings.snowmen.set(false);
    // Built directly rather than through make, to pass in the sound factory, with the sound
    // setting already on.
    world = std::make_unique<World>(settings, nullptr, nullptr,
                                    [&] { return std::make_unique<HeardSounds>(&heard); });
    world->scripted.reset();  // a scripted pointer is a film's, and films are silent
    stageDock(1400);
    step();
    ASSERT_NE(world->sound(), nullptr);
    Fireworks& fw = world->fireworks();
    fw.launch(Shell::kamuro, {600, 200}, 1, std::nullopt);
    fw.burst(Shell::kamuro, {600, 200}, 1, 0, 4);
    fw.burst(Shell::kiku, {600, 200}, 1, 0, 4);
    fw.fan();
    // Nothing is stepped between the calls, so the launched shell does not burst by itself and add
    // a fifth entry.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], "launch 1.000000");
    EXPECT_EQ(heard[1], "boom 1.000000 crackle");
    EXPECT_EQ(heard[2], "boom 1.000000");
    EXPECT_EQ(heard[3], "crackle 10");
}

} // namespace
