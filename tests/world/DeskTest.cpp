// The desk: the window filter, the Dock's polling and staging, the screens.
#include "world/Desk.h"

#include <gtest/gtest.h>

namespace {

// A desktop whose answers the test sets; counts how often the Dock is measured.
class SetDesktop : public DeskSource {
public:
    std::vector<ScreenInfo> screenList;
    std::optional<std::vector<WindowInfo>> windowList;
    std::optional<DockReading> measured, estimated;
    int measurements = 0;
    std::vector<ScreenInfo> screens() override { return screenList; }
    std::optional<std::vector<WindowInfo>> windows() override { return windowList; }
    std::optional<DockReading> measuredDock() override {
        ++measurements;
        return measured;
    }
    std::optional<DockReading> estimatedDock() override { return estimated; }
    uint64_t desktopChanges() override { return 0; }
    int32_t ownPid() override { return 4242; }
};

// The pid of 100 differs from the 4242 that SetDesktop calls its own, and alpha and layer keep
// their defaults, so a case changes just the property it is about.
WindowInfo win(uint32_t id, double w, double h) {
    WindowInfo i;
    i.id = id;
    i.rect = {10, 100, w, h};
    i.pid = 100;
    return i;
}

TEST(Desk, WindowFilter) {
    struct Case {
        const char* what;
        WindowInfo info;
        bool kept;
    };
    WindowInfo translucent = win(1, 300, 200);
    translucent.alpha = 0.04;
    WindowInfo faint = win(1, 300, 200);
    faint.alpha = 0.05;
    WindowInfo own = win(1, 300, 200);
    own.pid = 4242;
    WindowInfo ownerless = win(1, 300, 200);
    // An absent pid must not be taken for our own: with no owner to compare, the window stays.
    ownerless.pid.reset();
    WindowInfo menu = win(1, 300, 200);
    menu.layer = WindowInfo::Layer::other;
    WindowInfo above = win(1, 300, 200);
    above.layer = WindowInfo::Layer::floating;
    // Both size limits and the alpha limit are inclusive: 120 by 60 and alpha 0.05 pass, while one
    // point or 0.01 less fails.
    const Case cases[] = {
        {"119 wide", win(1, 119, 200), false},
        {"59 high", win(1, 300, 59), false},
        {"120 by 60", win(1, 120, 60), true},
        {"alpha 0.04", translucent, false},
        {"alpha 0.05", faint, true},
        {"no alpha", win(1, 300, 200), true},
        {"our own", own, false},
        {"no owner named", ownerless, true},
        {"other layer", menu, false},
        {"kept above", above, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Desk::keepsWindow(c.info, 4242), c.kept) << c.what;
}

TEST(Desk, WindowPollKeepsOrderAndAFailedListKeepsThePreviousOne) {
    auto src = std::make_unique<SetDesktop>();
    // The reference is taken before the move, because the desk owns the source afterwards and the
    // test still has to change its answers.
    SetDesktop& d = *src;
    Desk desk(std::move(src));
    // The middle window is below the minimum size, so ids 3 and 2 remain, in the order the source
    // gave them.
    d.windowList = std::vector<WindowInfo>{win(3, 300, 200), win(1, 50, 50), win(2, 400, 300)};
    desk.pollWindows();
    ASSERT_EQ(desk.windows.size(), 2u);
    EXPECT_EQ(desk.windows[0].id, 3u);
    EXPECT_EQ(desk.windows[1].id, 2u);
    // An empty optional means the list could not be read. That differs from an empty vector, which
    // would say that no windows are open.
    d.windowList.reset();
    desk.pollWindows();
    EXPECT_EQ(desk.windows.size(), 2u);
}

TEST(Desk, ScreensAndTopBars) {
    auto src = std::make_unique<SetDesktop>();
    src->screenList = {{{0, 0, 1920, 1200}, 0}, {{1920, -100, 1280, 1024}, 32}};
    Desk desk(std::move(src));
    desk.refreshScreens();
    EXPECT_EQ(GlobalGeometry::primaryHeight, 1200);
    ASSERT_EQ(desk.menuBarBottom.size(), 2u);
    EXPECT_EQ(desk.menuBarBottom[0], 24) << "at least 24 below the top without a bar";
    EXPECT_EQ(desk.menuBarBottom[1], -100 + 32);

    // The primary height is global and still holds 1200 from the first desk. Without a source it
    // must be set back to 1080, not left as it was.
    Desk none;
    none.refreshScreens();
    EXPECT_EQ(GlobalGeometry::primaryHeight, 1080);
    EXPECT_TRUE(none.screens.empty());
}

TEST(Desk, TheDockIsMeasuredAtMostOnceASecondAndEstimatedWhenNotFound) {
    auto src = std::make_unique<SetDesktop>();
    SetDesktop& d = *src;
    d.screenList = {{{0, 0, 1280, 800}, 0}};
    d.estimated = DockReading{{0, 760, 1280, 40}, DockEdge::bottom};
    Desk desk(std::move(src));
    desk.refreshScreens();

    EXPECT_TRUE(desk.pollDock(0)) << "the estimate stands in";
    EXPECT_EQ(desk.dock, (Rect{0, 760, 1280, 40}));
    EXPECT_EQ(d.measurements, 1);
    // The interval has to exceed one second: 1.0 - 0 is not enough, 1.01 - 0 is.
    EXPECT_FALSE(desk.pollDock(1.0)) << "exactly one second later: not measured";
    EXPECT_EQ(d.measurements, 1);

    d.measured = DockReading{{300, 740, 600, 60}, DockEdge::bottom};
    EXPECT_TRUE(desk.pollDock(1.01));
    EXPECT_EQ(desk.dock, (Rect{300, 740, 600, 60}));
    // At 2.5 the last measurement is 1.49 s old, so the rate limit does not explain the false; the
    // rectangle is simply the same.
    EXPECT_FALSE(desk.pollDock(2.5)) << "unchanged";

    d.measured = DockReading{{0, 0, 48, 800}, DockEdge::left};
    d.estimated.reset();
    // Losing the Dock counts as a change as well, so the poll returns true although there is no
    // rectangle left to report.
    EXPECT_TRUE(desk.pollDock(4));
    EXPECT_FALSE(desk.dock) << "a side panel is no ledge";
}

TEST(Desk, AStagedDeskReportsItsDockOnceAndThenOnlyChanges) {
    Desk desk;
    desk.stage({{0, 0, 1280, 800}}, {25}, {}, Rect{300, 700, 600, 60});
    EXPECT_TRUE(desk.pollDock(0));
    EXPECT_FALSE(desk.pollDock(0)) << "the staged Dock is not rate-limited, only compared";
    // Writing the field directly stands for a moved Dock. The poll compares it with the value it
    // last reported, so 0.1 s is no obstacle.
    desk.dock = Rect{300, 690, 600, 70};
    EXPECT_TRUE(desk.pollDock(0.1));
    desk.dock.reset();
    EXPECT_TRUE(desk.pollDock(0.2));
    // Empty compared with empty is no change, so the loss is reported a single time.
    EXPECT_FALSE(desk.pollDock(0.3));
    desk.refreshScreens();
    desk.pollWindows();
    EXPECT_EQ(desk.screens.size(), 1u) << "staged values stay";
}

} // namespace
