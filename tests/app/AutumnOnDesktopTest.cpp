// Autumn on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the window beneath the falling leaves until Alt alone is held;
// then the overlay takes the click that drops the acorns, and lets go again with Alt.
#include "support/SceneDesk.h"

#include <gtest/gtest.h>

using orvane::test::SceneDesk;

TEST(AutumnOnDesktop, ClicksGoThroughExceptWhileAltIsHeld) {
    SceneDesk desk("autumn", "sceneMode=autumn\nwelcomed=true\n");
    ASSERT_TRUE(desk.start());

    // Without the gesture a click on a window under the leaves reaches it.
    ASSERT_TRUE(desk.clickReaches(560, 350, desk.other));
    EXPECT_TRUE(desk.clickReaches(330, 170, desk.under));

    // Alt alone held: the overlay takes the click (the acorns' drop); no window gets it.
    ASSERT_TRUE(desk.holdAlt(560, 350));
    ASSERT_TRUE(desk.x.xdotool({"click", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under));
    EXPECT_TRUE(desk.letGoAlt());

    // And clicks reach the windows again.
    EXPECT_TRUE(desk.clickReaches(560, 350, desk.other));
    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}
