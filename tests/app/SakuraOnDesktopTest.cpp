// Cherry blossom on a real desktop (Xvfb, openbox, picom), played with xdotool as a
// user would: every click goes through the overlay to the window beneath until Alt
// alone is held; then the sprig shows at the pointer and the press tosses petals
// without reaching any window; with Alt let go, clicks go through again.
#include "support/TestHome.h"
#include "support/OverlayProbe.h"
#include "support/XSession.h"
#include "support/XlibProperty.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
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

// Pale pink pixels of the screen as composited, in the box x..x+w, y..y+h: the
// sprig's blossoms.
int blossomPixels(Display* d, int x, int y, int w, int h) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return -1;
    int n = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            n += r > 225 && r >= g + 10 && b >= g && g > 120;
        }
    XDestroyImage(img);
    return n;
}

}  // namespace

TEST(SakuraOnDesktop, ClicksGoThroughExceptInTheGestureWhichHoldsOutTheSprig) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("sakura", "sceneMode=sakura\nwelcomed=true\n");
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

    // Without the gesture a click reaches the window under the overlay.
    ASSERT_TRUE(x.xdotool({"mousemove", "560", "350"}));
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s));
    const int pinkBefore = blossomPixels(d, 550, 330, 70, 50);
    ASSERT_TRUE(x.xdotool({"mousemove", "330", "170"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(inputRects(d, view), 0);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == under; }, 5s))
        << "the click did not reach the window under the overlay";

    // Alt alone held: the sprig at the pointer, and the press goes to no window.
    ASSERT_TRUE(x.xdotool({"mousemove", "560", "350"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) > 0; }, 5s)) << "the gesture took no clicks";
    EXPECT_TRUE(XSession::waitFor([&] { return blossomPixels(d, 550, 330, 70, 50) > pinkBefore + 40; }, 5s))
        << "no sprig at the pointer";
    ASSERT_TRUE(x.xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x.xdotool({"mouseup", "1"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(activeWindow(d), Window(under)) << "the press in the gesture went through to a window";
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, view) == 0; }, 5s)) << "Alt let go, clicks still taken";

    // And clicks reach the windows again.
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(d) == other; }, 5s)) << "clicks stay taken after the gesture";

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
