// The overlay controller on a real X server (Xvfb with two RandR monitors, openbox,
// picom) with real GL windows: one world step per frame whatever the number of
// screens, the frame rate on battery, pause and resume, and which overlay takes
// clicks.
#include <gtest/gtest.h>

#include "app/Controller.h"
#include "app/SessionWatch.h"
#include "platform/gl/GlContext.h"
#include "core/Settings.h"
#include "support/XSession.h"
#include "world/World.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// After Qt: Xlib's macros would clash with it.
#include "support/XlibProperty.h"

#include <chrono>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<Settings> snowSettings() {
    auto store = std::make_unique<MemorySettingsStore>();
    store->write("sceneMode", "snow");
    return std::make_unique<Settings>(std::move(store));
}

Controller::Options quiet(Controller::Clock clock = {}) {
    Controller::Options o;
    o.clock = std::move(clock);
    o.sound = false;
    return o;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds; a loaded machine draws slowly, so the
// deadline is generous and the wait ends as soon as it holds.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    return XSession::waitFor(
        [&] {
            runFor(10);
            return done();
        },
        deadline);
}

// Asks the window manager to make a client window full screen, or normal again.
void setFullScreen(Display* d, Window w, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

bool isFullScreen(Display* d, Window w) {
    const auto states = orvane::test::windowProperty32(d, w, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)) != states.end();
}

bool mapped(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Desktop {
    XSession x;
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    std::unique_ptr<QGuiApplication> app;
    explicit Desktop(bool two, bool compositor = true)
        : x(XSessionOptions{.width = 1280, .height = 400, .twoMonitors = two, .compositor = compositor}) {
        if (x.ok()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
};

}  // namespace

TEST(Controller, TwoScreensStepTheWorldOncePerFrame) {
    Desktop desk(true);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    EXPECT_EQ(c->view(0).screenRect().x, 0);
    EXPECT_EQ(c->view(0).screenRect().width, 640);
    EXPECT_EQ(c->view(1).screenRect().x, 640);
    EXPECT_EQ(c->view(1).window().rect(), (PixelRect{640, 0, 640, 400}));

    EXPECT_TRUE(runUntil([&] { return c->view(0).framesDrawn > 3; })) << "the frame timer draws";
    EXPECT_TRUE(c->visible());
    EXPECT_TRUE(c->drawing());
    const uint64_t frames0 = c->view(0).framesDrawn, frames1 = c->view(1).framesDrawn;
    EXPECT_GT(frames0, 3u);
    EXPECT_EQ(frames0, frames1) << "both screens draw every frame";
    // A late timer may fire two frames within the 4 ms gate; the second rightly does not step.
    EXPECT_LE(c->steps(), frames0) << "the second screen's draw must not step the world again";

    // Frames at least a frame apart (on a loaded machine only further): one step each.
    const uint64_t steps = c->steps(), from0 = c->view(0).framesDrawn, from1 = c->view(1).framesDrawn;
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(17));
        c->frame();
    }
    EXPECT_EQ(c->view(0).framesDrawn - from0, 12u);
    EXPECT_EQ(c->view(1).framesDrawn - from1, 12u);
    EXPECT_EQ(c->steps() - steps, 12u) << "one world step per frame, whichever screen draws first";
}

TEST(Controller, PauseFadesOutThenHidesAndResumeShowsAtOnce) {
    Desktop desk(false);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    double t = 1000;
    std::string why;
    auto c = Controller::create(*settings, quiet([&t] { return t; }), &why);
    ASSERT_TRUE(c) << why;
    auto frames = [&](double seconds) {
        for (double end = t + seconds; t < end;) {
            t += 1.0 / 60;
            c->frame();
        }
    };
    frames(3);
    ASSERT_GT(c->world().fade, 0.99f);

    settings->snowing.set(false);
    QCoreApplication::processEvents();
    frames(0.3);
    EXPECT_TRUE(c->visible()) << "shown while the scene fades out";
    EXPECT_TRUE(c->view(0).window().shown());
    frames(5);
    EXPECT_LE(c->world().fade, 0.001f);
    EXPECT_FALSE(c->visible());
    EXPECT_FALSE(c->view(0).window().shown());
    EXPECT_FALSE(c->drawing()) << "a paused scene asks for no frames";

    settings->snowing.set(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->visible());
    EXPECT_TRUE(c->view(0).window().shown());
    EXPECT_TRUE(c->drawing());
    frames(0.1);
    EXPECT_GT(c->world().fade, 0.f);
    EXPECT_LT(c->world().fade, 0.5f) << "the fade-in follows the showing";

    // Display sleep hides whatever the setting says; wake shows again.
    c->setScreensAwake(false);
    EXPECT_FALSE(c->view(0).window().shown());
    EXPECT_FALSE(c->drawing());
    c->setScreensAwake(true);
    EXPECT_TRUE(c->view(0).window().shown());
}

TEST(Controller, OnlyTheOverlayUnderThePointerTakesClicksAndOnlyWhenTheSceneWantsThem) {
    Desktop desk(true);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    double t = 1000;
    std::string why;
    auto c = Controller::create(*settings, quiet([&t] { return t; }), &why);
    ASSERT_TRUE(c) << why;
    World& w = c->world();
    auto frames = [&](double seconds) {
        for (double end = t + seconds; t < end;) {
            t += 1.0 / 60;
            c->frame();
        }
    };
    frames(1);  // faded in

    struct Case {
        float x, y;
        bool alt;
        bool left, right;  // which overlay takes clicks
    };
    const Case cases[] = {
        {900, 100, true, false, true},   // hold gesture on the right screen
        {100, 100, true, true, false},   // moved to the left screen
        {639.5f, 100, true, true, false},  // the shared edge belongs to the left screen's far side
        {640, 100, true, false, true},   // ... and the right screen's near side
        {100, 100, false, false, false}, // no gesture, nobody under the pointer: click-through
    };
    for (const Case& k : cases) {
        w.scripted = ScriptedPointer{{k.x, k.y}, k.alt, false};
        frames(0.3);
        EXPECT_EQ(c->view(0).window().takesClicks(), k.left) << k.x << "," << k.y << " alt " << k.alt;
        EXPECT_EQ(c->view(1).window().takesClicks(), k.right) << k.x << "," << k.y << " alt " << k.alt;
    }

    // A press on the overlay during the gesture is a click in the world, at the polled pointer.
    w.scripted = ScriptedPointer{{900, 120}, true, false};
    frames(0.3);
    ASSERT_TRUE(c->view(1).window().takesClicks());
    const int64_t before = w.clicks;
    ASSERT_TRUE(desk.x.xdotool({"mousemove", "950", "200", "click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] {
        c->processEvents();
        return w.clicks == before + 1;
    })) << "the press reached the world";
}

TEST(Controller, DrawsThirtyFramesASecondOnBattery) {
    Desktop desk(false);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;

    // A laptop's power supply folder, unplugged.
    const fs::path root = fs::path(testing::TempDir()) / "power_supply";
    fs::remove_all(root);
    auto put = [&](const char* dev, const char* file, const char* text) {
        fs::create_directories(root / dev);
        std::ofstream(root / dev / file) << text << "\n";
    };
    put("AC", "type", "Mains");
    put("AC", "online", "0");
    put("BAT0", "type", "Battery");
    put("BAT0", "status", "Discharging");

    SessionWatch session({.powerRoot = root.string(), .dbus = false, .dpms = false, .pollMs = 60000});
    QObject::connect(&session, &SessionWatch::powerChanged, c.get(),
                     [&](bool battery, bool saver) { c->setPowerState(battery, saver); });
    c->setPowerState(session.onBattery(), session.powerSaver());
    EXPECT_EQ(c->framesPerSecond(), 30);

    // Another window moving all the while: every move is an event the overlays look at
    // (restacking, full-screen coverage), and none of them may bring a frame forward.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const Window mover = XCreateWindow(d, DefaultRootWindow(d), 0, 300, 40, 40, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &attrs);
    XMapWindow(d, mover);
    XFlush(d);
    int step = 0;
    QTimer moving;
    QObject::connect(&moving, &QTimer::timeout, [&] {
        XMoveWindow(d, mover, (step++ * 7) % 600, 300);
        XFlush(d);
    });
    moving.start(3);

    // A second at least, and long enough for a few frames however slowly this machine draws.
    const uint64_t start = c->view(0).framesDrawn;
    const double t0 = seconds();
    EXPECT_TRUE(runUntil([&] { return seconds() - t0 >= 1.0 && c->view(0).framesDrawn - start > 5; }))
        << "the frame timer draws";
    const double elapsed = seconds() - t0;
    const uint64_t drawn = c->view(0).framesDrawn - start;
    moving.stop();
    EXPECT_LE(double(drawn), 30 * elapsed + 2) << "never faster than 30 frames a second (" << drawn << " in "
                                              << elapsed << " s)";
    EXPECT_GT(drawn, 5u);
    XDestroyWindow(d, mover);
    XCloseDisplay(d);

    put("AC", "online", "1");
    put("BAT0", "status", "Charging");
    session.poll();
    // On mains 60, except where GL is drawn on the CPU, which keeps 30.
    EXPECT_EQ(c->framesPerSecond(), c->view(0).window().gl().isSoftware() ? 30 : 60);
    fs::remove_all(root);
}

TEST(Controller, RebuildsTheOverlaysWhenAScreenGoes) {
    Desktop desk(true);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    runFor(200);
    ASSERT_EQ(c->world().desk.screens.size(), 2u);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, "ORVANE-RIGHT", False));
    XSync(d, False);
    XCloseDisplay(d);

    EXPECT_TRUE(XSession::waitFor([&] {
        QCoreApplication::processEvents();
        return c->viewCount() == 1;
    }, std::chrono::seconds(5))) << "the screens' change was not noticed";
    ASSERT_EQ(c->viewCount(), 1u);
    EXPECT_EQ(c->view(0).window().rect(), (PixelRect{0, 0, 640, 400}));
    EXPECT_EQ(c->world().desk.screens.size(), 1u);
    runFor(200);
    EXPECT_GT(c->view(0).framesDrawn, 0u) << "the new overlay draws";
}

TEST(Controller, AFullScreenWindowTakesItsScreensOverlayAwayAndItsClicksGoThrough) {
    Desktop desk(true);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    World& w = c->world();
    const uint32_t term = desk.x.openXterm(40, 40, 30, 8);
    ASSERT_NE(term, 0u) << desk.x.error();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto until = [&](const std::function<bool()>& done) {
        return XSession::waitFor([&] {
            QCoreApplication::processEvents();
            return done();
        }, std::chrono::seconds(30));
    };

    // The hold gesture over the left screen: its overlay takes clicks.
    w.scripted = ScriptedPointer{{100, 100}, true, false};
    ASSERT_TRUE(until([&] { return c->view(0).window().takesClicks(); }));

    setFullScreen(d, term, true);
    ASSERT_TRUE(until([&] { return c->view(0).paused; })) << "the full-screen window was not noticed";
    XSync(static_cast<Display*>(c->display().xlib()), False);  // the unmap is done before `d` looks
    EXPECT_FALSE(c->view(0).window().shown());
    EXPECT_FALSE(mapped(d, c->view(0).window().id())) << "its last frame would hang frozen over the full screen";
    EXPECT_FALSE(c->view(1).paused) << "only the covered screen pauses";
    EXPECT_TRUE(mapped(d, c->view(1).window().id()));
    const uint64_t right = c->view(1).framesDrawn, left = c->view(0).framesDrawn;
    EXPECT_TRUE(until([&] { return c->view(1).framesDrawn > right; })) << "the other screen draws on";
    EXPECT_EQ(c->view(0).framesDrawn, left);

    // A press over the covered screen belongs to the full-screen window, not to the world.
    const int64_t clicks = w.clicks;
    ASSERT_TRUE(desk.x.xdotool({"mousemove", "100", "100", "click", "1"}));
    runFor(300);
    EXPECT_EQ(w.clicks, clicks) << "the covered overlay swallowed a click";

    setFullScreen(d, term, false);
    EXPECT_TRUE(until([&] { return !c->view(0).paused && c->view(0).window().shown(); })) << "uncovering resumes";
    EXPECT_TRUE(until([&] { return c->view(0).framesDrawn > left; })) << "the uncovered screen draws again";
    XCloseDisplay(d);
}

// With every view covered no frame runs, so only the X connection's events can wake
// the overlays, including events that a round trip has already read off the socket.
TEST(Controller, UncoveringWakesTheOverlaysWhenNoFrameRuns) {
    Desktop desk(false);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;
    const uint32_t term = desk.x.openXterm(40, 40, 30, 8);
    ASSERT_NE(term, 0u) << desk.x.error();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The event loop as the program runs it: waiting for more events between turns.
    auto until = [&](const std::function<bool()>& done) {
        return XSession::waitFor([&] {
            runFor(10);
            return done();
        });
    };
    setFullScreen(d, term, true);
    ASSERT_TRUE(until([&] { return c->view(0).paused && !c->drawing(); }));

    // The window manager ends the full screen; its events reach our connection while
    // we are busy, and a round trip reads them into the client's queue.
    setFullScreen(d, term, false);
    ASSERT_TRUE(XSession::waitFor([&] { return !isFullScreen(d, term); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XSync(static_cast<Display*>(c->display().xlib()), False);

    EXPECT_TRUE(until([&] { return !c->view(0).paused && c->drawing(); })) << "the queued events were never read";
    XCloseDisplay(d);
}

// Our see-through windows are opaque sheets without a compositing manager: when it
// ends they leave the screen, and they come back with the next one.
TEST(Controller, HidesTheOverlaysWhileNoCompositingManagerRuns) {
    Desktop desk(false, false);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    // A stand-in compositor: a client that owns the compositing manager's selection.
    auto claim = [] {
        Display* cm = XOpenDisplay(nullptr);
        if (!cm) return cm;
        const Window w = XCreateSimpleWindow(cm, DefaultRootWindow(cm), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(cm, XInternAtom(cm, "_NET_WM_CM_S0", False), w, CurrentTime);
        XSync(cm, False);
        return cm;
    };
    Display* cm = claim();
    ASSERT_NE(cm, nullptr);
    auto settings = snowSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet(), &why);
    ASSERT_TRUE(c) << why;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window overlay = c->view(0).window().id();
    auto until = [&](const std::function<bool()>& done) {
        return XSession::waitFor([&] {
            runFor(10);
            return done();
        });
    };
    ASSERT_TRUE(until([&] { return c->drawing() && mapped(d, overlay); }));

    XCloseDisplay(cm);  // the compositor ends
    EXPECT_TRUE(until([&] { return !c->visible() && !mapped(d, overlay); })) << "an opaque sheet stays over the desktop";
    EXPECT_FALSE(c->compositorRunning());
    EXPECT_FALSE(c->drawing());

    cm = claim();  // a new one starts
    ASSERT_NE(cm, nullptr);
    EXPECT_TRUE(until([&] { return c->visible() && c->drawing() && mapped(d, overlay); }));
    EXPECT_TRUE(c->compositorRunning());
    XCloseDisplay(cm);
    XCloseDisplay(d);
}

// The hold for measuring a still overlay: the world stops at the time asked, and a
// world that no longer moves draws nothing more, not even what twinkles with the clock.
TEST(Controller, AHeldWorldStopsSteppingAndDrawsNothingMore) {
    Desktop desk(false);
    ASSERT_TRUE(desk.x.ok()) << desk.x.error();
    auto settings = snowSettings();  // flakes, lights, snowmen: all of it held
    std::string why;
    auto options = quiet();
    options.holdAfter = 2.0;  // the first snowmen are born at 0.9 s and 1.6 s
    auto c = Controller::create(*settings, options, &why);
    ASSERT_TRUE(c) << why;

    EXPECT_TRUE(runUntil([&] { return c->world().time >= 2.0; })) << "the world runs up to the hold";
    runFor(200);
    const FrameRecords& shown = c->world().frame;
    EXPECT_FALSE(shown.gFlakes.empty());
    EXPECT_FALSE(shown.gFigures.empty()) << "the snowmen are out";
    const double held = c->world().time;
    const uint64_t steps = c->steps(), frames = c->view(0).framesDrawn;
    EXPECT_GE(held, 2.0);
    EXPECT_LT(held, 2.1) << "no step past the hold";
    runFor(400);
    EXPECT_EQ(c->world().time, held);
    EXPECT_EQ(c->steps(), steps);
    EXPECT_EQ(c->view(0).framesDrawn, frames) << "a held world changes nothing on screen";
    EXPECT_TRUE(c->visible());
}

TEST(Controller, HoldTimesFromTheEnvironment) {
    struct Case {
        const char* text;
        std::optional<double> held;
    };
    const Case cases[] = {{"0", 0.0},   {"12", 12.0},     {"2.5", 2.5}, {"86400", 86400.0}, {"", std::nullopt},
                          {"-1", std::nullopt}, {"86401", std::nullopt}, {"nan", std::nullopt},
                          {"inf", std::nullopt}, {"5s", std::nullopt},   {" 5", std::nullopt}, {"1e3", std::nullopt}};
    for (const Case& k : cases) {
        std::string why;
        EXPECT_EQ(Controller::parseHoldAfter(k.text, &why), k.held) << "'" << k.text << "'";
        if (!k.held) {
            EXPECT_NE(why.find("ORVANE_HOLD_AFTER"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(Controller::parseHoldAfter(nullptr, nullptr), std::nullopt);
}
