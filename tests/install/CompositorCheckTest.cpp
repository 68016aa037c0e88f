// scripts/run's compositor check on a real X server: silent when a compositing
// manager owns _NET_WM_CM_S0, a hint on how to start one when none does.
#include "support/Shell.h"
#include "support/XSession.h"

#include <gtest/gtest.h>
#include <string>

using orvane::test::XSession;
using orvane::test::XSessionOptions;

TEST(CompositorCheck, HintsOnlyWhenNoCompositorRuns) {
    struct Case {
        const char* name;
        bool compositor;
        int status;
        bool hint;
    };
    for (const Case& c : {Case{"openbox alone", false, 1, true}, Case{"openbox and picom", true, 0, false}}) {
        SCOPED_TRACE(c.name);
        XSessionOptions options;
        options.width = 320;
        options.height = 200;
        options.compositor = c.compositor;
        XSession session(options);
        ASSERT_TRUE(session.ok()) << session.error();
        const auto r = session.run({COMPOSITOR_CHECK});
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.hint) {
            EXPECT_EQ(r.out.rfind("No compositor is running: ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("`picom &`"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("to see the snow."), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
}

// Without a display the program itself says what it needs; the check keeps quiet.
TEST(CompositorCheck, QuietWithoutADisplay) {
    const auto r = orvane::test::runShell(std::string("env -u DISPLAY ") + COMPOSITOR_CHECK);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}
