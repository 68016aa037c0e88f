// The live desktop read from a real X server with openbox managing real xterms.
#include "platform/x11/X11Desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "support/XSession.h"
#include "world/Desk.h"

using orvane::test::XSession;
using orvane::test::XSessionOptions;

namespace {

// openbox's decorations around a client: left, right, top, bottom.
constexpr int kLeft = 1, kRight = 1, kTop = 20, kBottom = 5;

// A window made by this test on its own connection, with the EWMH hints a panel or
// an application would set.
class OwnWindow {
public:
    struct Hints {
        const char* type = nullptr;        // e.g. "_NET_WM_WINDOW_TYPE_DOCK"
        std::vector<uint32_t> strut;       // _NET_WM_STRUT_PARTIAL, 12 items
        bool ourPid = true;                // _NET_WM_PID = this process
        uint32_t parent = 0;               // a window to make it in, as a frame holds a client; 0: the root
    };
    OwnWindow(int x, int y, int w, int h, Hints hints) {
        c_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, hints.parent ? hints.parent : s->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        if (hints.type) set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom(hints.type)});
        if (!hints.strut.empty()) set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, hints.strut);
        if (hints.ourPid) set("_NET_WM_PID", XCB_ATOM_CARDINAL, {uint32_t(getpid())});
        // Ask the window manager for this very place.
        uint32_t sizeHints[18] = {};
        sizeHints[0] = 1 | 2 | 4 | 8;  // USPosition | USSize | PPosition | PSize
        sizeHints[1] = uint32_t(x);
        sizeHints[2] = uint32_t(y);
        sizeHints[3] = uint32_t(w);
        sizeHints[4] = uint32_t(h);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            sizeHints);
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~OwnWindow() { xcb_disconnect(c_); }
    uint32_t id() const { return id_; }

private:
    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t a = r->atom;
        free(r);
        return a;
    }
    void set(const char* name, xcb_atom_t type, const std::vector<uint32_t>& v) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom(name), type, 32, uint32_t(v.size()), v.data());
    }
    xcb_connection_t* c_;
    uint32_t id_;
};

struct Size {
    int w = 0, h = 0;
};

// The client area's size as xdotool reports it.
Size clientSize(XSession& x, uint32_t w) {
    auto r = x.run({"xdotool", "getwindowgeometry", std::to_string(w)});
    Size s;
    auto at = r.out.find("Geometry: ");
    if (at != std::string::npos) std::sscanf(r.out.c_str() + at, "Geometry: %dx%d", &s.w, &s.h);
    return s;
}

// The frame the window manager put round a client (left, right, top, bottom), as it
// tells it: the title bar's height follows the theme's font. The usual openbox
// frame when it does not say.
std::array<int, 4> frameExtents(XSession& x, uint32_t w) {
    auto r = x.run({"xprop", "-id", std::to_string(w), "_NET_FRAME_EXTENTS"});
    std::array<int, 4> e{kLeft, kRight, kTop, kBottom};
    auto at = r.out.find("= ");
    if (at != std::string::npos) std::sscanf(r.out.c_str() + at, "= %d, %d, %d, %d", &e[0], &e[1], &e[2], &e[3]);
    return e;
}

std::vector<uint32_t> ids(const std::vector<WindowInfo>& list) {
    std::vector<uint32_t> v;
    for (auto& w : list) v.push_back(w.id);
    return v;
}

const WindowInfo* find(const std::vector<WindowInfo>& list, uint32_t id) {
    for (auto& w : list)
        if (w.id == id) return &w;
    return nullptr;
}

// Asks the window manager to add or remove a state of a client window, as a pager
// or the user's key binding would (_NET_WM_STATE client message to the root).
void askState(uint32_t window, const char* state, bool add) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("_NET_WM_STATE");
    ev.data.data32[0] = add ? 1 : 0;
    ev.data.data32[1] = atom(state);
    ev.data.data32[3] = 2;  // a pager's request
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_send_event(c, 0, s->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // sent when this returns
    xcb_disconnect(c);
}

// Sets a 32-bit property on the root window, as a window manager would.
void setRoot(const char* name, xcb_atom_t type, const std::vector<uint32_t>& v) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, r->atom, type, 32, uint32_t(v.size()), v.data());
    free(r);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done when this returns
    xcb_disconnect(c);
}

class X11Desk : public ::testing::Test {
protected:
    void start(XSessionOptions o = {}) {
        x_ = std::make_unique<XSession>(o);
        ASSERT_TRUE(x_->ok()) << x_->error();
        std::string why;
        conn_ = X11Connection::open(nullptr, &why);
        ASSERT_TRUE(conn_) << why;
        source_ = std::make_unique<X11DeskSource>(conn_);
    }
    std::vector<WindowInfo> list() {
        auto l = source_->windows();
        EXPECT_TRUE(l.has_value());
        return l ? *l : std::vector<WindowInfo>{};
    }
    // Waits until the window list satisfies `test` (the window manager works
    // asynchronously).
    bool listSettles(const std::function<bool(const std::vector<WindowInfo>&)>& test) {
        return XSession::waitFor([&] { return test(list()); });
    }
    std::unique_ptr<XSession> x_;
    std::shared_ptr<X11Connection> conn_;
    std::unique_ptr<X11DeskSource> source_;
};

TEST_F(X11Desk, ListsFramedWindowsFrontToBackAndFollowsRaising) {
    start();
    uint32_t a = x_->openXterm(100, 120);
    uint32_t b = x_->openXterm(400, 300);
    ASSERT_TRUE(a && b) << x_->error();

    auto l = list();
    ASSERT_EQ(ids(l), (std::vector<uint32_t>{b, a}));  // the later window is on top
    for (auto [id, fx, fy] : {std::tuple{a, 100, 120}, std::tuple{b, 400, 300}}) {
        const WindowInfo* w = find(l, id);
        Size s = clientSize(*x_, id);
        ASSERT_GT(s.w, 0);
        const auto [left, right, top, bottom] = frameExtents(*x_, id);
        EXPECT_EQ(w->rect, (Rect{double(fx), double(fy), double(s.w + left + right), double(s.h + top + bottom)}))
            << "window " << id;
        EXPECT_EQ(w->layer, WindowInfo::Layer::normal);
        EXPECT_EQ(w->pid, x_->pidOf(id));
        EXPECT_FALSE(w->alpha.has_value());
    }

    ASSERT_TRUE(x_->xdotool({"windowraise", std::to_string(a)}));
    EXPECT_TRUE(listSettles([&](auto& l) { return ids(l) == std::vector<uint32_t>{a, b}; }));

    // Moved: the frame follows.
    ASSERT_TRUE(x_->xdotool({"windowmove", std::to_string(b), "30", "40"}));
    EXPECT_TRUE(listSettles([&](auto& l) {
        auto* w = find(l, b);
        return w && w->rect.x == 30 && w->rect.y == 40;
    }));
}

TEST_F(X11Desk, LeavesOutMinimisedAndOtherDesktopsWindowsAndReadsOpacity) {
    start();
    uint32_t a = x_->openXterm(100, 100);
    uint32_t b = x_->openXterm(300, 200);
    uint32_t c = x_->openXterm(500, 300);
    ASSERT_TRUE(a && b && c) << x_->error();
    ASSERT_EQ(list().size(), 3u);

    ASSERT_TRUE(x_->xdotool({"windowminimize", std::to_string(b)}));
    EXPECT_TRUE(listSettles([&](auto& l) { return ids(l) == std::vector<uint32_t>{c, a}; }));

    ASSERT_TRUE(x_->xdotool({"set_desktop_for_window", std::to_string(c), "1"}));
    EXPECT_TRUE(listSettles([&](auto& l) { return ids(l) == std::vector<uint32_t>{a}; }));

    // Switching desktops shows the other desktop's window and counts the change.
    uint64_t before = source_->desktopChanges();
    ASSERT_TRUE(x_->xdotool({"set_desktop", "1"}));
    EXPECT_TRUE(listSettles([&](auto& l) { return ids(l) == std::vector<uint32_t>{c}; }));
    EXPECT_EQ(source_->desktopChanges(), before + 1);

    // Opacity as 0..1 of the full 32-bit range.
    ASSERT_EQ(x_->run({"xprop", "-id", std::to_string(c), "-f", "_NET_WM_WINDOW_OPACITY", "32c", "-set",
                       "_NET_WM_WINDOW_OPACITY", std::to_string(0xFFFFFFFFu / 25)})
                  .status,
              0);
    EXPECT_TRUE(listSettles([&](auto& l) {
        auto* w = find(l, c);
        return w && w->alpha && std::abs(*w->alpha - 0.04) < 1e-6;
    }));
}

TEST_F(X11Desk, TheDeskKeepsOtherProgramsWindowsButNotOurs) {
    start();
    uint32_t theirs = x_->openXterm(100, 100);
    ASSERT_TRUE(theirs) << x_->error();
    OwnWindow ours(600, 200, 300, 200, {});
    ASSERT_TRUE(listSettles([&](auto& l) { return find(l, ours.id()) != nullptr; }));
    EXPECT_EQ(find(list(), ours.id())->pid, getpid());

    Desk desk(std::make_unique<X11DeskSource>(conn_));
    desk.pollWindows();
    ASSERT_EQ(desk.windows.size(), 1u);
    EXPECT_EQ(desk.windows[0].id, theirs);
}

TEST_F(X11Desk, AShadedWindowShowsOnlyItsTitleBar) {
    start();
    uint32_t a = x_->openXterm(100, 120);
    uint32_t b = x_->openXterm(400, 300);
    ASSERT_TRUE(a && b) << x_->error();
    Desk desk(std::make_unique<X11DeskSource>(conn_));
    desk.pollWindows();
    ASSERT_EQ(desk.windows.size(), 2u);

    // Rolled up, a window is a title bar: nothing to stand on, nothing that hides.
    askState(b, "_NET_WM_STATE_SHADED", true);
    EXPECT_TRUE(XSession::waitFor([&] {
        desk.pollWindows();
        return desk.windows.size() == 1;
    }));
    ASSERT_EQ(desk.windows.size(), 1u);
    EXPECT_EQ(desk.windows[0].id, a);
    for (auto& w : list()) {
        if (w.id == b) {
            EXPECT_LE(w.rect.h, kTop + kBottom) << "what shows of a shaded window";
        }
    }

    askState(b, "_NET_WM_STATE_SHADED", false);
    EXPECT_TRUE(XSession::waitFor([&] {
        desk.pollWindows();
        return desk.windows.size() == 2;
    }));
}

// Without a window manager the test plays its part: it writes the root's lists and a
// panel's struts itself, with values no sane manager would.
TEST_F(X11Desk, OddListsAndStrutsAreReadSafely) {
    start({.width = 1000, .height = 700, .windowManager = false});
    OwnWindow top(50, 60, 300, 200, {nullptr, {}, false});
    OwnWindow panel(0, 0, 10, 10, {nullptr, {}, false});

    // A long stacking list: the window on top comes last and must not be cut off.
    std::vector<uint32_t> stacking(5000, 0x0badbad0u);
    stacking.back() = top.id();
    setRoot("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, stacking);
    auto l = list();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front().id, top.id());
    EXPECT_EQ(l.front().rect, (Rect{50, 60, 300, 200}));

    // Struts reserving more than the whole root say nothing: no top bar over the
    // whole screen, no Dock. The work area then speaks for the bottom edge.
    setRoot("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel.id()});
    setRoot("_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 0, 1000, 650});
    for (uint32_t odd : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 70000u, 1001u}) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 21, "_NET_WM_STRUT_PARTIAL"), nullptr);
        const uint32_t strut[12] = {odd, odd, odd, odd, 0, odd, 0, odd, 0, odd, 0, odd};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel.id(), r->atom, XCB_ATOM_CARDINAL, 32, 12, strut);
        free(r);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);

        auto screens = source_->screens();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0].topInset, 0) << odd;
        auto guess = source_->estimatedDock();
        ASSERT_TRUE(guess) << odd;
        EXPECT_EQ(guess->edge, DockEdge::bottom) << odd;
        EXPECT_EQ(guess->rect, (Rect{0, 650, 1000, 50})) << odd;
    }
    // A work area for a desktop that is not there gives nothing.
    setRoot("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {0xFFFFFFFFu});
    EXPECT_FALSE(source_->estimatedDock());
}

TEST_F(X11Desk, ABottomDockPanelIsTheDockAndATopPanelTheTopInset) {
    start({.width = 1000, .height = 700});
    EXPECT_FALSE(source_->measuredDock());
    EXPECT_FALSE(source_->estimatedDock());

    // A panel along the bottom edge reserving 40 rows, and one along the top reserving 30.
    OwnWindow bottom(0, 660, 1000, 40, {"_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 999}, false});
    OwnWindow top(0, 0, 1000, 30, {"_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 30, 0, 0, 0, 0, 0, 0, 999, 0, 0}, false});
    ASSERT_TRUE(XSession::waitFor([&] {
        return source_->measuredDock().has_value() && source_->screens().front().topInset > 0;
    }));
    auto dock = source_->measuredDock();
    EXPECT_EQ(dock->edge, DockEdge::bottom);
    EXPECT_EQ(dock->rect, (Rect{0, 660, 1000, 40}));

    auto screens = source_->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1000, 700}));
    EXPECT_EQ(screens[0].topInset, 30);

    // Panels are not windows of the desk.
    for (auto& w : list()) EXPECT_EQ(w.layer, WindowInfo::Layer::other) << w.id;

    // The struts alone give the same strip when asked for an estimate.
    auto guess = source_->estimatedDock();
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->edge, DockEdge::bottom);
    EXPECT_EQ(guess->rect, (Rect{0, 660, 1000, 40}));

    Desk desk(std::make_unique<X11DeskSource>(conn_));
    desk.refreshScreens();
    EXPECT_TRUE(desk.pollDock(0));
    ASSERT_TRUE(desk.dock);
    EXPECT_EQ(desk.dock->y, 660 + desk.platterTopInset);
}

// Bars some window managers keep out of the client list (i3's i3bar, framed by i3
// in a container of its own) and top bars that are no window at all (GNOME Shell's,
// seen only in the work area) still bound the desktop.
TEST_F(X11Desk, BarsOutsideTheClientListAndAWorkAreaOnlyTopBarCount) {
    start({.width = 1000, .height = 700, .windowManager = false});
    setRoot("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {});
    EXPECT_FALSE(source_->measuredDock());
    EXPECT_EQ(source_->screens().front().topInset, 0);

    // A container at the bottom holding the bar, as i3 frames it.
    OwnWindow frame(0, 672, 1000, 28, {nullptr, {}, false});
    OwnWindow bar(0, 0, 1000, 28, {"_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 999}, false, frame.id()});
    ASSERT_TRUE(XSession::waitFor([&] { return source_->measuredDock().has_value(); })) << "the bar is not seen";
    EXPECT_EQ(source_->measuredDock()->edge, DockEdge::bottom);
    EXPECT_EQ(source_->measuredDock()->rect, (Rect{0, 672, 1000, 28}));

    setRoot("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {0});
    setRoot("_NET_WORKAREA", XCB_ATOM_CARDINAL, {0, 32, 1000, 640});
    EXPECT_EQ(source_->screens().front().topInset, 32) << "the work area's top bar bounds the sky";
}

TEST_F(X11Desk, ASidePanelLiesAlongItsEdge) {
    start({.width = 1000, .height = 700});
    OwnWindow left(0, 0, 48, 700, {"_NET_WM_WINDOW_TYPE_DOCK", {48, 0, 0, 0, 0, 699, 0, 0, 0, 0, 0, 0}, false});
    ASSERT_TRUE(XSession::waitFor([&] { return source_->measuredDock().has_value(); }));
    EXPECT_EQ(source_->measuredDock()->edge, DockEdge::left);
    EXPECT_EQ(source_->measuredDock()->rect, (Rect{0, 0, 48, 700}));
    EXPECT_EQ(source_->estimatedDock()->edge, DockEdge::left);
}

TEST_F(X11Desk, TwoMonitorsGiveTwoScreensAndThePointerReadsInPoints) {
    start({.width = 1200, .height = 600, .twoMonitors = true});
    auto screens = source_->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 600, 600}));
    EXPECT_EQ(screens[1].frame, (Rect{600, 0, 600, 600}));
    EXPECT_EQ(screens[1].topInset, 0);

    X11PointerSource pointer(conn_, source_.get());
    ASSERT_TRUE(x_->xdotool({"mousemove", "700", "50"}));
    PointerReading p = pointer.read();
    EXPECT_EQ(p.x, 700);
    EXPECT_EQ(p.y, 50);
    EXPECT_FALSE(p.leftDown);
    EXPECT_FALSE(p.altAlone);

    ASSERT_TRUE(x_->xdotool({"mousedown", "1"}));
    EXPECT_TRUE(pointer.read().leftDown);
    ASSERT_TRUE(x_->xdotool({"mouseup", "1"}));
    EXPECT_FALSE(pointer.read().leftDown);

    // Alt counts only when no other modifier is held with it.
    struct Case {
        const char* keys;
        bool altAlone;
    };
    for (Case k : {Case{"alt", true}, Case{"ctrl+alt", false}, Case{"shift+alt", false}, Case{"super+alt", false},
                   Case{"ctrl", false}}) {
        ASSERT_TRUE(x_->xdotool({"keydown", k.keys}));
        EXPECT_EQ(pointer.read().altAlone, k.altAlone) << k.keys;
        ASSERT_TRUE(x_->xdotool({"keyup", k.keys}));
    }
    EXPECT_FALSE(pointer.read().altAlone);
}

// Each monitor maps at its own ratio as Qt maps it: its top-left corner stays put,
// lengths inside it are divided by the ratio. Screens, windows, panels and the pointer
// all follow; a window takes the ratio of the screen under the middle of its top edge.
TEST_F(X11Desk, EachMonitorTurnsItsPixelsIntoPointsAtItsOwnRatio) {
    start({.width = 1200, .height = 600, .twoMonitors = true});
    // A top panel on the left monitor, a bottom one on the right, each reserving its rows.
    OwnWindow top(0, 0, 600, 30, {"_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 30, 0, 0, 0, 0, 0, 0, 599, 0, 0}, false});
    OwnWindow bottom(600, 560, 600, 40,
                     {"_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 600, 1199}, false});
    const uint32_t left = x_->openXterm(100, 120, 30, 8);
    const uint32_t right = x_->openXterm(700, 100, 30, 8);
    const uint32_t across = x_->openXterm(480, 300, 60, 8);  // top-left on the left, middle on the right
    ASSERT_TRUE(left && right && across) << x_->error();
    ASSERT_TRUE(XSession::waitFor([&] {
        return source_->measuredDock().has_value() && source_->screens().front().topInset > 0;
    }));
    std::map<uint32_t, Rect> pixels;  // at ratio 1 points are pixels (checked by the tests above)
    for (const WindowInfo& w : list()) pixels[w.id] = w.rect;
    ASSERT_GT(pixels[across].x, 0);
    ASSERT_LT(pixels[across].x, 600);
    ASSERT_GT(pixels[across].midX(), 600) << "the window meant to span both monitors does not";

    struct Case {
        double asked[2];     // what the ratio function answers for the left and right monitor
        double ratio[2];     // what is used
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{1, 1}, {1, 1}},
        {{2, 1}, {2, 1}},
        {{1, 2}, {1, 2}},
        {{1.5, 1.25}, {1.5, 1.25}},
        {{0, nan}, {1, 1}},       // not usable: counted as 1
        {{-2, 100}, {1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("ratios asked " + std::to_string(k.asked[0]) + ", " + std::to_string(k.asked[1]));
        X11DeskSource scaled(conn_, [&](const X11DeskSource::Monitor& m) {
            if (m.name == "ORVANE-LEFT") return k.asked[0];
            if (m.name == "ORVANE-RIGHT") return k.asked[1];
            ADD_FAILURE() << "a monitor without its RandR name: '" << m.name << "'";
            return 1.0;
        });
        const double rl = k.ratio[0], rr = k.ratio[1];
        // Pixels (x, y, w, h) of the left or the right monitor, in points.
        auto onLeft = [&](double x, double y, double w, double h) { return Rect{x / rl, y / rl, w / rl, h / rl}; };
        auto onRight = [&](double x, double y, double w, double h) {
            return Rect{600 + (x - 600) / rr, y / rr, w / rr, h / rr};
        };

        auto ms = scaled.monitors();
        ASSERT_EQ(ms.size(), 2u);
        EXPECT_EQ(ms[0].ratio, rl);
        EXPECT_EQ(ms[1].ratio, rr);
        auto screens = scaled.screens();
        ASSERT_EQ(screens.size(), 2u);
        EXPECT_EQ(screens[0].frame, onLeft(0, 0, 600, 600));
        EXPECT_EQ(screens[1].frame, onRight(600, 0, 600, 600));
        EXPECT_EQ(screens[0].topInset, 30 / rl);
        EXPECT_EQ(screens[1].topInset, 0);

        auto windows = scaled.windows();
        ASSERT_TRUE(windows);
        for (auto [id, onRightScreen] : {std::pair{left, false}, std::pair{right, true}, std::pair{across, true}}) {
            const Rect& px = pixels[id];
            const WindowInfo* w = find(*windows, id);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->rect, onRightScreen ? onRight(px.x, px.y, px.w, px.h) : onLeft(px.x, px.y, px.w, px.h))
                << "window " << id;
        }

        for (auto dock : {scaled.measuredDock(), scaled.estimatedDock()}) {
            ASSERT_TRUE(dock);
            EXPECT_EQ(dock->edge, DockEdge::bottom);
            EXPECT_EQ(dock->rect, onRight(600, 560, 600, 40));
        }

        X11PointerSource pointer(conn_, &scaled);
        for (auto [x, y] : {std::pair{700, 50}, std::pair{599, 599}, std::pair{600, 0}, std::pair{100, 40}}) {
            ASSERT_TRUE(x_->xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
            const Rect expected = x >= 600 ? onRight(x, y, 0, 0) : onLeft(x, y, 0, 0);
            const PointerReading p = pointer.read();
            EXPECT_EQ(p.x, float(expected.x)) << "pointer at " << x << "," << y;
            EXPECT_EQ(p.y, float(expected.y)) << "pointer at " << x << "," << y;
        }
    }
}

// Without a window manager the test writes the stacking list itself, for a window
// whose top edge lies above every monitor.
TEST_F(X11Desk, AWindowOffEveryMonitorTakesTheNearestMonitorsRatio) {
    start({.width = 1200, .height = 600, .twoMonitors = true, .windowManager = false});
    X11DeskSource scaled(conn_, [](const X11DeskSource::Monitor& m) { return m.name == "ORVANE-RIGHT" ? 2.0 : 1.0; });
    // No window manager: no list to go on, and the desk keeps what it had.
    EXPECT_FALSE(scaled.windows());

    OwnWindow off(1100, -50, 300, 200, {nullptr, {}, false});
    setRoot("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {off.id()});
    auto l = scaled.windows();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ(l->front().rect, (Rect{600 + 500 / 2.0, -50 / 2.0, 150, 100})) << "not at the right monitor's ratio";
}

}  // namespace
