// The harness itself: the desktop it promises is there, and nothing outlives it.
#include "support/XSession.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

using orvane::test::XSession;
using orvane::test::XSessionOptions;

// The session lives in an inner block so that its destructor has run before the xterm's pid is
// probed; the pid is kept outside the block for that reason.
TEST(XSession, StartsADesktopAndLeavesNothingBehind) {
    pid_t xterm = 0;
    std::string display;
    {
        XSession x({.compositor = true});
        ASSERT_TRUE(x.ok()) << x.error();
        display = x.display();
        EXPECT_EQ(display, getenv("DISPLAY"));
        uint32_t w = x.openXterm(50, 60);
        ASSERT_NE(w, 0u) << x.error();
        xterm = x.pidOf(w);
        ASSERT_GT(xterm, 0);
        auto geometry = x.run({"xdotool", "getwindowgeometry", std::to_string(w)});
        EXPECT_EQ(geometry.status, 0);
        EXPECT_NE(geometry.out.find("Geometry:"), std::string::npos) << geometry.out;
        EXPECT_EQ(x.clients().size(), 1u);
    }
    // Signal 0 delivers nothing and only asks whether the pid exists. A killed but unreaped child
    // would still count as existing, so ESRCH also shows that the session waited for it.
    errno = 0;
    EXPECT_EQ(kill(xterm, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(XSession, SplitsTheScreenIntoTwoMonitors) {
    XSession x({.width = 1000, .height = 600, .twoMonitors = true, .windowManager = false});
    // The session checks the server lists exactly the two monitors it set.
    ASSERT_TRUE(x.ok()) << x.error();
}

TEST(XSession, RunReportsExitStatusAndTimesOut) {
    XSession x({.windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    EXPECT_EQ(x.run({"sh", "-c", "echo hi; exit 3"}).status, 3);
    EXPECT_EQ(x.run({"sh", "-c", "echo hi; exit 3"}).out, "hi\n");
    // The sleep would last 5 s, so the 100 ms limit ends the run, and -1 cannot be mistaken for an
    // exit code.
    EXPECT_EQ(x.run({"sleep", "5"}, std::chrono::milliseconds(100)).status, -1);
}
