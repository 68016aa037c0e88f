// Cherry blossom on a real desktop (Xvfb, openbox, picom), played with xdotool as a
// user would: every click goes through the overlay to the window beneath until Alt
// alone is held; then the sprig shows at the pointer and the press tosses petals
// without reaching any window; with Alt let go, clicks go through again.
#include "support/SceneDesk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using orvane::test::SceneDesk;
using orvane::test::XSession;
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
    SceneDesk desk("sakura", "sceneMode=sakura\nwelcomed=true\n");
    ASSERT_TRUE(desk.start());
    Display* d = desk.d;

    // Without the gesture a click reaches the window under the overlay.
    ASSERT_TRUE(desk.clickReaches(560, 350, desk.other));
    const int pinkBefore = blossomPixels(d, 550, 330, 70, 50);
    EXPECT_TRUE(desk.clickReaches(330, 170, desk.under));

    // Alt alone held: the sprig at the pointer, and the press goes to no window.
    ASSERT_TRUE(desk.holdAlt(560, 350));
    EXPECT_TRUE(XSession::waitFor([&] { return blossomPixels(d, 550, 330, 70, 50) > pinkBefore + 40; }, 5s))
        << "no sprig at the pointer";
    ASSERT_TRUE(desk.x.xdotool({"mousedown", "1"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(desk.x.xdotool({"mouseup", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under));
    EXPECT_TRUE(desk.letGoAlt());

    // And clicks reach the windows again.
    EXPECT_TRUE(desk.clickReaches(560, 350, desk.other)) << "clicks stay taken after the gesture";
    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}
