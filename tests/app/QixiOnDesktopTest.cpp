// Qixi on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the window beneath until Alt alone is held; a click in the
// gesture hangs a wish and goes to no window; holding Alt calls the magpies, whose
// white bellies and wing patches fill the night sky along the bridge, and letting
// go sends them away.
#include <QImage>

#include "support/SceneDesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using orvane::test::SceneDesk;
using orvane::test::XSession;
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
    SceneDesk desk("qixi", "sceneMode=qixi\nwelcomed=true\nsnowmen=false\n", {40, 380, 30, 4}, {560, 380, 20, 4});
    ASSERT_TRUE(desk.start());
    XSession& x = desk.x;

    // Without the gesture clicks reach the windows under the overlay.
    ASSERT_TRUE(desk.clickReaches(600, 400, desk.other));
    EXPECT_TRUE(desk.clickReaches(100, 400, desk.under));

    // A click with Alt alone held hangs a wish and reaches no window.
    ASSERT_TRUE(desk.holdAlt(600, 400));
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under));
    EXPECT_TRUE(desk.letGoAlt());

    // Full night (8 s from the start, with room for a busy machine), then the long
    // hold in the open sky until the flock has landed (at most 5.4 s).
    std::this_thread::sleep_for(12s);
    const int before = whiteInSky(x, desk.home.root / "before.png");
    ASSERT_TRUE(x.xdotool({"mousemove", "400", "150"}));
    ASSERT_TRUE(x.xdotool({"keydown", "Alt_L"}));
    std::this_thread::sleep_for(9s);
    const int bridge = whiteInSky(x, desk.home.root / "bridge.png");
    ASSERT_TRUE(x.xdotool({"keyup", "Alt_L"}));
    std::this_thread::sleep_for(4s);
    const int after = whiteInSky(x, desk.home.root / "after.png");
    ASSERT_TRUE(before >= 0 && bridge >= 0 && after >= 0) << "no screenshot";
    // The same sky before and after, and the flock's white on the bridge between.
    EXPECT_GT(bridge, before + 60) << "no magpies on the bridge: " << before << " -> " << bridge;
    EXPECT_LT(after, bridge - 60) << "the magpies stayed after Alt was let go: " << before << ", " << bridge
                                  << ", " << after;

    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}
