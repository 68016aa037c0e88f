// The rain on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the windows beneath the overlay; with Alt alone held the red
// umbrella opens at the pointer and follows it, and the overlay takes the click;
// Alt let go, the umbrella closes and clicks go through again.
// Qt before Xlib, whose macros (Status, Bool) break Qt's headers.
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

// The umbrella's red paper in the box where it opens over a pointer at (x, y).
int umbrellaRed(XSession& x, const std::filesystem::path& file, int px, int py) {
    x.run({"import", "-window", "root", file.string()});
    const QImage img(QString::fromStdString(file.string()));
    int n = 0;
    for (int y = std::max(0, py - 62); y < std::min(img.height(), py - 38); ++y)
        for (int xx = std::max(0, px - 42); xx < std::min(img.width(), px + 42); ++xx) {
            const QRgb p = img.pixel(xx, y);
            n += qRed(p) > 110 && qGreen(p) < 70 && qBlue(p) < 70;
        }
    return n;
}

}  // namespace

TEST(RainOnDesktop, TheUmbrellaFollowsThePointerOnlyWhileAltIsHeld) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("rain", "sceneMode=rain\nwelcomed=true\n");
    const std::filesystem::path shot = home.root / "shot.png";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);

    const uint32_t under = x.openXterm(200, 120, 40, 8, "under");
    const uint32_t other = x.openXterm(480, 300, 30, 6, "other");
    ASSERT_NE(under, 0u) << x.error();
    ASSERT_NE(other, 0u) << x.error();
    const pid_t orvane = x.spawn({ORVANE_EXE});
    std::vector<Window> views;
    ASSERT_TRUE(XSession::waitFor([&] { return !(views = overlays(d)).empty(); }, 20s)) << "no overlay";
    const Window view = views.front();

    // Without the gesture: no umbrella, and a click reaches the window beneath.
    ASSERT_TRUE(x.xdotool({"mousemove", "560", "350"}));
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s));
    ASSERT_TRUE(x.xdotool({"mousemove", "330", "190"}));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(inputRects(d, view), 0);
    EXPECT_LT(umbrellaRed(x, shot, 330, 190), 40);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == under; }, 5s))
        << "the click did not reach the window under the overlay";

    // Alt alone held: the umbrella opens over the pointer and goes where it goes.
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) > 0; }, 5s)) << "the gesture took no clicks";
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 330, 190) > 300; }, 10s))
        << "no umbrella at the pointer: " << umbrellaRed(x, shot, 330, 190);
    ASSERT_TRUE(x.xdotool({"mousemove", "600", "380"}));
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 600, 380) > 300; }, 10s))
        << "the umbrella did not follow: " << umbrellaRed(x, shot, 600, 380);
    EXPECT_LT(umbrellaRed(x, shot, 330, 190), 40) << "the umbrella stayed behind";
    // The overlay takes the click: the window beneath stays inactive.
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(activeWindow(d), Window(under)) << "the click in the gesture went through to a window";

    // Alt let go: the umbrella closes and clicks go through again.
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) == 0; }, 5s)) << "Alt let go, clicks still taken";
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 600, 380) < 40; }, 10s)) << "the umbrella stayed open";
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s))
        << "after the gesture the click did not reach the window beneath";

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
