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
    EXPECT_TRUE(XSession::waitFor([&] { return xq.mapped("orvane").size() == 1; }, 3s)) << "no panel opened";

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
