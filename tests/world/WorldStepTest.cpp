// The step: clock, fade, scene switch, pointer and hold gesture, clicks, sound.
#include "WorldFixture.h"

#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"

#include <limits>

namespace {

using Step = WorldTest;

// World time is the sum of the float steps actually taken, not the media clock, so the expected
// values are rounded to float before they are widened to double.
TEST_F(Step, StepsAreGatedToOnePerFourMillisecondsAndCapped) {
    make("snow");
    staged::threeWindows(*world);
    world->advance(now);
    EXPECT_FLOAT_EQ(world->lastDt, 1.f / 60) << "the very first step";
    EXPECT_DOUBLE_EQ(world->time, static_cast<double>(1.f / 60));

    const double t = world->time;
    world->scripted->cursor = {900, 100};
    world->advance(now + 0.0035);
    EXPECT_EQ(world->time, t) << "4 ms or less: nothing happens";
    EXPECT_EQ(world->cursor.x, 640.f) << "not even the pointer is read";

    // The gap is about two seconds, but one step moves the world by at most 0.05 s, so a stall
    // slows the scene instead of making it jump.
    world->advance(now + 2.0);  // a stall
    EXPECT_FLOAT_EQ(world->lastDt, 0.05f);
    EXPECT_DOUBLE_EQ(world->time, t + static_cast<double>(0.05f));
}

// No desk is staged here, so rebuildBounds has no screen to measure and must leave a usable 1920 x
// 1080 area.
TEST_F(Step, WithoutScreensTheBoundsKeepTheirDefaults) {
    make("snow");
    world->rebuildBounds();
    EXPECT_EQ(world->minX, 0.f);
    EXPECT_EQ(world->maxX, 1920.f);
    EXPECT_EQ(world->minY, 0.f);
    EXPECT_EQ(world->maxY, 1080.f);
    step();  // steps without a desk at all
    EXPECT_TRUE(world->surfaces.empty());
}

TEST_F(Step, ASceneChangeFadesOutEntersAtZeroAndFadesIn) {
    make("snow");
    staged::threeWindows(*world);
    steps(60 * 5);
    ASSERT_EQ(world->fade, 1.f);
    ASSERT_FALSE(world->flakes.empty());

    settings.sceneMode.set("rain");
    const double asked = world->time;
    // The wanted scene is compared with the current one only now and then, so the switch may start
    // up to about two seconds after the setting changes. The assertion also ends the loop if it
    // never starts.
    while (!world->switching) {
        step();
        ASSERT_LE(world->time - asked, 2.05) << "noticed at the next comparison";
    }
    EXPECT_EQ(world->scene, SceneID::snow) << "the old scene stays on screen while fading out";
    float last = world->fade;
    while (world->scene == SceneID::snow) {
        step();
        // The scene can change inside the step just taken, so the fade is compared only while snow
        // is still the scene.
        if (world->scene == SceneID::snow) {
            EXPECT_LT(world->fade, last);
            last = world->fade;
        }
    }
    // The step that entered rain had fade exactly 0 and emptied everything.
    EXPECT_FALSE(world->switching);
    EXPECT_EQ(world->clumps.size(), 0u);
    // The ledges themselves survive the switch; only their piles are emptied.
    for (auto& s : world->surfaces) EXPECT_EQ(sum(s->h), 0.f);
    step();
    EXPECT_GT(world->fade, 0.f);
}

// Fading out for a pause and for a switch share one fade. Six seconds cover the wait for the next
// scene comparison as well as the fade, and unlike a plain switch the fade then stays at 0.
TEST_F(Step, PausingFadesToExactlyZeroAndAPendingSwitchEntersThen) {
    make("snow");
    staged::threeWindows(*world);
    steps(60 * 3);
    settings.snowing.set(false);
    settings.sceneMode.set("autumn");
    steps(60 * 6);
    EXPECT_EQ(world->fade, 0.f);
    EXPECT_EQ(world->scene, SceneID::autumn);
    const World::Targets t = world->targets();
    EXPECT_EQ(t.far + t.mid + t.near, 0);
}

// The threshold of 0.125 s lies between the 0.10 and 0.14 rows. With snowmen off the gesture is
// refused in snow and countdown, while rain still accepts it.
TEST_F(Step, HoldGestureNeedsAltAloneForMoreThanAnEighthSecond) {
    struct Case {
        const char* scene;
        bool snowmen;
        bool alt;
        double held;  // seconds of media time since Alt went down
        bool fadedIn;
        bool play;
    } cases[] = {
        {"snow", true, true, 0.10, true, false},
        {"snow", true, true, 0.14, true, true},
        {"snow", true, false, 1.0, true, false},
        {"snow", true, true, 1.0, false, false},
        {"snow", false, true, 1.0, true, false},
        {"countdown", false, true, 1.0, true, false},
        {"rain", false, true, 1.0, true, true},
    };
    for (const Case& c : cases) {
        make(c.scene);
        // The settings outlive each world built in this loop, so every row has to set this again.
        settings.snowmen.set(c.snowmen);
        staged::threeWindows(*world);
        // 240 steps are four seconds, enough to fade in fully; a single step leaves the scene
        // still fading.
        steps(c.fadedIn ? 240 : 1);
        world->scripted->option = c.alt;
        // This step sees Alt go down and starts the hold. It is longer than the 4 ms gate, or it
        // would be ignored.
        step(0.01);
        const double down = now;
        // One call covers the whole hold. World time moves by at most 0.05 s here, so 0.14 s can
        // only pass the threshold because the hold is measured on the media clock.
        world->advance(down + c.held);
        EXPECT_EQ(world->playMode, c.play) << c.scene << " held " << c.held;
        world->scripted->option = false;
        world->advance(down + c.held + 0.02);
        EXPECT_FALSE(world->playMode) << "released";
        // -1 means that no hold is running, so the next press starts counting afresh.
        EXPECT_EQ(world->optionSince, -1);
    }
}

TEST_F(Step, PointerVelocityIsSmoothedOverTheNominalFrame) {
    make("snow");
    step();
    world->cursorV = {0, 0};
    world->scripted->cursor = {700, 400};  // 60 points to the right
    step(1.0 / 30);  // the step length does not enter
    // 60 points over the nominal 1/60 s are 3600 points a second, and the new reading has a weight
    // of 0.35: 0.35 * 3600 = 1260. Dividing by the real 1/30 s would give 630.
    EXPECT_NEAR(world->cursorV.x, 1260, 0.01);
    EXPECT_FLOAT_EQ(world->cursorV.y, 0);
}

TEST_F(Step, APointerReadingOffTheNumberLineIsIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad coordinate discards the whole reading, even when the other is good. A NaN let into
    // the smoothed velocity would stay there, since every later value is computed from the one
    // before.
    const float2 readings[] = {{nan, 400}, {640, nan}, {inf, 400}, {640, -inf}, {nan, inf}};
    for (const float2& bad : readings) {
        make("snow");
        step();
        world->cursorV = {0, 0};
        world->scripted->cursor = bad;
        step();
        EXPECT_EQ(world->cursor.x, 640.f) << bad.x << "," << bad.y;
        EXPECT_EQ(world->cursor.y, 400.f) << bad.x << "," << bad.y;
        EXPECT_EQ(world->cursorV.x, 0.f) << bad.x << "," << bad.y;
        EXPECT_EQ(world->cursorV.y, 0.f) << bad.x << "," << bad.y;

        world->scripted->cursor = {700, 400};
        step();
        // The movement is measured from the last good position, 640, so the result is the same
        // 1260 as without the bad reading.
        EXPECT_NEAR(world->cursorV.x, 1260, 0.01) << "the next good reading counts in full";
        EXPECT_EQ(world->cursorV.y, 0.f);
    }
}

TEST_F(Step, ClicksGoToTheSceneOnScreen) {
    make("fireworks");
    stage({});  // shells are sent up from a screen's bottom: no screen, no shell
    step();
    // In the fireworks scene a click is counted but sends up neither a shell nor a snowball.
    world->userClick({100, 100});
    EXPECT_EQ(world->clicks, 1);
    EXPECT_TRUE(world->fireworks().rising.empty());
    EXPECT_TRUE(world->cast().userShots.empty());

    make("countdown");
    stage({});
    step();
    world->userClick({100, 100});
    EXPECT_EQ(world->cast().userShots.size(), 1u) << "between countdowns: a snowball";
    // Set by hand, with no step before the click, so the click itself must look at the running
    // state to choose between shell and snowball.
    world->countdown().running = true;
    world->userClick({300, 120});
    EXPECT_EQ(world->clicks, 2);
    ASSERT_EQ(world->fireworks().rising.size(), 1u) << "during a countdown: a shell";
    EXPECT_EQ(world->fireworks().rising[0].to.x, 300.f);
    EXPECT_GE(world->fireworks().rising[0].size, 0.7f);
    EXPECT_EQ(world->cast().userShots.size(), 1u);
}

// A silent sound engine that only remembers whether it is on and how wide its span is.
class CountingSound : public SoundEffects {
public:
    // Counted by the factory below, not by a constructor; static, so the total does not depend on
    // any one object's lifetime.
    static inline int made = 0;
    bool on = false;
    float spanWidth = 0;
    void setEnabled(bool v) override { on = v; }
    bool enabled() const override { return on; }
    void setSpan(float, float w, float) override { spanWidth = w; }
    void launch(float, float) override {}
    void boom(float, float, float, bool) override {}
    void crackle(float, int) override {}
};

TEST_F(Step, SoundIsMadeOnFirstNeedAndSwitchedOffNotDestroyed) {
    CountingSound::made = 0;
    rng.s = 7;
    settings.sceneMode.set("snow");
    settings.sound.set(true);
    // Built directly because make() passes no sound factory and also installs a scripted pointer,
    // which would keep the sound off.
    world = std::make_unique<World>(settings, nullptr, nullptr, [] {
        ++CountingSound::made;
        return std::make_unique<CountingSound>();
    });
    staged::threeWindows(*world);
    steps(10);
    EXPECT_EQ(world->sound(), nullptr) << "no fireworks, no sound";

    world->countdown().running = true;  // a countdown show: the fireworks are showing
    step();
    ASSERT_NE(world->sound(), nullptr);
    EXPECT_TRUE(world->sound()->enabled());
    EXPECT_EQ(static_cast<CountingSound*>(world->sound())->spanWidth, 1280.f);

    world->countdown().running = false;
    steps(2);
    // The same object must remain, merely disabled; the count of 1 below shows that the factory
    // was not called again.
    ASSERT_NE(world->sound(), nullptr);
    EXPECT_FALSE(world->sound()->enabled());
    EXPECT_EQ(CountingSound::made, 1);

    // The sound setting is still on and the show runs again, so the scripted pointer is the only
    // thing left that keeps the sound off.
    world->scripted = ScriptedPointer{};
    world->countdown().running = true;
    steps(2);
    EXPECT_FALSE(world->sound()->enabled()) << "never while a script drives the pointer";
}

TEST_F(Step, EverySceneObjectIsSteppedAndOnlyTheSceneOnScreenIsActive) {
    make("fireworks");
    steps(3);
    EXPECT_TRUE(world->fireworks().active);
    EXPECT_FALSE(world->countdown().active);
    // Read after three steps and compared after one more, so a clock that moved only at the start
    // would not pass.
    const double clock = world->countdown().clock;
    step();
    EXPECT_GT(world->countdown().clock, clock) << "stepped although not on screen";
}

} // namespace
