// The coach's lessons, offers and notices, driven by a test clock; the delayed tasks
// wait in a queue the test runs, and the window is a recorder.
#include "panel/Coach.h"
#include "core/Lang.h"
#include "core/Settings.h"
#include "support/SharedSettingsStore.h"
#include "world/Surface.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// What the coach did to its windows, kept apart from them: a panel only holds a pointer here, so
// the calls and counts outlast each panel and each restarted coach. The tests read it after moving
// the clock by hand, since one step of the fixture advances the time, ticks the coach and then
// runs the tasks that have come due.
struct PanelLog {
    std::vector<std::string> calls; // "present x,y" and "dismiss"
    int made = 0, gone = 0;         // windows
};

struct RecordingPanel final : CoachPresenter {
    PanelLog* log;
    explicit RecordingPanel(PanelLog* l) : log(l) { ++log->made; }
    ~RecordingPanel() override { ++log->gone; }
    void present(double x, double y) override {
        // Coordinates are cut to whole numbers, so the expected strings can be compared exactly.
        log->calls.push_back("present " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void dismiss() override { log->calls.push_back("dismiss"); }
};

// The test's clock and the coach's delayed tasks, run when the clock reaches them.
struct Later {
    struct Task {
        // A moment on the test's clock, not a delay: a task given 0.8 s at 100 is due at 100.8.
        double due;
        std::function<void()> fn;
    };
    double now = 100;
    std::vector<Task> tasks;
    // Only queues the task; even one with no delay waits for the next runDue.
    void schedule(double seconds, std::function<void()> fn) {
        tasks.push_back({now + seconds, std::move(fn)});
    }
    // Runs the due tasks in the order they stand in the queue, not by due time. Tasks that a
    // running task adds are looked at in the same call.
    void runDue() {
        for (size_t i = 0; i < tasks.size();) {
            // The small allowance keeps a task from slipping a whole tick when the summed steps
            // land a rounding error short of its time.
            if (tasks[i].due <= now + 1e-9) {
                // Taken out and erased before it is called, because the task may schedule another
                // and so reallocate the vector under its own feet.
                auto fn = std::move(tasks[i].fn);
                tasks.erase(tasks.begin() + long(i));
                fn();
                // The queue may have changed during the call, so the old index means nothing and
                // the scan begins again.
                i = 0;
            } else {
                ++i;
            }
        }
    }
};

class CoachTest : public ::testing::Test {
protected:
    // Stands for the settings file. It belongs to the fixture, so counts and completions stored in
    // one run are there when start() is called again.
    std::map<std::string, std::string> file{{"language", "en"}};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<World> world;
    std::unique_ptr<Coach> coach;
    PanelLog panel;
    Later later;
    std::vector<std::string> lines;

    // A run of the program: settings loaded from the file, a world showing `scene`
    // fully faded in, and a coach.
    void start(SceneID scene) {
        // The coach refers to the world and the world to the settings, so they go in that order
        // before the settings are replaced. The file, `lines`, `panel` and `later` are left as
        // they are and carry over into the new run.
        coach.reset();
        world.reset();
        settings = std::make_unique<Settings>(std::make_unique<orvane::test::SharedSettingsStore>(&file));
        // Setting and world name the same scene, so no change is pending and the coach can count
        // the scene as settled from its first tick.
        settings->sceneMode.set(std::string(scene.rawValue()));
        world = std::make_unique<World>(*settings);
        world->scene = scene;
        world->fade = 1;
        Coach::Options o;
        o.panel = [this](CoachModel&) { return std::make_unique<RecordingPanel>(&panel); };
        o.later = [this](double s, std::function<void()> fn) { later.schedule(s, std::move(fn)); };
        // The bottom edge is 25 + 775 = 800 and the middle 640; 104 points up from there gives the
        // 640,696 that the tests expect without a Dock.
        o.visibleFrame = [] { return std::optional<Rect>(Rect{0, 25, 1280, 775}); };
        coach = std::make_unique<Coach>(*world, std::move(o));
        coach->log = [this](const std::string& l) { lines.push_back(l); };
    }
    void TearDown() override {
        // Members are destroyed in reverse order, `panel` before `coach`. A recorder still held by
        // the coach would then count itself gone in a dead log, so the coach is ended here first.
        coach.reset();
        // The chosen language is global to the process and would leak into the next test.
        lang::setChosen(std::nullopt);
    }
    // Ticks every 0.1 s (plus a hair, so the 0.1 s gate always passes) until `seconds`
    // have gone by.
    void run(double seconds) {
        // Whole ticks only, so it ends slightly late: run(3.9) makes 39 ticks and stops at 3.9039
        // s. Tests on either side of a limit leave room for that.
        const double end = later.now + seconds;
        while (later.now < end) {
            later.now += 0.1001;
            coach->tick(later.now);
            later.runDue();
        }
    }
    void tickOnce() {
        later.now += 0.1001;
        coach->tick(later.now);
        later.runDue();
    }
    // The coach notices a click by the changed counter at a tick, so each click() needs a tick
    // after it.
    void click() { ++world->clicks; }
    bool showingStep() const { return coach->stage().kind == Coach::Stage::step; }
};

} // namespace

TEST_F(CoachTest, ALessonWaitsForFourSettledSecondsAndRestartsTheWaitOnAnyUnsettledTick) {
    start(SceneID::rain);
    run(3.9);
    EXPECT_FALSE(showingStep()) << "no lesson before 4 s on screen";
    // A single tick just short of fully faded in is enough to throw away the 3.9 s gathered so
    // far.
    world->fade = 0.95f; // fading: not settled, the 4 s start again
    tickOnce();
    world->fade = 1;
    run(3.9);
    EXPECT_FALSE(showingStep());
    settings->sceneMode.set("qixi"); // a change of scene pending
    tickOnce();
    settings->sceneMode.set("rain");
    run(3.9);
    EXPECT_FALSE(showingStep());
    // Three more ticks bring the unbroken wait to about 4.2 s, past the limit.
    run(0.3);
    ASSERT_TRUE(showingStep());
    EXPECT_EQ(file["coach.rain.shown"], "1");
    ASSERT_EQ(panel.calls.size(), 1u);
    EXPECT_EQ(panel.calls[0], "present 640,696") << "104 points above the visible frame's bottom, centred";
}

TEST_F(CoachTest, TheWelcomeSnowfallPlaysOutFirst) {
    start(SceneID::snow);
    world->firstSnowAt = 0;
    world->time = 0;
    // World time is moved by hand beside the coach's clock. The 400 turns are 40 s, well past the
    // 32 s, and end the loop if no lesson comes.
    for (int i = 0; i < 400 && !showingStep(); ++i) {
        world->time += 0.1;
        tickOnce();
    }
    ASSERT_TRUE(showingStep());
    EXPECT_GT(world->time, 32.0);
    EXPECT_LT(world->time, 32.0 + 0.1 + 1e-6) << "at the first tick after 32 s of world time";
}

TEST_F(CoachTest, OffersStopAtThreeOverRunsAndNeverAfterCompletion) {
    for (int runNo = 1; runNo <= 4; ++runNo) {
        start(SceneID::autumn);
        run(5);
        // Every start() is a new run over the same file: the first three each add an offer, and
        // the fourth finds 3 stored and stays silent.
        EXPECT_EQ(showingStep(), runNo <= 3) << "run " << runNo;
        run(20); // given up: the lesson does not come back in this run
        EXPECT_FALSE(showingStep());
        run(20);
        EXPECT_FALSE(showingStep()) << "once per run";
    }
    EXPECT_EQ(file["coach.autumn.shown"], "3");
    EXPECT_EQ(file.count("coach.autumn.done"), 0u) << "giving up is not completing";

    // Completed once, never offered again, whatever the count.
    start(SceneID::snow);
    run(4.2);
    ASSERT_TRUE(showingStep());
    // Snow has a click step and no hold step, so one click completes the lesson.
    click();
    tickOnce();
    EXPECT_EQ(file["coach.snow.done"], "true");
    start(SceneID::snow);
    run(30);
    EXPECT_FALSE(showingStep());
    EXPECT_EQ(file["coach.snow.shown"], "1");
}

TEST_F(CoachTest, WithoutResidentsTheSnowLessonWaitsAndStoresNothing) {
    file["snowmen"] = "false";
    start(SceneID::countdown);
    run(10);
    EXPECT_FALSE(showingStep());
    EXPECT_EQ(file.count("coach.countdown.shown"), 0u);
    settings->snowmen.set(true);
    // One tick is enough because the scene went on settling while the lesson was held back; only
    // the residents were lacking.
    tickOnce();
    EXPECT_TRUE(showingStep()) << "at the next tick";
}

TEST_F(CoachTest, TheRainLessonReportsEachStepTheCompletionAndTheHide) {
    start(SceneID::rain);
    run(4.2);
    ASSERT_EQ(coach->stage(), Coach::Stage::stepAt(0));
    world->playMode = true;
    // Twelve ticks of holding, about 1.2 s, pass the 0.9 s that the first step asks for.
    run(1.2); // held for more than 0.9 s
    ASSERT_EQ(coach->stage(), Coach::Stage::stepAt(1));
    click();
    tickOnce();
    EXPECT_EQ(coach->stage().kind, Coach::Stage::none);
    const std::vector<std::string> want = {
        "rain 1/2: Hold Alt  · Open an umbrella and the frogs shelter",
        "rain 2/2: Hold Alt and click · Let out a few fireflies",
        "rain done",
        "hide",
    };
    // The hide is reported at the completing tick already, though the window is dismissed only
    // later.
    EXPECT_EQ(lines, want);
    EXPECT_EQ(file["coach.rain.done"], "true");
    // Presented once (the second step changes the capsule in place), dismissed 0.8 s later.
    EXPECT_EQ(panel.calls, std::vector<std::string>{"present 640,696"});
    run(0.7);
    EXPECT_EQ(panel.calls.size(), 1u);
    // Nine ticks after completion are 0.9009 s, past the 0.8 s delay; the seven before were 0.7007
    // s, short of it.
    run(0.2);
    EXPECT_EQ(panel.calls.back(), "dismiss");
}

TEST_F(CoachTest, AHoldMustBeContinuousAndAClickWhileHoldingCompletesTheLesson) {
    start(SceneID::sakura);
    run(4.2);
    ASSERT_EQ(coach->stage(), Coach::Stage::stepAt(0));
    world->playMode = true;
    run(0.6);
    world->playMode = false; // let go before 0.9 s
    tickOnce();
    world->playMode = true;
    // The two holds add up to 1.2 s, so a coach that summed them would have moved on to the second
    // step.
    run(0.6);
    EXPECT_EQ(coach->stage(), Coach::Stage::stepAt(0)) << "the held time started again from 0";
    click();
    tickOnce();
    EXPECT_EQ(coach->stage().kind, Coach::Stage::none);
    EXPECT_EQ(file["coach.sakura.done"], "true");
    ASSERT_EQ(lines.size(), 3u) << "the click step is skipped";
    EXPECT_EQ(lines[1], "sakura done");
}

TEST_F(CoachTest, StepsGiveUpAfterTwelveOrFourteenSecondsWithoutStoringDone) {
    struct Case {
        SceneID scene;
        // Seconds after the step appeared: at `stays` it must still be up, at `gone` it must have
        // left.
        double stays, gone;
    } cases[] = {{SceneID::qixi, 11.9, 12.2}, {SceneID::snow, 13.9, 14.2}};
    for (const Case& c : cases) {
        lines.clear();
        start(c.scene);
        run(4.05);
        ASSERT_TRUE(showingStep()) << c.scene.rawValue();
        // For qixi the two runs are 11.75 s and 0.45 s, which in whole ticks reach about 11.8 s
        // and 12.3 s, one on each side of the 12 s limit.
        run(c.stays - 0.15);
        EXPECT_TRUE(showingStep()) << c.scene.rawValue();
        run(c.gone - c.stays + 0.15);
        EXPECT_FALSE(showingStep()) << c.scene.rawValue();
        EXPECT_EQ(lines.back(), "hide");
        EXPECT_EQ(file.count(Coach::key(c.scene, "done")), 0u);
    }
}

// The capsule's window goes once it has been hidden for 30 s; a notice within that
// time keeps it, and one after it makes a new one.
TEST_F(CoachTest, AHiddenCapsuleGivesItsWindowBackAfterThirtySeconds) {
    start(SceneID::rain);
    settings->snowing.set(false); // paused: the notices stay their full time, no lesson
    coach->flash("one");
    run(2.2 + 0.15);
    ASSERT_EQ(panel.calls.back(), "dismiss");
    run(20);
    coach->flash("two"); // within the 30 s
    run(2.2 + 0.15);
    ASSERT_EQ(panel.calls.back(), "dismiss");
    // Now about 29.2 s after the second hide but more than 50 s after the first, so a countdown
    // left over from the first would have taken the window by here.
    run(29);
    EXPECT_EQ(panel.gone, 0) << "kept 30 s after the last hide, not the first";
    EXPECT_EQ(coach->panelIfMade() != nullptr, true);
    run(1.5);
    EXPECT_EQ(panel.gone, 1);
    // Asking does not create a window: `made` reaches 2 only with the notice that follows.
    EXPECT_EQ(coach->panelIfMade(), nullptr);
    coach->flash("three");
    EXPECT_EQ(panel.made, 2) << "a window made again";
    EXPECT_EQ(panel.calls.back(), "present 640,696");
}

TEST_F(CoachTest, PausingShowsTheNoticeInPlaceOfTheStepAndResumingHidesIt) {
    start(SceneID::fireworks);
    run(4.2);
    ASSERT_TRUE(showingStep());
    settings->snowing.set(false);
    coach->flash(Coach::pausedText());
    EXPECT_EQ(coach->stage().kind, Coach::Stage::flash);
    EXPECT_FALSE(coach->model().keyed());
    EXPECT_EQ(coach->model().text().toStdString(), Coach::pausedText());
    EXPECT_EQ(panel.calls.back(), "present 640,696");
    // Well short of the notice's 2.2 s, so the hide below can only come from resuming.
    run(1.0);
    settings->snowing.set(true);
    tickOnce();
    EXPECT_EQ(coach->stage().kind, Coach::Stage::none) << "resumed: hidden at the next tick";
    EXPECT_EQ(lines.back(), "hide");
    EXPECT_EQ(panel.calls.back(), "dismiss");
    run(30);
    EXPECT_FALSE(showingStep()) << "the abandoned lesson does not come back in this run";
}

TEST_F(CoachTest, ASecondPauseKeepsTheNoticeUpForItsOwnFullTime) {
    start(SceneID::rain);
    settings->snowing.set(false);
    coach->flash(Coach::pausedText());
    run(0.4);
    // With no tick in between, the coach never sees the resumed state, and the first notice's end
    // is still to come, 1.8 s after the second begins.
    settings->snowing.set(true); // resumed and paused again before the next tick
    settings->snowing.set(false);
    coach->flash(Coach::pausedText());
    const double second = later.now;
    while (coach->stage().kind == Coach::Stage::flash && later.now < second + 5)
        tickOnce();
    // The end is seen only at a tick, hence a tolerance of just over one tick.
    EXPECT_NEAR(later.now - second, 2.2, 0.11) << "the first notice's end does not cut the second short";
    EXPECT_EQ(panel.calls.back(), "dismiss");
}

TEST_F(CoachTest, ACompletedLessonsFadeOutDoesNotTakeALaterNoticeAway) {
    start(SceneID::snow);
    run(4.2);
    ASSERT_TRUE(showingStep());
    click();
    tickOnce(); // done: the capsule would go 0.8 s from now
    settings->snowing.set(false);
    coach->flash(Coach::pausedText());
    const size_t shown = panel.calls.size();
    // Past the 0.8 s at which the completed lesson would have left, but before the notice's 2.2 s.
    run(1.5);
    EXPECT_EQ(panel.calls.size(), shown) << "the notice stays its 2.2 s";
    run(1.0);
    EXPECT_EQ(panel.calls.back(), "dismiss");
}

TEST_F(CoachTest, AChangeOfSceneMidLessonHidesItAndTheNewSceneSettlesAfresh) {
    start(SceneID::qixi);
    run(4.2);
    ASSERT_TRUE(showingStep());
    settings->sceneMode.set("midAutumn"); // the world fades toward the new scene
    tickOnce();
    EXPECT_FALSE(showingStep());
    EXPECT_EQ(lines.back(), "hide");
    EXPECT_EQ(panel.calls.back(), "dismiss");
    // The fade is left at 1, so the new scene counts as settled from the next tick and needs its
    // own full 4 s.
    world->scene = SceneID::midAutumn;
    run(3.9);
    EXPECT_FALSE(showingStep());
    run(0.3);
    ASSERT_TRUE(showingStep());
    EXPECT_EQ(lines.back().rfind("midAutumn 1/2: ", 0), 0u) << lines.back();
    settings->sceneMode.set("qixi");
    // Scene and setting change together, so the 10 s that follow are settled time: only the
    // earlier offer in this run holds the lesson back.
    world->scene = SceneID::qixi;
    run(10);
    EXPECT_FALSE(showingStep()) << "qixi's interrupted lesson is not given again in this run";
}

TEST_F(CoachTest, TheCapsuleStandsAboveTheDockLedgeElseAboveTheScreensBottom) {
    start(SceneID::rain);
    EXPECT_EQ(coach->anchor(), (Coach::Point{640, 696}));
    auto dock = std::make_shared<Surface>(Surface::Kind::dock, 0, 15.f, 8.f, 1.f);
    dock->x0 = 300;
    dock->n = 401;
    dock->y = 730;
    world->dockSurf = dock;
    // The ledge runs from 300 to 700, so its middle is 500, and 104 above its height of 730 is
    // 626.
    EXPECT_EQ(coach->anchor(), (Coach::Point{500, 626}));
    // A ground ledge is not a Dock.
    world->dockSurf = std::make_shared<Surface>(Surface::Kind::ground, 0, 0.f, 8.f, 1.f);
    EXPECT_EQ(coach->anchor(), (Coach::Point{640, 696}));
}

TEST_F(CoachTest, ModelStepsAndNoticesInEachLanguage) {
    CoachModel m;
    lang::setChosen(Lang::hant);
    m.show(SceneID::rain, SceneGuide::Gesture::click);
    EXPECT_TRUE(m.keyed());
    EXPECT_EQ(m.lead(), QString::fromUtf8("按住"));
    EXPECT_EQ(m.trail(), QString::fromUtf8("點一下"));
    EXPECT_EQ(m.text(), QString::fromUtf8("放出幾隻螢火蟲"));
    EXPECT_EQ(m.family(), QStringLiteral("Noto Sans CJK TC"));
    lang::setChosen(Lang::hans);
    m.show(SceneID::rain, SceneGuide::Gesture::click);
    EXPECT_EQ(m.trail(), QString::fromUtf8("点一下"));
    // The language switch by itself adds nothing; each show or flash adds one, so three shows and
    // a notice make the 4 checked below.
    EXPECT_EQ(m.version(), 2) << "the same step again is a new capsule";
    lang::setChosen(Lang::en);
    m.show(SceneID::snow, SceneGuide::Gesture::hold);
    EXPECT_TRUE(m.trail().isEmpty());
    EXPECT_TRUE(m.text().isEmpty()) << "snow has no hold text";
    m.flash(QStringLiteral("x"));
    EXPECT_FALSE(m.keyed());
    EXPECT_TRUE(m.lead().isEmpty());
    EXPECT_TRUE(m.trail().isEmpty());
    EXPECT_EQ(m.version(), 4);
    // English in a Latin face: a CJK face draws the paused notice's middle dot full width.
    EXPECT_EQ(m.family(), QStringLiteral("DejaVu Sans"));
}

// Run alone (as ctest runs each case) the first use is here, in Simplified Chinese.
TEST_F(CoachTest, ThePausedNoticeKeepsTheLanguageOfItsFirstUse) {
    lang::setChosen(Lang::hans);
    const std::string first = Coach::pausedText();
    // Both texts are allowed because, with several cases in one process, an earlier one may
    // already have fixed the notice in English.
    EXPECT_TRUE(first == "已暂停 · Ctrl+Alt+Super+S 继续" || first == "Paused · Ctrl+Alt+Super+S to resume")
        << first;
    // Picks a language other than the one the notice was fixed in, so a text looked up afresh
    // would differ and fail the comparison.
    lang::setChosen(first.rfind("Paused", 0) == 0 ? Lang::hant : Lang::en);
    EXPECT_EQ(Coach::pausedText(), first);
}
