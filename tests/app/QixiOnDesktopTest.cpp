// Qixi on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the window beneath until Alt alone is held; a click in the
// gesture hangs a wish and goes to no window; holding Alt calls the magpies, whose
// white bellies and wing patches fill the night sky along the bridge, and letting
// go sends them away.
#include <QImage>

#include "support/TestHome.h"
#include "support/OverlayProbe.h"
#include "support/XSession.h"
#include "support/XlibProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using orvane::test::TestHome;
using orvane::test::XSession;
using orvane::test::activeWindow;
using orvane::test::inputRects;
using orvane::test::overlays;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

namespace {

// Near-white pixels in the upper two thirds of the screen (the sky the bridge spans).
int whiteInSky(XSession& x, const std::filesystem::path& file) {
    x.run({"import", "-window", "root", file.string()});
    const QImage img(QString::fromStdString(file.string()));
    if (img.isNull()) return -1;
    int n = 0;
    for (int y = 0; y < img.height() * 2 / 3; ++y)
        for (int xx = 0; xx < img.width(); ++xx) {
            const QRgb p = img.pixel(xx, y);
            n += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
        }
    return n;
}

}  // namespace

TEST(QixiOnDesktop, ClicksGoThroughExceptInTheGestureAndTheLongHoldCallsTheMagpies) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("qixi", "sceneMode=qixi\nwelcomed=true\nsnowmen=false\n");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);

    const uint32_t under = x.openXterm(40, 380, 30, 4, "under");
    const uint32_t other = x.openXterm(560, 380, 20, 4, "other");
    ASSERT_NE(under, 0u) << x.error();
    ASSERT_NE(other, 0u) << x.error();
    const pid_t orvane = x.spawn({ORVANE_EXE});
    std::vector<Window> views;
    ASSERT_TRUE(XSession::waitFor([&] { return !(views = overlays(d)).empty(); }, 20s)) << "no overlay";
    const Window view = views.front();

    // Without the gesture clicks reach the windows under the overlay.
    ASSERT_TRUE(x.xdotool({"mousemove", "600", "400"}));
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s));
    ASSERT_TRUE(x.xdotool({"mousemove", "100", "400"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(inputRects(d, view), 0);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == under; }, 5s))
        << "the click did not reach the window under the overlay";

    // A click with Alt alone held hangs a wish and reaches no window.
    ASSERT_TRUE(x.xdotool({"mousemove", "600", "400"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) > 0; }, 5s)) << "the gesture took no clicks";
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(activeWindow(d), Window(under)) << "the click in the gesture went through to a window";
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) == 0; }, 5s)) << "Alt let go, clicks still taken";

    // Full night (8 s from the start, with room for a busy machine), then the long
    // hold in the open sky until the flock has landed (at most 5.4 s).
    std::this_thread::sleep_for(12s);
    const int before = whiteInSky(x, home.root / "before.png");
    ASSERT_TRUE(x.xdotool({"mousemove", "400", "150"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    std::this_thread::sleep_for(9s);
    const int bridge = whiteInSky(x, home.root / "bridge.png");
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    std::this_thread::sleep_for(4s);
    const int after = whiteInSky(x, home.root / "after.png");
    ASSERT_TRUE(before >= 0 && bridge >= 0 && after >= 0) << "no screenshot";
    // The same sky before and after, and the flock's white on the bridge between.
    EXPECT_GT(bridge, before + 60) << "no magpies on the bridge: " << before << " -> " << bridge;
    EXPECT_LT(after, bridge - 60) << "the magpies stayed after Alt was let go: " << before << ", " << bridge
                                  << ", " << after;

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
