// `orvane` itself on a throw-away desktop (Xvfb, openbox, picom, xterm, trayer),
// driven with xdotool as a user would: snow over the desktop and on a window's top
// edge, clicks and typing that reach the windows beneath, the Alt gesture that
// takes the click, the hot key, the tray icon, `--panel`, and a second start.
#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "support/XSession.h"

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After Qt: Xlib's macros (Status, None...) would clash with it.
#include "support/XlibProperty.h"
#include "support/XlibWindows.h"
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Home = orvane::test::TestHome;

struct X {
    Display* d = XOpenDisplay(nullptr);
    ~X() {
        if (d) XCloseDisplay(d);
    }
    std::vector<unsigned long> prop(Window w, const char* name, Atom type) {
        return orvane::test::windowProperty32(d, w, name, type);
    }
    // Top-level windows of this WM_CLASS class that are mapped.
    std::vector<Window> mapped(const char* resName) {
        std::vector<Window> out;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            XClassHint cls{};
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
            if (XGetClassHint(d, kids[i], &cls)) {
                if (cls.res_name && std::string(cls.res_name) == resName) out.push_back(kids[i]);
                XFree(cls.res_name);
                XFree(cls.res_class);
            }
        }
        if (kids) XFree(kids);
        return out;
    }
    Window active() {
        auto v = prop(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return v.empty() ? 0 : v[0];
    }
    // The window's frame on the root: x, y of its top-left corner, width.
    void frame(Window w, int* x, int* y, int* width) {
        int cx = 0, cy = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &cx, &cy, &child);
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        auto ext = prop(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
        *x = cx - (ext.size() == 4 ? int(ext[0]) : 0);
        *y = cy - (ext.size() == 4 ? int(ext[2]) : 0);
        *width = a.width + (ext.size() == 4 ? int(ext[0] + ext[1]) : 0);
    }
};

QImage screenshot(XSession& x, const fs::path& file) {
    x.run({"import", "-window", "root", file.string()});
    return QImage(QString::fromStdString(file.string()));
}

// Near-white pixels in a rectangle of the screenshot.
int whitePixels(const QImage& img, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x0 + w); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) > 215) ++n;
        }
    return n;
}

bool exited(pid_t pid, std::chrono::milliseconds within) {
    return XSession::waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, within);
}


// Where a window stands among the root's children, bottom first: the place of its
// top-level ancestor (its frame, for a managed window); -1 when it is not there.
long stackPlace(Display* d, Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    for (Window up = w;; up = parent) {
        if (!XQueryTree(d, up, &root, &parent, &kids, &n)) return -1;
        if (kids) XFree(kids);
        if (parent == root) {
            w = up;
            break;
        }
    }
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return -1;
    long place = -1;
    for (unsigned i = 0; i < n; ++i)
        if (kids[i] == w) place = long(i);
    if (kids) XFree(kids);
    return place;
}

// A mapped window of our own making: override-redirect like a menu or a tooltip,
// or managed with this window type.
Window openWindow(Display* d, int x, int y, bool overrideRedirect, const char* type = nullptr) {
    XSetWindowAttributes a{};
    a.override_redirect = overrideRedirect;
    a.background_pixel = 0x336699;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, 160, 120, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    if (type) {
        const Atom t = XInternAtom(d, type, False);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&t), 1);
    }
    XMapWindow(d, w);
    XFlush(d);
    return w;
}
// How many of a tray icon's pixels stand far (half the grey range) from the tray's
// own colour, read at the icon's corner (the flake leaves its corners clear).
int pixelsStandingOut(const QImage& shot, const orvane::test::WindowBox& icon) {
    const int trayGray = qGray(shot.pixel(icon.x, icon.y));
    int n = 0;
    for (int y = icon.y; y < icon.y + icon.h; ++y)
        for (int x = icon.x; x < icon.x + icon.w; ++x)
            if (std::abs(qGray(shot.pixel(x, y)) - trayGray) >= 128) ++n;
    return n;
}

// The viewable override-redirect windows at the root's top level that are not
// ours (menus, tooltips).
std::vector<Window> popups(Display* d) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        XClassHint cls{};
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
        if (a.width < 40 || a.height < 40) continue;
        bool ours = false;
        if (XGetClassHint(d, kids[i], &cls)) {
            ours = cls.res_name && std::string(cls.res_name).rfind("orvane", 0) == 0;
            XFree(cls.res_name);
            XFree(cls.res_class);
        }
        if (!ours) out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return out;
}

}  // namespace

TEST(Desktop, SnowFallsAndPilesWhileClicksAndTypingReachTheWindowsBeneath) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("snow");
    X xq;
    ASSERT_NE(xq.d, nullptr);

    const uint32_t pile = x.openXterm(430, 200, 30, 8, "pile");
    ASSERT_NE(pile, 0u) << x.error();
    const fs::path typed = home.root / "typed.txt";
    x.spawn({"xterm", "-geometry", "30x6+40+120", "-title", "typing", "-e", "sh", "-c", "cat > " + typed.string()});
    Window typing = 0;
    ASSERT_TRUE(XSession::waitFor([&] {
        for (uint32_t c : x.clients()) {
            char* name = nullptr;
            if (XFetchName(xq.d, c, &name) && name) {
                if (std::string(name) == "typing" && xq.prop(c, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4)
                    typing = c;
                XFree(name);
            }
        }
        return typing != 0;
    }, 10s));
    int px, py, pw;
    xq.frame(pile, &px, &py, &pw);
    const QImage before = screenshot(x, home.root / "before.png");
    ASSERT_FALSE(before.isNull());

    const pid_t orvane = x.spawn({ORVANE_EXE});
    ASSERT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s))
        << "the overlay did not appear";

    // Flakes over the open desktop, a pile along the xterm's top edge. The scene fades
    // in and the pile grows at the pace this machine draws: look until both show.
    const int skyBefore = whitePixels(before, 0, 0, 800, 110);
    const int edgeBefore = whitePixels(before, px + 10, py - 6, pw - 20, 6);
    QImage after;
    int skyAfter = 0, edgeAfter = 0;
    XSession::waitFor([&] {
        after = screenshot(x, home.root / "after.png");
        skyAfter = whitePixels(after, 0, 0, 800, 110);
        edgeAfter = whitePixels(after, px + 10, py - 6, pw - 20, 6);
        return skyAfter > skyBefore + 20 && edgeAfter > edgeBefore + (pw - 20) / 2;
    }, 30s);
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(skyAfter, skyBefore + 20) << "no snow flakes over the desktop";
    EXPECT_GT(edgeAfter, edgeBefore + (pw - 20) / 2) << "no snow piled on the window's top edge";

    // A click through the overlay activates the window beneath; typing reaches it.
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(px + pw / 2), std::to_string(py + 60), "click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return xq.active() == pile; })) << "the click did not reach the xterm";
    int tx, ty, tw;
    xq.frame(typing, &tx, &ty, &tw);
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(tx + tw / 2), std::to_string(ty + 50), "click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return xq.active() == typing; })) << "the click did not reach the xterm";
    ASSERT_TRUE(x.xdotool({"type", "--delay", "20", "snowfall"}));
    ASSERT_TRUE(x.xdotool({"key", "Return"}));
    EXPECT_TRUE(XSession::waitFor([&] {
        std::ifstream in(typed);
        std::string line;
        std::getline(in, line);
        return line == "snowfall";
    })) << "typing did not reach the xterm";

    // Alt held alone: the overlay takes the click, the window beneath never sees it.
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(px + pw / 2), std::to_string(py + 60)}));
    ASSERT_TRUE(x.xdotool({"keydown", "alt"}));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(x.xdotool({"click", "1"}));
    ASSERT_TRUE(x.xdotool({"keyup", "alt"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(xq.active(), typing) << "the Alt click went through to the window beneath";

    // The hot key pauses: the setting is stored and the overlay goes after its fade.
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    EXPECT_TRUE(XSession::waitFor([&] { return home.settings().find("snowing=false") != std::string::npos; }, 3s));
    EXPECT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").empty(); }, 8s))
        << "the overlay stayed after the fade";
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    EXPECT_TRUE(XSession::waitFor([&] { return home.settings().find("snowing=true") != std::string::npos; }, 3s));
    EXPECT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 3s));

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
}

TEST(Desktop, TrayIconPanelRequestAndASecondStartReplacingTheFirst) {
    XSession x(XSessionOptions{.width = 640, .height = 400, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("tray");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    ASSERT_TRUE(XSession::waitFor([&] {
        return XGetSelectionOwner(xq.d, XInternAtom(xq.d, "_NET_SYSTEM_TRAY_S0", False)) != None;
    }, 10s));

    const pid_t first = x.spawn({ORVANE_EXE});
    ASSERT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s));

    // The icon is embedded in the tray: a window of ours whose parent is not the root.
    auto embedded = [&] {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> todo{DefaultRootWindow(xq.d)};
        bool found = false;
        while (!todo.empty() && !found) {
            Window w = todo.back();
            todo.pop_back();
            if (!XQueryTree(xq.d, w, &root, &parent, &kids, &n)) continue;
            for (unsigned i = 0; i < n; ++i) {
                todo.push_back(kids[i]);
                XClassHint cls{};
                if (w != root && XGetClassHint(xq.d, kids[i], &cls)) {
                    XWindowAttributes a;
                    found = found || (std::string(cls.res_name) == "orvane" &&
                                      XGetWindowAttributes(xq.d, kids[i], &a) && a.map_state == IsViewable);
                    XFree(cls.res_name);
                    XFree(cls.res_class);
                }
            }
            if (kids) XFree(kids);
        }
        return found;
    };
    EXPECT_TRUE(XSession::waitFor(embedded, 5s)) << "the tray icon was not embedded";

    // `orvane --panel` asks the running copy for its panel.
    EXPECT_EQ(x.run({ORVANE_EXE, "--panel"}).status, 0);
    // The panel's QML is loaded as it first opens: seconds on a busy machine.
    EXPECT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane").size() == 1; }, 10s)) << "no panel opened";

    // A second start ends the first; one overlay set remains.
    const pid_t second = x.spawn({ORVANE_EXE});
    EXPECT_TRUE(exited(first, 5s)) << "the first copy is still running";
    EXPECT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(xq.mapped("orvane-overlay").size(), 1u);
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second copy must keep running";
}

TEST(Desktop, WithoutACompositorSaysSoOnceAndKeepsRunning) {
    XSession x(XSessionOptions{.width = 320, .height = 200, .compositor = false});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("nocm");
    // Runs until the timeout ends it: the program must not exit for want of a compositor.
    const auto r = x.run({"sh", "-c", std::string("timeout 3 ") + ORVANE_EXE + " 2>&1; echo status=$?"}, 8s);
    EXPECT_NE(r.out.find("no compositing manager"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status=124"), std::string::npos) << r.out;
    size_t count = 0;
    for (size_t at = 0; (at = r.out.find("no compositing manager", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 1u);
}

// The snow lies over windows and panels, never over what opens above them: a menu
// (override-redirect, as toolkits make them) or a notification mapped after the
// overlay stays on top, and a window raised over the snow gets the snow back.
TEST(Desktop, MenusAndNotificationsOpenAboveTheSnow) {
    XSession x(XSessionOptions{.width = 640, .height = 400, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("stacking");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    const uint32_t term = x.openXterm(60, 80, 40, 10, "under");
    ASSERT_NE(term, 0u) << x.error();
    x.spawn({ORVANE_EXE});
    ASSERT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s));
    const Window overlay = xq.mapped("orvane-overlay")[0];
    ASSERT_TRUE(XSession::waitFor([&] { return stackPlace(xq.d, overlay) > stackPlace(xq.d, term); }))
        << "the snow is not over the window";

    const Window menu = openWindow(xq.d, 100, 100, true);
    const Window note = openWindow(xq.d, 400, 40, false, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    ASSERT_TRUE(XSession::waitFor([&] { return stackPlace(xq.d, note) >= 0; }));
    // Give the overlay time to answer the new windows (it used to raise itself over them).
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(stackPlace(xq.d, menu), stackPlace(xq.d, overlay)) << "the snow covers a menu";
    // Where the window manager puts the notification above the window, the snow stays
    // under it too.
    if (stackPlace(xq.d, note) > stackPlace(xq.d, term)) {
        EXPECT_GT(stackPlace(xq.d, note), stackPlace(xq.d, overlay)) << "the snow covers a notification";
    }
    EXPECT_GT(stackPlace(xq.d, overlay), stackPlace(xq.d, term));

    // A window brought to the front goes under the snow again.
    XDestroyWindow(xq.d, menu);
    XFlush(xq.d);
    ASSERT_TRUE(x.xdotool({"windowactivate", std::to_string(term)}));
    EXPECT_TRUE(XSession::waitFor([&] { return stackPlace(xq.d, overlay) > stackPlace(xq.d, term); }))
        << "a raised window stays over the snow";
}

// i3 keeps its bar out of the client list and sets no work area: the bar is still
// the Dock (the snow piles along its top, not over its text), and the tray icon in
// the bar's black tray stands out from it.
TEST(Desktop, OnI3TheBarIsTheDockAndTheTrayIconShows) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true, .manager = orvane::test::WindowManager::i3});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("i3");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    std::vector<orvane::test::WindowBox> bars;
    ASSERT_TRUE(XSession::waitFor([&] { return !(bars = orvane::test::viewableWindowsNamed(xq.d, "bar-0", true)).empty(); }, 10s))
        << "no i3bar";
    const orvane::test::WindowBox bar = bars[0];
    ASSERT_GT(bar.y, 400);
    const QImage before = screenshot(x, home.root / "before.png");
    ASSERT_FALSE(before.isNull());

    x.spawn({ORVANE_EXE});
    ASSERT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s));
    std::vector<orvane::test::WindowBox> icons;
    ASSERT_TRUE(XSession::waitFor([&] { return !(icons = orvane::test::viewableWindowsNamed(xq.d, "orvane", true)).empty(); }, 10s))
        << "the tray icon is not in i3bar's tray";

    // The pile grows along the bar's top edge, within a few rows above it.
    QImage after;
    const int aboveBefore = whitePixels(before, 20, bar.y - 8, bar.w - 40, 8);
    XSession::waitFor([&] {
        after = screenshot(x, home.root / "after.png");
        return whitePixels(after, 20, bar.y - 8, bar.w - 40, 8) > aboveBefore + (bar.w - 40) / 2;
    }, 30s);
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(whitePixels(after, 20, bar.y - 8, bar.w - 40, 8), aboveBefore + (bar.w - 40) / 2)
        << "no snow piled along the bar's top";

    // The icon against the bar: a good share of its pixels far from the bar's colour.
    const orvane::test::WindowBox icon = icons[0];
    EXPECT_GE(pixelsStandingOut(after, icon), icon.w * icon.h / 12) << "the tray icon does not stand out from the bar";
}

// Xfce as it comes: xfwm4 compositing, a dark top panel with the tray and a launcher
// panel along the bottom. The snow piles on the launcher panel, the tray icon reads
// on the dark panel, and the Applications menu opens above the snow.
TEST(Desktop, OnXfceTheLauncherPanelCarriesSnowAndItsMenusStayAbove) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .manager = orvane::test::WindowManager::xfce});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("xfce");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    orvane::test::WindowBox launcher;
    ASSERT_TRUE(XSession::waitFor([&] {
        for (const auto& b : orvane::test::viewableWindowsNamed(xq.d, "xfce4-panel", false))
            if (b.y > 300 && b.w > 100) launcher = b;
        return launcher.w > 0;
    }, 10s)) << "no launcher panel at the bottom";
    const QImage before = screenshot(x, home.root / "before.png");
    ASSERT_FALSE(before.isNull());

    // Off the session bus the icon goes into the panel's tray window as an embedded
    // window that the test can find (on the bus the panel draws the same picture).
    x.spawn({"env", "-u", "DBUS_SESSION_BUS_ADDRESS", ORVANE_EXE});
    ASSERT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane-overlay").size() == 1; }, 10s));
    const Window overlay = xq.mapped("orvane-overlay")[0];
    std::vector<orvane::test::WindowBox> icons;
    ASSERT_TRUE(XSession::waitFor([&] { return !(icons = orvane::test::viewableWindowsNamed(xq.d, "orvane", true)).empty(); }, 10s))
        << "the tray icon is not in Xfce's tray";

    // The icon's embedded window may be mapped before its first picture reaches the
    // screen (a loaded machine): both are waited for.
    QImage after;
    const int aboveBefore = whitePixels(before, launcher.x + 10, launcher.y - 8, launcher.w - 20, 8);
    const orvane::test::WindowBox icon = icons[0];
    XSession::waitFor([&] {
        after = screenshot(x, home.root / "after.png");
        return whitePixels(after, launcher.x + 10, launcher.y - 8, launcher.w - 20, 8) > aboveBefore + (launcher.w - 20) / 2 &&
               pixelsStandingOut(after, icon) >= icon.w * icon.h / 12;
    }, 30s);
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(whitePixels(after, launcher.x + 10, launcher.y - 8, launcher.w - 20, 8), aboveBefore + (launcher.w - 20) / 2)
        << "no snow piled on the launcher panel";
    EXPECT_GE(pixelsStandingOut(after, icon), icon.w * icon.h / 12) << "the tray icon does not stand out from the panel";

    // The Applications menu, at the top panel's left end.
    ASSERT_TRUE(x.xdotool({"mousemove", "40", "12", "click", "1"}));
    std::vector<Window> menus;
    ASSERT_TRUE(XSession::waitFor([&] { return !(menus = popups(xq.d)).empty(); }, 10s)) << "no menu opened";
    std::this_thread::sleep_for(1500ms);  // time for the overlay to answer the menu
    for (Window m : popups(xq.d)) EXPECT_GT(stackPlace(xq.d, m), stackPlace(xq.d, overlay)) << "the snow covers the menu";
    x.run({"import", "-window", "root", (home.root / "menu.png").string()});
}
