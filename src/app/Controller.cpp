#include "app/Controller.h"

#include "audio/Sfx.h"
#include "core/Settings.h"
#include "panel/CoachPanel.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "platform/x11/X11Desktop.h"
#include "residents/Cast.h"
#include "world/World.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QWindow>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Qt's device pixel ratio for a monitor's screen (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, Xft.dpi), or none when Qt shows no such screen. Found by
// name, else by the top-left corner, which Qt keeps in pixels as the screen's place.
std::optional<double> qtRatio(const X11DeskSource::Monitor& m) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!m.name.empty()) {
        for (QScreen* s : screens)
            if (s->name() == QString::fromStdString(m.name)) return s->devicePixelRatio();
    }
    for (QScreen* s : screens)
        if (s->geometry().topLeft() == QPoint(m.x, m.y)) return s->devicePixelRatio();
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- OverlayView

OverlayView::OverlayView(Controller& controller, std::unique_ptr<OverlayWindow> window,
                         std::unique_ptr<Renderer> renderer, const WorldRect& screenRect, float scale)
    : controller_(controller), window_(std::move(window)), renderer_(std::move(renderer)), screenRect_(screenRect),
      scale_(scale) {}

OverlayView::~OverlayView() {
    // The arenas' buffers and the renderer's programs, destroyed after this body,
    // belong to this window's context.
    window_->gl().makeCurrent();
}

void OverlayView::draw(double now) {
    controller_.tick(now);
    if (paused || !window_->shown()) return;  // the tick may have hidden the overlays
    if (!window_->makeCurrent()) return;      // no context: skip the frame
    if (window_->takeExposed()) frame_.invalidate();
    frameIndex_ = (frameIndex_ + 1) % 3;
    const PixelRect& px = window_->rect();
    const std::vector<DamageRect>& damage = frame_.draw(*renderer_, controller_.world().frame,
                                                        arenas_[size_t(frameIndex_)], screenRect_, scale_, px.w, px.h);
    if (damage.empty() || !frame_.picture()) return;  // nothing changed: nothing to show
    shown_.clear();
    for (const DamageRect& r : damage) shown_.push_back({r.x, r.y, r.w, r.h});
    if (!window_->present(frame_.picture()->framebuffer(), shown_)) frame_.invalidate();
    ++framesDrawn;
}

void OverlayView::mouseDown() {
    World& w = controller_.world();
    // The polled pointer, not the event's own position: the world and the click agree.
    if (w.playMode) w.userClick(w.cursor);
    else w.cast().grab(w.cursor);
}

void OverlayView::mouseUp() { controller_.world().cast().release(); }

// ---------------------------------------------------------------- Controller

Controller::Controller(Settings& settings, const Options& options)
    : settings_(settings), clock_(options.clock ? options.clock : Clock(steadySeconds)), holdAfter_(options.holdAfter) {
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &Controller::frame);
    screensTimer_.setSingleShot(true);
    screensTimer_.setInterval(150);
    connect(&screensTimer_, &QTimer::timeout, this, &Controller::screensChanged);
}

Controller::~Controller() {
    frameTimer_.stop();
    coach_.reset();
    snowingSub_.reset();
    views_.clear();
}

std::optional<double> Controller::parseHoldAfter(const char* value, std::string* why) {
    const std::string text = value ? value : "";
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(v >= 0 && v <= 86400)) {
        if (why) *why = "ORVANE_HOLD_AFTER=\"" + text + "\" is not a number of seconds from 0 to 86400";
        return std::nullopt;
    }
    return v;
}

std::unique_ptr<Controller> Controller::create(Settings& settings, const Options& options, std::string* why) {
    std::unique_ptr<Controller> c(new Controller(settings, options));
    c->display_ = OverlayDisplay::open(options.display, why);
    if (!c->display_) return nullptr;
    if (!c->display_->compositorRunning()) {
        if (why) *why = kNoCompositor;
        return nullptr;
    }
    std::string xwhy;
    auto x = X11Connection::open(options.display, &xwhy);
    if (!x) {
        if (why) *why = xwhy;
        return nullptr;
    }
    auto desk = std::make_unique<X11DeskSource>(x, [](const X11DeskSource::Monitor& m) {
        return qtRatio(m).value_or(1.0);
    });
    c->desk_ = desk.get();
    auto pointer = std::make_unique<X11PointerSource>(x, desk.get());
    World::SoundFactory sound;
    if (options.sound) sound = [] { return std::make_unique<Sfx>(); };
    c->world_ = std::make_unique<World>(settings, std::move(desk), std::move(pointer), sound);

    if (!c->buildOverlays(why)) return nullptr;
    // Qt's GL cannot make a context current on a see-through window once the
    // overlays' EGL is in place (BadAccess), so Qt Quick (the coach's capsule, the
    // panel) draws in software: small, rarely changing views, cheaper so than on
    // a software GL anyway. Before any Qt Quick window is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    Controller* self = c.get();
    c->notifier_ = std::make_unique<QSocketNotifier>(c->display_->fd(), QSocketNotifier::Read);
    connect(c->notifier_.get(), &QSocketNotifier::activated, self, &Controller::processEvents);
    // Events a round trip has already read off the socket wake no notifier; while no
    // frames run they would wait for the next unrelated event. Look before sleeping.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, self, [self] {
            if (self->display_->pending())
                QMetaObject::invokeMethod(self, &Controller::processEvents, Qt::QueuedConnection);
        });
    }

    // Screens: any change of the list or of a screen's geometry, gathered into one rebuild.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        auto watch = [self](QScreen* s) {
            connect(s, &QScreen::geometryChanged, self, [self] { self->screensTimer_.start(); });
        };
        for (QScreen* s : QGuiApplication::screens()) watch(s);
        connect(app, &QGuiApplication::screenAdded, self, [self, watch](QScreen* s) {
            watch(s);
            self->screensTimer_.start();
        });
        connect(app, &QGuiApplication::screenRemoved, self, [self] { self->screensTimer_.start(); });
        connect(app, &QGuiApplication::primaryScreenChanged, self, [self] { self->screensTimer_.start(); });
    }

    // The pause setting, current value included; applied after the change is complete.
    c->snowingSub_ = std::make_unique<Subscription>(settings.snowing.subscribe([self](const bool&) {
        QTimer::singleShot(0, self, [self] { self->applyVisibility(); });
    }));

    c->applyFrameRate();
    c->applyVisibility();
    return c;
}

bool Controller::buildOverlays(std::string* why) {
    for (auto& v : views_) {
        v->paused = true;
        v->window().hide();
    }
    views_.clear();

    // Each overlay covers its monitor's every pixel and draws the world at the
    // monitor's ratio of pixels to points.
    const std::vector<X11DeskSource::Monitor> monitors = desk_->monitors();  // primary first
    for (const auto& m : monitors) {
        const std::optional<double> asked = qtRatio(m);
        if (asked && *asked != m.ratio)
            std::fprintf(stderr, "orvane: screen %s: device pixel ratio %g is not usable (%g to %g); drawn at %g\n",
                         m.name.empty() ? "(root)" : m.name.c_str(), *asked, X11DeskSource::kMinRatio,
                         X11DeskSource::kMaxRatio, m.ratio);
        std::string vwhy;
        auto window = OverlayWindow::create(*display_, PixelRect{m.x, m.y, m.w, m.h}, &vwhy);
        if (!window) {
            if (why) *why = "overlay window: " + vwhy;
            views_.clear();
            return false;
        }
        // Each window has its own context, so each view has its own renderer. It makes
        // the programs for what the scene draws as it draws it, not every program.
        auto renderer = Renderer::create(Renderer::Programs::onDemand);
        if (!renderer) {
            if (why) *why = "the renderer could not be made";
            views_.clear();
            return false;
        }
        const Rect frame = desk_->frameOf(m);
        views_.push_back(std::make_unique<OverlayView>(*this, std::move(window), std::move(renderer),
                                                       WorldRect{frame.x, frame.y, frame.w, frame.h}, float(m.ratio)));
    }
    visible_ = false;
    applyVisibility();
    applyFrameRate();
    return true;
}

void Controller::screensChanged() {
    world_->screensChanged();
    std::string why;
    if (!buildOverlays(&why)) std::fprintf(stderr, "orvane: overlays not rebuilt: %s\n", why.c_str());
}

void Controller::setScreensAwake(bool awake) {
    screensAwake_ = awake;
    applyVisibility();
}

void Controller::setPowerState(bool onBattery, bool powerSaver) {
    onBattery_ = onBattery;
    powerSaver_ = powerSaver;
    applyFrameRate();
}

// A renderer drawing on the CPU gets 30 frames a second as on battery: the
// snow's motion stays smooth and the overlay costs half as much. It also draws
// the slow movers (figures, far flakes, puffs of smoke and cloud) at half that
// rate (RecordPacer).
void Controller::applyFrameRate() {
    const bool software = !views_.empty() && views_.front()->window().gl().isSoftware();
    fps_ = (onBattery_ || powerSaver_ || software) ? 30 : 60;
    if (software != paced_) pacer_.reset();
    paced_ = software;
}

void Controller::applyVisibility() {
    const bool shown = compositor_ && screensAwake_ && (settings_.snowing() || world_->fade > 0.001f);
    display_->watchRoot(shown);
    visible_ = shown;
    if (shown) {
        refreshCoverage();  // shows every view that no full-screen window covers
    } else {
        for (auto& v : views_) {
            v->window().hide();
            v->paused = true;
        }
    }
    processEvents();
    scheduleFrame();
}

void Controller::refreshCoverage() {
    display_->coverageChanged = false;
    // A full-screen window over a screen (a video, a game) pauses that screen's view.
    // Our overlays stay above full-screen windows, so a covered one also leaves the
    // screen: else its last frame would hang frozen over the video, and a window that
    // was taking clicks would go on swallowing them with no tick to let them through.
    for (auto& v : views_) {
        v->paused = display_->fullScreenCovers(v->window().rect());
        if (v->paused) v->window().hide();
        else v->window().show();
    }
}

void Controller::tick(double now) {
    if (now - lastTickTime_ <= 0.004) return;  // several screens: the first view to draw steps
    lastTickTime_ = now;
    const double before = world_->time;
    if (!holdAfter_ || world_->time < *holdAfter_) world_->advance(now);
    if (world_->time != before) {
        ++steps_;
        if (paced_) pacer_.pace(world_->frame);
    }
    coach().tick(now);
    // Once a pause has faded out, the overlays go.
    if (!settings_.snowing() && world_->fade <= 0.001f && visible_) applyVisibility();
    updateMouse();
}

Coach& Controller::coach() {
    if (coach_) return *coach_;
    Coach::Options o;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        o.panel = [this](CoachModel& model) {
            return std::make_unique<CoachPanel>(model, [this](QWindow* w) {
                // Above the overlays, which are raised whenever another window comes up.
                display_->keepAbove(w->winId());
                display_->raiseKeptAbove();
            });
        };
        o.visibleFrame = []() -> std::optional<Rect> {
            const QScreen* s = QGuiApplication::primaryScreen();
            if (!s) return std::nullopt;
            const QRect r = s->availableGeometry();
            return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
        };
    }
    coach_ = std::make_unique<Coach>(*world_, std::move(o));
    return *coach_;
}

void Controller::updateMouse() {
    const float2 p = world_->cursor;
    // Cheapest first: the hit test runs only when neither the gesture nor a held
    // resident decides.
    const bool wants = world_->playMode || world_->cast().holding() || world_->cast().hitTest(p);
    for (auto& v : views_) {
        const WorldRect& r = v->screenRect();
        const bool inside = p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
        const bool take = wants && inside;
        if (v->window().takesClicks() != take) v->window().setTakesClicks(take);
    }
}

void Controller::processEvents() {
    for (const auto& click : display_->drain()) {
        if (click.button != 1) continue;  // the primary button only
        for (auto& v : views_) {
            if (v->window().id() != click.window) continue;
            if (click.press) v->mouseDown();
            else v->mouseUp();
        }
    }
    if (display_->compositorChanged) {
        display_->compositorChanged = false;
        const bool running = display_->compositorRunning();
        if (running != compositor_) {
            compositor_ = running;
            std::fprintf(stderr, running ? "orvane: a compositing manager runs again; the snow comes back\n"
                                         : "orvane: the compositing manager has gone; the snow is hidden until one "
                                           "runs again\n");
            applyVisibility();  // reads the rest of the events itself
            return;
        }
    }
    if (!visible_) return;
    if (display_->restackNeeded) {
        display_->restackNeeded = false;
        std::vector<unsigned long> shown;
        for (auto& v : views_)
            if (v->window().shown()) shown.push_back(v->window().id());
        display_->stackOverlays(shown);
    }
    if (display_->coverageChanged) {
        const bool wasDrawing = frameTimer_.isActive();
        refreshCoverage();
        if (!wasDrawing) scheduleFrame();
    }
}

void Controller::frame() {
    const double now = clock_();
    processEvents();
    nextFrameAt_ += 1.0 / fps_;
    // Fell behind by more than a frame (a stall, a slow frame): start counting again.
    if (nextFrameAt_ < now) nextFrameAt_ = now + 1.0 / fps_;
    for (auto& v : views_) {
        if (!v->paused) v->draw(now);
    }
    scheduleFrame();
}

void Controller::scheduleFrame() {
    bool anyRunning = false;
    for (auto& v : views_) anyRunning = anyRunning || (!v->paused && visible_);
    if (!anyRunning) {
        frameTimer_.stop();
        return;
    }
    if (frameTimer_.isActive()) return;
    const double now = clock_();
    if (nextFrameAt_ < now) nextFrameAt_ = now;
    const int ms = int(std::lround(std::max(0.0, nextFrameAt_ - now) * 1000.0));
    frameTimer_.start(ms);
}
