// The overlay controller: owns the running world and the see-through windows that
// show it, one per screen, each covering its monitor's every pixel and drawing the
// world at that screen's device pixel ratio as Qt gives it. It rebuilds them when
// the screens change (a changed ratio changes Qt's geometry of the screen), shows
// and hides them as the scene is paused and resumed, pauses a screen's drawing (and
// takes its overlay off the screen) while a full-screen window covers it or the
// displays sleep, draws 60 frames a second (30 on battery or in the power-saver
// profile), and after every step lets only the overlay under the pointer take
// clicks, and only when the scene wants them.
//
// Frames are paced by a precise single-shot timer re-armed for the next frame's
// due time; when nothing is shown or every view is paused the timer is not armed
// at all, so a paused scene costs no frames. Main thread only.
#pragma once

#include "panel/Coach.h"
#include "platform/overlay/OverlayWindow.h"
#include "render/FrameArena.h"
#include "render/Renderer.h"
#include "render/RecordPacer.h"
#include "render/RetainedFrame.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class Settings;
class World;
class X11DeskSource;
class Controller;
class Subscription;

// One screen's overlay: its window, the renderer made in the window's GL context,
// the three frame arenas it uses in turn, and the frame it keeps between draws:
// each draw redraws and shows only what changed, and nothing at all when nothing did.
class OverlayView {
public:
    OverlayView(Controller& controller, std::unique_ptr<OverlayWindow> window, std::unique_ptr<Renderer> renderer,
                const WorldRect& screenRect, float scale);
    ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    // One frame at media time `now`: the controller steps the world (at most once per
    // 4 ms, whichever view draws first), then the world is drawn for this screen.
    void draw(double now);

    // Mouse presses that reached this overlay.
    void mouseDown();
    void mouseUp();

    OverlayWindow& window() { return *window_; }
    const WorldRect& screenRect() const { return screenRect_; }  // world points
    float scale() const { return scale_; }                       // pixels per point
    Renderer& renderer() { return *renderer_; }
    // The last frame drawn (the window's size in pixels), null before the first.
    OffscreenTarget* picture() { return frame_.picture(); }
    bool paused = true;
    uint64_t framesDrawn = 0;  // frames that changed something on screen

private:
    Controller& controller_;
    std::unique_ptr<OverlayWindow> window_;   // destroyed last: the GL objects below live in its context
    std::unique_ptr<Renderer> renderer_;
    std::array<FrameArena, 3> arenas_;
    RetainedFrame frame_;
    std::vector<ShmPresenter::Rect> shown_;
    int frameIndex_ = 0;
    WorldRect screenRect_;
    float scale_ = 1;
};

class Controller : public QObject {
    Q_OBJECT
public:
    // Media time in seconds (monotonic).
    using Clock = std::function<double()>;

    struct Options {
        const char* display = nullptr;  // null: $DISPLAY
        Clock clock;                    // empty: the steady clock
        bool sound = true;              // the world may make its sound effects
        // A debugging aid for measuring an overlay on which nothing moves: once the
        // world's clock reaches this many seconds it is no longer stepped, and the
        // overlays keep showing the last picture. Unset: the world always runs.
        std::optional<double> holdAfter;
    };

    // ORVANE_HOLD_AFTER's value as a hold time: seconds from 0 to 86400. Anything
    // else is none, with the reason in `why`.
    static std::optional<double> parseHoldAfter(const char* value, std::string* why);

    // The world with the live desktop and one overlay per screen. Null (and `why`)
    // when there is no X display, no compositing manager (see-through windows would
    // be opaque sheets; `why` is then kNoCompositor), or no window GL context or
    // renderer.
    static constexpr const char* kNoCompositor = "no compositing manager is running";
    static std::unique_ptr<Controller> create(Settings& settings, const Options& options, std::string* why = nullptr);
    ~Controller() override;

    World& world() { return *world_; }
    // The gesture teacher above the Dock, made on first use; its capsule's window is
    // kept above the overlays.
    Coach& coach();

    // The heartbeat, called by every view before it draws: steps the world at most
    // once per 4 ms of media time, ticks the coach with the same time, hides the
    // overlays once a pause has faded out, and sets click-through.
    void tick(double now);
    // (Re)creates one view per screen. False when a view could not be made.
    bool buildOverlays(std::string* why = nullptr);
    // Shows or hides the overlays and pauses or resumes their views.
    void applyVisibility();
    // Every view draws at the rate the power state asks for.
    void applyFrameRate();
    // Lets at most the overlay under the pointer take clicks.
    void updateMouse();

    // The screens-changed sequence: the world re-reads its screens, then the views
    // are rebuilt.
    void screensChanged();
    // Between display sleep and wake nothing is shown.
    void setScreensAwake(bool awake);
    bool screensAwake() const { return screensAwake_; }
    // The power state: 30 frames per second on battery or in the power-saver profile
    // (and always on a renderer that draws on the CPU).
    void setPowerState(bool onBattery, bool powerSaver);
    int framesPerSecond() const { return fps_; }

    bool visible() const { return visible_; }
    // Whether a compositing manager runs; without one nothing is shown (an overlay
    // would be an opaque sheet over the desktop).
    bool compositorRunning() const { return compositor_; }
    size_t viewCount() const { return views_.size(); }
    OverlayView& view(size_t i) { return *views_[i]; }
    // World steps taken by tick() (each is one World::advance that moved the world).
    uint64_t steps() const { return steps_; }
    // Whether the frame timer is armed.
    bool drawing() const { return frameTimer_.isActive(); }
    OverlayDisplay& display() { return *display_; }

    // One frame of every running view, as the frame timer runs it.
    void frame();
    // Reads the overlays' X events: clicks, restacking, full-screen changes.
    void processEvents();

private:
    Controller(Settings& settings, const Options& options);
    void scheduleFrame();
    void refreshCoverage();

    Settings& settings_;
    Clock clock_;
    std::unique_ptr<OverlayDisplay> display_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Coach> coach_;   // refers to the world: declared after it, gone before it
    X11DeskSource* desk_ = nullptr;  // owned by the world's desk
    std::vector<std::unique_ptr<OverlayView>> views_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<Subscription> snowingSub_;
    QTimer frameTimer_;
    QTimer screensTimer_;  // gathers a burst of screen signals into one rebuild
    double nextFrameAt_ = 0;
    bool visible_ = false;
    bool compositor_ = true;
    bool screensAwake_ = true;
    bool onBattery_ = false, powerSaver_ = false;
    int fps_ = 60;
    RecordPacer pacer_;
    bool paced_ = false;  // the slow movers are drawn at half the frame rate
    double lastTickTime_ = 0;
    uint64_t steps_ = 0;
    std::optional<double> holdAfter_;
};
