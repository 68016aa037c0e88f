// Mid-Autumn on a real desktop (Xvfb, openbox, picom), played with xdotool as a user
// would: clicks reach the window beneath the overlay until Alt alone is held; while
// it is held the overlay takes the pointer (the lantern hangs from it and a click
// drops a mooncake instead of reaching a window), and lets go again with Alt.
#include "support/SceneDesk.h"

#include <gtest/gtest.h>

using orvane::test::SceneDesk;

TEST(MidAutumnOnDesktop, TheGesturesTakeThePointerOnlyWhileAltIsHeld) {
    SceneDesk desk("midautumn", "sceneMode=midAutumn\nwelcomed=true\n");
    ASSERT_TRUE(desk.start());

    // Without the gesture a click, one after the other on two windows under the
    // overlay, reaches each of them.
    EXPECT_TRUE(desk.clickReaches(560, 350, desk.other));
    EXPECT_TRUE(desk.clickReaches(330, 170, desk.under));

    // Alt alone held: the overlay takes the pointer; a click over the other window
    // drops a cake and reaches no window.
    ASSERT_TRUE(desk.holdAlt(560, 350));
    ASSERT_TRUE(desk.moveTo(580, 360));  // the lantern swings along
    ASSERT_TRUE(desk.x.xdotool({"click", "1"}));
    EXPECT_TRUE(desk.stillActive(desk.under));
    EXPECT_TRUE(desk.letGoAlt());

    // And clicks go through again.
    EXPECT_TRUE(desk.clickReaches(560, 350, desk.other));
    EXPECT_TRUE(desk.running()) << "orvane ended on its own";
}
