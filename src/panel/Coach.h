// The coach: once a scene has settled on screen it teaches the scene's Alt gestures
// in a small capsule above the Dock, one or two steps, and it shows the paused notice
// when the hot key pauses the scene.
//
// A lesson is the hold step (when the scene's guide has a hold text) and then the
// click step. It starts at most once per run and at most three times over all runs,
// never again once completed; the record lives in the settings
// ("coach.<scene>.shown", "coach.<scene>.done").
//
// The caller ticks it after every world step with its own clock (media time in the
// program, the film clock in films); the work runs at most ten times a second. The
// capsule's window is made on first use by the panel factory, and given back once it
// has been off the screen for `releaseAfter`; without a factory nothing is shown
// (films, tests) and only the log tells what the coach does. The delayed
// dismissals run in real time on the main loop (or through the injected scheduler)
// and only ever take the capsule off the screen, so the lesson follows the caller's
// clock alone. Main thread only.
#pragma once

#include "core/SceneID.h"
#include "panel/CoachModel.h"
#include "world/Desk.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class World;

// The window that shows the capsule.
class CoachPresenter {
public:
    virtual ~CoachPresenter() = default;
    // Shows the capsule with its bottom centre at (x, y): screen points, origin at the
    // top-left corner of the primary screen, y down (the world's space).
    virtual void present(double x, double y) = 0;
    // Fades the capsule out and takes it off the screen.
    virtual void dismiss() = 0;
};

class Coach {
public:
    // What the capsule shows.
    struct Stage {
        enum Kind : uint8_t { none, step, flash };
        Kind kind = none;
        int index = 0; // the step, for `step`
        static Stage stepAt(int i) { return Stage{step, i}; }
        friend bool operator==(const Stage&, const Stage&) = default;
    };
    struct Point {
        double x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    using PanelFactory = std::function<std::unique_ptr<CoachPresenter>(CoachModel& model)>;
    // Runs `task` after `seconds` on the main loop.
    using Scheduler = std::function<void(double seconds, std::function<void()> task)>;
    // The main screen less its top bar and the Dock, in screen points; none without a screen.
    using VisibleFrame = std::function<std::optional<Rect>()>;

    struct Options {
        PanelFactory panel;        // empty: no window
        Scheduler later;           // empty: Qt's main loop (nothing runs without one)
        VisibleFrame visibleFrame; // empty: the world's primary screen below its top bar
    };

    explicit Coach(World& world, Options options = {});
    ~Coach();
    Coach(const Coach&) = delete;
    Coach& operator=(const Coach&) = delete;

    // The scheduler; `now` is the caller's clock in seconds.
    void tick(double now);
    // Shows a text in the capsule for 2.2 s, in place of whatever it showed.
    void flash(const std::string& text);

    // Receives one line per event: each step that begins, a completed lesson, each hide.
    std::function<void(const std::string&)> log;

    // The paused notice, in the interface language of its first use, kept for the run.
    static const std::string& pausedText();
    // The paused notice in the interface language as it is now.
    static std::string pausedTextNow();
    // "coach." + the scene's identifier + "." + name.
    static std::string key(SceneID scene, std::string_view name);

    CoachModel& model() { return model_; }
    Stage stage() const { return stage_; }
    // The window, once the first step or notice made it.
    CoachPresenter* panelIfMade() { return panel_.get(); }
    // Where the capsule's bottom centre goes: 104 points above the middle of the Dock's
    // ledge, else above the bottom middle of the main screen's visible frame.
    Point anchor() const;

    // How long a hold step waits for progress before it gives up, and a click step.
    static constexpr double holdPatience = 12, clickPatience = 14;
    static constexpr double settleTime = 4;     // seconds on screen before a lesson
    static constexpr double welcomeTime = 32;   // world seconds of the welcome snowfall
    static constexpr double holdNeeded = 0.9;   // seconds of the hold gesture
    static constexpr double noticeTime = 2.2;   // seconds the paused notice stays
    static constexpr double finishedTime = 0.8; // seconds a completed step stays readable
    static constexpr int maxOffers = 3;         // lessons started over all runs
    static constexpr double releaseAfter = 30;  // seconds a hidden capsule keeps its window

private:
    void startLesson(double now);
    void runStep(int i, double dt, double now);
    void moveTo(int n, double now);
    void begin(int i, double now);
    void finish(SceneID s);
    void hide(double after);
    bool canPlay(SceneID s) const;
    CoachPresenter* panel();
    void report(const std::string& line);

    World& world_;
    Options options_;
    CoachModel model_;
    std::unique_ptr<CoachPresenter> panel_;
    std::optional<SceneID> scene_;
    double settledAt_ = 0;
    std::set<SceneID::Value> shownThisRun_;
    Stage stage_;
    double stageAt_ = 0;
    double heldFor_ = 0;
    std::vector<SceneGuide::Gesture> steps_;
    int64_t countAt_ = 0;
    double last_ = 0;
    uint64_t flashID_ = 0;
    // Delayed tasks hold this weakly: a task that outlives the coach does nothing.
    std::shared_ptr<Coach*> self_;
};
