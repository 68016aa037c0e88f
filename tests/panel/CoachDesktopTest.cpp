// The coach in `orvane` itself on a throw-away desktop (Xvfb, openbox, picom, a
// trayer bar along the bottom as the Dock, xterms), driven with xdotool: the lesson's
// capsule stands above the Dock, above the overlay, and lets clicks through to the
// window beneath; the hot key's pause puts the paused notice in its place, which
// leaves on its own.
#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "support/XSession.h"

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After Qt: Xlib's macros would clash with it.
#include "support/XlibProperty.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Windows come and go while the test looks at them: a window gone between listing
// and reading is no failure.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

struct X {
    Display* d = XOpenDisplay(nullptr);
    X() { XSetErrorHandler(ignoreXErrors); }
    ~X() {
        if (d) XCloseDisplay(d);
    }
    // Top-level windows, bottom to top, with their names.
    std::vector<std::pair<Window, std::string>> stack() {
        std::vector<std::pair<Window, std::string>> out;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            std::string name;
            XClassHint cls{};
            if (XGetClassHint(d, kids[i], &cls)) {
                name = cls.res_name ? cls.res_name : "";
                XFree(cls.res_name);
                XFree(cls.res_class);
            }
            char* title = nullptr;
            if (XFetchName(d, kids[i], &title) && title) {
                name += std::string("/") + title;
                XFree(title);
            }
            out.emplace_back(kids[i], name);
        }
        if (kids) XFree(kids);
        return out;
    }
    bool viewable(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    // Index in the stack of the first window whose name holds `part`, or -1.
    int find(const std::string& part, Window* w = nullptr) {
        const auto s = stack();
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].second.find(part) != std::string::npos) {
                if (w) *w = s[i].first;
                return int(i);
            }
        return -1;
    }
    XWindowAttributes attrs(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        return a;
    }
    Window active() {
        auto v = orvane::test::windowProperty32(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return v.empty() ? 0 : v[0];
    }
};

QImage screenshot(XSession& x, const fs::path& file) {
    x.run({"import", "-window", "root", file.string()});
    return QImage(QString::fromStdString(file.string()));
}

// The capsule's dark fill along one row: its leftmost and rightmost column.
std::pair<int, int> darkSpan(const QImage& img, int y) {
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        if (qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60) {
            if (left < 0) left = x;
            right = x;
        }
    }
    return {left, right};
}

} // namespace

TEST(CoachDesktop, TheCapsuleStandsAboveTheDockLetsClicksThroughAndShowsThePausedNotice) {
    XSession x(XSessionOptions{.width = 1280, .height = 800, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    orvane::test::TestHome home("coach", "sceneMode=rain\nwelcomed=true\nlanguage=en\n");
    X xq;
    ASSERT_NE(xq.d, nullptr);

    // The Dock: a bar 768 wide and 40 high, centred along the bottom edge.
    x.spawn({"trayer", "--edge", "bottom", "--align", "center", "--widthtype", "percent", "--width", "60",
             "--height", "40"});
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            for (uint32_t c : x.clients()) {
                char* name = nullptr;
                const bool bar = XFetchName(xq.d, c, &name) && name && std::string(name) == "panel";
                if (name) XFree(name);
                if (bar) return true;
            }
            return false;
        },
        10s))
        << "trayer did not come up";
    const uint32_t under = x.openXterm(300, 560, 80, 10, "under");
    ASSERT_NE(under, 0u) << x.error();
    const uint32_t other = x.openXterm(40, 40, 30, 6, "other");
    ASSERT_NE(other, 0u) << x.error();

    const pid_t orvane = x.spawn({ORVANE_EXE});
    Window coach = 0;
    ASSERT_TRUE(
        XSession::waitFor([&] { return xq.find("orvane coach", &coach) >= 0 && xq.viewable(coach); }, 30s))
        << "no lesson showed once the rain had settled";

    // 104 points above the Dock's top, centred on it; above the overlay. Its rise and
    // fade-in take their time on a loaded machine: waited for, not slept through.
    int cx = 0, cy = 0;
    XWindowAttributes ca{};
    auto placed = [&] {
        Window child;
        XTranslateCoordinates(xq.d, coach, DefaultRootWindow(xq.d), 0, 0, &cx, &cy, &child);
        ca = xq.attrs(coach);
        return ca.width == 640 && ca.height == 72 && cx + 320 == 640 && cy + 58 == 800 - 40 - 104;
    };
    XSession::waitFor(placed, 20s);
    EXPECT_EQ(ca.width, 640);
    EXPECT_EQ(ca.height, 72);
    EXPECT_EQ(cx + 320, 640) << "centred on the Dock";
    EXPECT_EQ(cy + 58, 800 - 40 - 104) << "the capsule's bottom 104 points above the Dock's top";
    EXPECT_GT(xq.find("orvane coach"), xq.find("orvane-overlay")) << "the capsule lies under the overlay";
    EXPECT_TRUE(XSession::waitFor(
        [&] { return home.settings().find("coach.rain.shown=1") != std::string::npos; }, 10s))
        << home.settings();

    // The capsule's dark span along a row, once two screenshots in a row show it alike
    // (its fade has ended) and `good` holds for it.
    const int row = cy + 40;
    auto settledSpan = [&](const char* name, auto&& good) {
        std::pair<int, int> span{-1, -1}, last{-2, -2};
        XSession::waitFor(
            [&] {
                span = darkSpan(screenshot(x, home.root / name), row);
                const bool same = span == last;
                last = span;
                return same && good(span);
            },
            30s);
        return span;
    };
    const auto [stepLeft, stepRight] = settledSpan("step.png", [](std::pair<int, int> s) { return s.first >= 0; });
    ASSERT_GE(stepLeft, 0) << "the capsule is not on the screen";
    EXPECT_NEAR(stepLeft + stepRight, 1279, 4) << "centred";

    // A click on the capsule reaches the xterm beneath it.
    ASSERT_TRUE(x.xdotool({"mousemove", "60", "80", "click", "1"}));
    ASSERT_TRUE(XSession::waitFor([&] { return xq.active() == other; }));
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(stepLeft + 30), std::to_string(row), "click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return xq.active() == under; })) << "the capsule took the click";

    // The hot key pauses: the notice, its text alone, in place of the step.
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    ASSERT_TRUE(
        XSession::waitFor([&] { return home.settings().find("snowing=false") != std::string::npos; }, 10s));
    // Once the cross-fade has ended the notice stands alone, narrower than the step.
    const int stepWidth = stepRight - stepLeft;
    const auto [noticeLeft, noticeRight] = settledSpan(
        "notice.png", [&](std::pair<int, int> s) { return s.first >= 0 && s.second - s.first < stepWidth - 60; });
    ASSERT_GE(noticeLeft, 0) << "no notice on the screen";
    EXPECT_NEAR(noticeLeft + noticeRight, 1279, 4) << "centred";
    // "Paused · Ctrl+Alt+Super+S to resume": about 245 points; the step with its key cap
    // and a longer text is well over 300.
    EXPECT_GT(noticeRight - noticeLeft, 180);
    EXPECT_LT(noticeRight - noticeLeft, 300);
    EXPECT_GT((stepRight - stepLeft) - (noticeRight - noticeLeft), 60);

    // The notice leaves by itself after 2.2 s, fading for 0.5 s.
    EXPECT_TRUE(XSession::waitFor([&] { return !xq.viewable(coach); }, 20s)) << "the notice stayed";

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
}
