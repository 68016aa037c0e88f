// The rain on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the windows beneath the overlay; with Alt alone held the red
// umbrella opens at the pointer and follows it, and the overlay takes the click;
// Alt let go, the umbrella closes and clicks go through again.
// Qt before Xlib, whose macros (Status, Bool) break Qt's headers.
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
    SceneDesk desk("rain", "sceneMode=rain\nwelcomed=true\n", {200, 120, 40, 8}, {480, 300, 30, 6});
    ASSERT_TRUE(desk.start());
    XSession& x = desk.x;
    const std::filesystem::path shot = desk.home.root / "shot.png";

    // Without the gesture: no umbrella, and a click reaches the window beneath.
    ASSERT_TRUE(desk.clickReaches(560, 350, desk.other));
    ASSERT_TRUE(desk.moveTo(330, 190));
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(umbrellaRed(x, shot, 330, 190), 40);
    EXPECT_TRUE(desk.clickReaches(330, 190, desk.under));

    // Alt alone held: the umbrella opens over the pointer and goes where it goes.
    ASSERT_TRUE(desk.holdAlt(330, 190));
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 330, 190) > 300; }, 10s))
        << "no umbrella at the pointer: " << umbrellaRed(x, shot, 330, 190);
    ASSERT_TRUE(desk.moveTo(600, 380));
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 600, 380) > 300; }, 10s))
        << "the umbrella did not follow: " << umbrellaRed(x, shot, 600, 380);
    EXPECT_LT(umbrellaRed(x, shot, 330, 190), 40) << "the umbrella stayed behind";
    // The overlay takes the click: the window beneath stays inactive.
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under));

    // Alt let go: the umbrella closes and clicks go through again.
    EXPECT_TRUE(desk.letGoAlt());
    EXPECT_TRUE(XSession::waitFor([&] { return umbrellaRed(x, shot, 600, 380) < 40; }, 10s)) << "the umbrella stayed open";
    EXPECT_TRUE(desk.clickReaches(600, 380, desk.other)) << "after the gesture the click did not reach the window beneath";
    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}
