#include "panel/Coach.h"

#include "core/Lang.h"
#include "core/Settings.h"
#include "world/Surface.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Qt's main loop; without an application object there is no loop and nothing runs.
void onMainLoop(double seconds, std::function<void()> task) {
    if (!QCoreApplication::instance()) return;
    QTimer::singleShot(int(std::lround(std::max(0.0, seconds) * 1000)), QCoreApplication::instance(),
                       std::move(task));
}

} // namespace

Coach::Coach(World& world, Options options)
    : world_(world), options_(std::move(options)), self_(std::make_shared<Coach*>(this)) {
    if (!options_.later) options_.later = onMainLoop;
}

Coach::~Coach() = default;

std::string Coach::pausedTextNow() {
    // The key glyphs of other systems read as the keys' names here.
    return lang::pick("已暂停 · Ctrl+Alt+Super+S 继续", "已暫停 · Ctrl+Alt+Super+S 繼續",
                      "Paused · Ctrl+Alt+Super+S to resume");
}

const std::string& Coach::pausedText() {
    static const std::string text = pausedTextNow();
    return text;
}

std::string Coach::key(SceneID scene, std::string_view name) {
    return Settings::coachKey(scene, name);
}

CoachPresenter* Coach::panel() {
    if (!panel_ && options_.panel) panel_ = options_.panel(model_);
    return panel_.get();
}

void Coach::report(const std::string& line) {
    if (log) log(line);
}

// ---------------------------------------------------------------- tick

void Coach::tick(double now) {
    if (now - last_ < 0.1) return;
    const double dt = now - last_;
    last_ = now;
    Settings& settings = world_.settings;

    // Nothing else is looked at while the notice shows; resuming ends it.
    if (stage_.kind == Stage::flash) {
        if (settings.snowing()) hide(0);
        return;
    }
    if (!scene_ || *scene_ != world_.scene) {
        scene_ = world_.scene;
        settledAt_ = now;
        if (stage_.kind == Stage::step) hide(0);
    }
    // Paused, a change of scene pending, or fading: not settled.
    if (!settings.snowing() || settings.chosenScene() != world_.scene || !(world_.fade > 0.95f)) {
        if (stage_.kind == Stage::step) hide(0);
        settledAt_ = now;
        return;
    }
    if (stage_.kind == Stage::step) {
        runStep(stage_.index, dt, now);
        return;
    }
    startLesson(now);
}

bool Coach::canPlay(SceneID s) const {
    // The hold gesture of the snowmen's scenes needs the residents.
    return s.hasSnowmen() ? world_.settings.snowmen() : true;
}

void Coach::startLesson(double now) {
    const SceneID s = world_.scene;
    if (!(now - settledAt_ > settleTime)) return;
    // The first launch's welcome snowfall plays out before anything is taught.
    if (s.hasSnowmen() && world_.firstSnowAt && !(world_.time - *world_.firstSnowAt > welcomeTime)) return;
    if (shownThisRun_.count(s)) return;
    Settings::CoachRecord& record = world_.settings.coach(s);
    if (record.done()) return;
    if (record.shown() > maxOffers - 1) return;
    if (!canPlay(s)) return;

    shownThisRun_.insert(s);
    record.shown.set(record.shown() + 1);
    steps_.clear();
    if (s.guide().hold) steps_.push_back(SceneGuide::Gesture::hold);
    steps_.push_back(SceneGuide::Gesture::click);
    begin(0, now);
}

void Coach::runStep(int i, double dt, double now) {
    const SceneGuide::Gesture g = steps_[size_t(i)];
    const bool clicked = world_.clicks > countAt_;
    if (g == SceneGuide::Gesture::hold) {
        heldFor_ = world_.playMode ? heldFor_ + dt : 0; // the hold must be continuous
        if (clicked) {
            // Held and clicked at once: past the first click step.
            const auto click = std::find(steps_.begin(), steps_.end(), SceneGuide::Gesture::click);
            moveTo(int(click - steps_.begin()) + 1, now);
        } else if (heldFor_ > holdNeeded) {
            moveTo(i + 1, now);
        }
    } else if (clicked) {
        moveTo(i + 1, now);
    }
    if (stage_ == Stage::stepAt(i)) {
        const double patience = g == SceneGuide::Gesture::hold ? holdPatience : clickPatience;
        if (now - stageAt_ > patience) hide(0); // given up: nothing is stored
    }
}

void Coach::moveTo(int n, double now) {
    if (n < int(steps_.size()))
        begin(n, now);
    else
        finish(*scene_);
}

// ---------------------------------------------------------------- steps and hides

void Coach::begin(int i, double now) {
    if (!scene_) return;
    const Stage previous = stage_;
    stage_ = Stage::stepAt(i);
    stageAt_ = now;
    heldFor_ = 0;
    countAt_ = world_.clicks;
    model_.show(*scene_, steps_[size_t(i)]);
    report(std::string(scene_->rawValue()) + " " + std::to_string(i + 1) + "/" +
           std::to_string(steps_.size()) + ": " + model_.lead().toStdString() + " Alt " +
           model_.trail().toStdString() + " · " + model_.text().toStdString());
    // From one step to the next the capsule stays where it is; its content changes in place.
    if (previous.kind == Stage::none) {
        if (CoachPresenter* p = panel()) {
            const Point at = anchor();
            p->present(at.x, at.y);
        }
    }
}

void Coach::finish(SceneID s) {
    report(std::string(s.rawValue()) + " done");
    world_.settings.coach(s).done.set(true);
    hide(finishedTime); // the completed step stays readable a moment
}

void Coach::hide(double after) {
    if (stage_.kind != Stage::none) report("hide");
    stage_ = Stage{};
    const uint64_t id = ++flashID_;
    std::weak_ptr<Coach*> weak = self_;
    options_.later(after, [weak, id] {
        const auto self = weak.lock();
        if (!self) return;
        Coach& c = **self;
        // A later notice or hide owns the capsule now.
        if (c.flashID_ != id || !c.panel_) return;
        c.panel_->dismiss();
        // Its window (a QML engine of its own) goes when no step or notice came since.
        c.options_.later(releaseAfter, [weak, id] {
            const auto self = weak.lock();
            if (!self) return;
            Coach& c = **self;
            if (c.flashID_ == id && c.stage_.kind == Stage::none) c.panel_.reset();
        });
    });
}

void Coach::flash(const std::string& text) {
    const uint64_t id = ++flashID_;
    stage_ = Stage{Stage::flash, 0}; // a step showing is dropped without a report
    model_.flash(QString::fromStdString(text));
    if (CoachPresenter* p = panel()) {
        const Point at = anchor();
        p->present(at.x, at.y);
    }
    std::weak_ptr<Coach*> weak = self_;
    options_.later(noticeTime, [weak, id] {
        const auto self = weak.lock();
        if (!self) return;
        Coach& c = **self;
        if (c.flashID_ == id && c.stage_.kind == Stage::flash) c.hide(0);
    });
}

// ---------------------------------------------------------------- anchor

Coach::Point Coach::anchor() const {
    const Surface* dock = world_.dockSurf.get();
    if (dock && dock->kind == Surface::Kind::dock)
        return Point{dock->x0 + (dock->n - 1) * 0.5, dock->y - 104.0};
    std::optional<Rect> frame;
    if (options_.visibleFrame) {
        frame = options_.visibleFrame();
    } else if (!world_.desk.screens.empty()) {
        Rect r = world_.desk.screens.front();
        const double top =
            world_.desk.menuBarBottom.empty() ? r.y : std::max(r.y, world_.desk.menuBarBottom.front());
        r.h = std::max(0.0, r.maxY() - top);
        r.y = top;
        frame = r;
    }
    if (!frame) return Point{0, GlobalGeometry::primaryHeight - 104.0};
    return Point{frame->midX(), frame->maxY() - 104.0};
}
