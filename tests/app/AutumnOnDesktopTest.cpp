// Autumn on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the window beneath the falling leaves until Alt alone is held;
// then the overlay takes the click that drops the acorns, and lets go again with Alt.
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
#include <thread>
#include <vector>

using orvane::test::TestHome;
using orvane::test::XSession;
using orvane::test::activeWindow;
using orvane::test::inputRects;
using orvane::test::overlays;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

TEST(AutumnOnDesktop, ClicksGoThroughExceptWhileAltIsHeld) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("autumn", "sceneMode=autumn\nwelcomed=true\n");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);

    const uint32_t under = x.openXterm(200, 120, 40, 8, "under");
    const uint32_t other = x.openXterm(520, 330, 20, 4, "other");
    ASSERT_NE(under, 0u) << x.error();
    ASSERT_NE(other, 0u) << x.error();
    const pid_t orvane = x.spawn({ORVANE_EXE});

    std::vector<Window> views;
    ASSERT_TRUE(XSession::waitFor([&] { return !(views = overlays(d)).empty(); }, 20s)) << "no overlay";
    const Window view = views.front();

    // Without the gesture a click on the window under the leaves reaches it.
    ASSERT_TRUE(x.xdotool({"mousemove", "560", "350"}));
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s));
    ASSERT_TRUE(x.xdotool({"mousemove", "330", "170"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(inputRects(d, view), 0);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == under; }, 5s))
        << "the click did not reach the window under the overlay";

    // Alt alone held: the overlay takes the click (the acorns' drop); no window gets it.
    ASSERT_TRUE(x.xdotool({"mousemove", "560", "350"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) > 0; }, 5s)) << "the gesture took no clicks";
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(activeWindow(d), Window(under)) << "the click in the gesture went through to a window";
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) == 0; }, 5s)) << "Alt let go, clicks still taken";

    // And clicks reach the windows again.
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s));

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
