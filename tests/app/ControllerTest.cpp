// The overlay controller on a real X server (Xvfb with two RandR monitors, openbox,
// picom) with real GL windows: one world step per frame whatever the number of
// screens, the frame rate on battery, pause and resume, and which overlay takes
// clicks.
#include <gtest/gtest.h>

#include "app/Controller.h"
#include "app/SessionWatch.h"
#include "core/Settings.h"
#include "support/XSession.h"
#include "world/World.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

struct Desktop {
    XSession x;
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    std::unique_ptr<QGuiApplication> app;
    explicit Desktop(bool two) : x(XSessionOptions{.width = 1280, .height = 400, .twoMonitors = two, .compositor = true}) {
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

    runFor(600);
    EXPECT_TRUE(c->visible());
    EXPECT_TRUE(c->drawing());
    const uint64_t frames0 = c->view(0).framesDrawn, frames1 = c->view(1).framesDrawn;
    EXPECT_GT(frames0, 3u);
    EXPECT_EQ(frames0, frames1) << "both screens draw every frame";
    EXPECT_EQ(c->steps(), frames0) << "the second screen's draw must not step the world again";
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

    const uint64_t start = c->view(0).framesDrawn;
    runFor(1000);
    EXPECT_LE(c->view(0).framesDrawn - start, 32u) << "never faster than 30 frames a second";
    EXPECT_GT(c->view(0).framesDrawn - start, 5u);

    put("AC", "online", "1");
    put("BAT0", "status", "Charging");
    session.poll();
    EXPECT_EQ(c->framesPerSecond(), 60);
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
