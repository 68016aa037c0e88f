// The panel of a real `orvane` on a throw-away desktop (Xvfb, openbox, picom, trayer),
// driven with xdotool: a click on the tray icon opens it under the icon, clicks on a
// card and on the master switch reach orvane.conf, and focus moving to another
// window closes it; it leaves the keyboard and the pointer to the user, works from the
// keyboard, and fits a small screen in every language.
#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "support/TestHome.h"
#include "support/TrayPanel.h"
#include "support/XSession.h"
#include "support/XlibWindows.h"

#include <QDir>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After Qt: Xlib's macros would clash with it.
#include "support/XlibProperty.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using orvane::test::PanelRig;
using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

namespace {

using Box = orvane::test::WindowBox;

struct X {
    Display* d = XOpenDisplay(nullptr);
    ~X() {
        if (d) XCloseDisplay(d);
    }
    std::vector<Box> find(const std::string& name, bool embedded) {
        return orvane::test::viewableWindowsNamed(d, name, embedded);
    }
};

// The program's tray icon, once the tray has embedded it.
bool trayIcon(X& xq, Box& icon) {
    return XSession::waitFor([&] {
        const auto found = xq.find("orvane", true);
        if (found.empty()) return false;
        icon = found.front();
        return true;
    }, 10s);
}

bool openPanel(X& xq, Box& panel, int width = 336) { return orvane::test::findPanel(xq.d, panel, width); }

bool click(XSession& x, int px, int py) {
    return x.xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
}

bool openFromTray(XSession& x, X& xq, const Box& icon, Box& panel, int width = 336) {
    return orvane::test::openPanelFromTray(x, xq.d, icon, panel, width);
}

Window activeWindow(Display* d) {
    const auto v = orvane::test::windowProperty32(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : Window(v.front());
}

std::string shotPath(const std::string& name) {
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/panel-looks"));
    return std::string(ORVANE_BINARY_DIR) + "/panel-looks/" + name + ".png";
}

// Where an item of the panel lies, from the same panel laid out off screen.
QPoint offsetOf(PanelRig& rig, const char* name) {
    QQuickItem* i = rig.item(name);
    if (!i) return {};
    return i->mapToItem(rig.root(), QPointF(i->width() / 2, i->height() / 2)).toPoint();
}

} // namespace

TEST(PanelDesktop, TrayClickOpensThePanelUnderTheIconAndItsClicksReachTheSettings) {
    // The layout the panel will have, measured off screen before the desktop exists.
    QPoint master, rain, size;
    {
        PanelRig rig({{"language", "en"}, {"sceneMode", "snow"}});
        master = offsetOf(rig, "master");
        rain = offsetOf(rig, "card_rain");
        size = QPoint(int(rig.root()->width()), int(rig.root()->height()));
    }
    qunsetenv("QT_QPA_PLATFORM"); // the program under test runs on the desktop
    ASSERT_FALSE(master.isNull());
    ASSERT_FALSE(rain.isNull());

    XSession x(XSessionOptions{.width = 1280, .height = 1024, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    orvane::test::TestHome home("panel", "sceneMode=snow\nwelcomed=true\nlanguage=en\n");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // windows come and go while we look
    x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    const uint32_t other = x.openXterm(40, 520, 40, 8, "elsewhere");
    ASSERT_NE(other, 0u) << x.error();
    x.spawn({ORVANE_EXE});

    std::vector<Box> icons;
    ASSERT_TRUE(XSession::waitFor([&] { return !(icons = xq.find("orvane", true)).empty(); }, 10s))
        << "the tray icon was not embedded";
    const Box icon = icons.front();
    std::vector<Box> panels;
    auto topLevelPanel = [&] {
        panels.clear();
        for (const Box& b : xq.find("orvane", false))
            if (b.w == size.x()) panels.push_back(b);
        return !panels.empty();
    };
    Box opened;
    ASSERT_TRUE(openFromTray(x, xq, icon, opened, size.x())) << "no panel opened";
    // Its height as laid out off screen, give or take a line that wraps differently
    // with the desktop's font settings (the header and the cards sit above any such
    // line), once its first frame has laid it out.
    EXPECT_TRUE(XSession::waitFor([&] { return topLevelPanel() && std::abs(panels.front().h - size.y()) <= 30; }, 2s))
        << panels.front().h << " high, " << size.y() << " off screen";
    const Box panel = panels.front();
    EXPECT_GE(panel.y, icon.y + icon.h) << "the panel is under the icon";
    EXPECT_LE(panel.y, icon.y + icon.h + 12);
    EXPECT_LE(panel.x, icon.x + icon.w / 2);
    EXPECT_LE(panel.x + panel.w, 1280) << "inside the screen";

    // A screenshot shows it whole: its background, not the desktop's, fills its box.
    const std::string shot = std::string(ORVANE_BINARY_DIR) + "/panel-looks/desktop.png";
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/panel-looks"));
    x.run({"import", "-window", "root", shot});
    const QImage screen(QString::fromStdString(shot));
    ASSERT_FALSE(screen.isNull());
    const QRgb corner = screen.pixel(panel.x + 4, panel.y + panel.h - 4);
    int same = 0;
    for (int y = panel.y + 2; y < panel.y + panel.h - 2; y += 7)
        same += screen.pixel(panel.x + 3, y) == corner && screen.pixel(panel.x + panel.w - 3, y) == corner;
    EXPECT_GT(same, (panel.h - 4) / 7 - 3) << "the panel's edges are its own background all along";

    // Snow is drawn under the panel, never over it.
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            x.run({"import", "-window", "root", shot});
            const QImage again(QString::fromStdString(shot));
            int clean = 0;
            for (int y = panel.y + 2; y < panel.y + panel.h - 2; y += 7)
                clean += again.pixel(panel.x + 3, y) == corner;
            return clean == (panel.h - 4 + 6) / 7;
        },
        3s))
        << "snow over the panel";

    // The master switch pauses; a card picks its scene (and resumes).
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(panel.x + master.x()),
                           std::to_string(panel.y + master.y()), "click", "1"}));
    EXPECT_TRUE(
        XSession::waitFor([&] { return home.settings().find("snowing=false") != std::string::npos; }, 3s))
        << home.settings() << " master at " << master.x() << "," << master.y();
    ASSERT_TRUE(x.xdotool(
        {"mousemove", std::to_string(panel.x + rain.x()), std::to_string(panel.y + rain.y()), "click", "1"}));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            const std::string s = home.settings();
            return s.find("sceneMode=rain") != std::string::npos &&
                   s.find("snowing=true") != std::string::npos;
        },
        3s))
        << home.settings();
    EXPECT_TRUE(topLevelPanel()) << "clicks inside keep the panel open";

    // A click on another window closes it.
    ASSERT_TRUE(x.xdotool({"mousemove", "120", "600", "click", "1"}));
    EXPECT_TRUE(XSession::waitFor([&] { return !topLevelPanel(); }, 3s)) << "the panel stayed open";
}

TEST(PanelDesktop, TheOpenPanelLeavesTheKeyboardAndThePointerToTheUser) {
    qunsetenv("QT_QPA_PLATFORM");
    XSession x(XSessionOptions{.width = 1280, .height = 720, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    // The second song playing: the longest title.
    orvane::test::TestHome home("panel-keys",
                                "sceneMode=snow\nwelcomed=true\nlanguage=en\nmusic=true\ntrack=1\n");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});

    // A terminal the user types into, and another window.
    const std::string typed = (home.root / "typed.txt").string();
    x.spawn({"xterm", "-geometry", "60x8+40+420", "-title", "typing", "-e", "sh", "-c", "exec cat > " + typed});
    const uint32_t other = x.openXterm(760, 420, 40, 8, "elsewhere");
    ASSERT_NE(other, 0u) << x.error();
    ASSERT_TRUE(XSession::waitFor(
        [&] { return x.run({"xdotool", "search", "--onlyvisible", "--name", "^typing$"}).status == 0; }, 10s));
    ASSERT_TRUE(click(x, 200, 470)); // into the terminal: it has the keyboard
    // On a busy machine the window manager may take a moment to hand it over.
    ASSERT_TRUE(XSession::waitFor([&] { return x.run({"xdotool", "getactivewindow", "getwindowname"}).out == "typing\n"; }, 10s))
        << "the terminal did not get the keyboard";
    auto lines = [&](int from, int to) {
        std::string text;
        for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\n";
        return text;
    };

    // The panel opens by itself while the user types.
    setenv("ORVANE_OPEN_PANEL", "1", 1);
    x.spawn({ORVANE_EXE});
    unsetenv("ORVANE_OPEN_PANEL");
    ASSERT_TRUE(x.xdotool({"type", "--delay", "12", lines(1, 12)}));
    Box panel;
    ASSERT_TRUE(XSession::waitFor([&] { return openPanel(xq, panel); }, 20s)) << "the panel did not open";
    ASSERT_TRUE(x.xdotool({"type", "--delay", "12", lines(13, 24)}));
    std::string got;
    EXPECT_TRUE(XSession::waitFor([&] { return (got = orvane::test::TestHome::read(typed)) == lines(1, 24); }, 5s))
        << "typed:\n" << lines(1, 24) << "arrived:\n" << got;
    EXPECT_TRUE(openPanel(xq, panel)) << "the panel stays open while the user types elsewhere";

    // A click on the other window closes the panel and reaches that window.
    ASSERT_TRUE(click(x, 860, 470));
    EXPECT_TRUE(XSession::waitFor([&] { return !openPanel(xq, panel); }, 3s)) << "the panel stayed open";
    EXPECT_TRUE(XSession::waitFor([&] { return activeWindow(xq.d) == other; }, 3s))
        << "the click did not reach the window it was aimed at";

    // Opened from the tray: the hot key works while it is open, and so do its keys.
    Box icon;
    ASSERT_TRUE(trayIcon(xq, icon));
    ASSERT_TRUE(openFromTray(x, xq, icon, panel)) << "no panel 336 wide";
    EXPECT_GE(panel.y, icon.y + icon.h);
    EXPECT_LE(panel.y + panel.h, 720) << "taller than the screen";
    std::this_thread::sleep_for(300ms); // the panel takes the focus
    x.run({"import", "-window", "root", "-crop",
           std::to_string(panel.w) + "x" + std::to_string(panel.h) + "+" + std::to_string(panel.x) + "+" +
               std::to_string(panel.y),
           shotPath("desktop_720_en_top")});
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(panel.x + panel.w / 2), std::to_string(panel.y + panel.h / 2),
                           "click", "--repeat", "8", "--delay", "40", "5"}));
    std::this_thread::sleep_for(400ms);
    x.run({"import", "-window", "root", "-crop",
           std::to_string(panel.w) + "x" + std::to_string(panel.h) + "+" + std::to_string(panel.x) + "+" +
               std::to_string(panel.y),
           shotPath("desktop_720_en_song2")});
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    EXPECT_TRUE(XSession::waitFor([&] { return home.settings().find("snowing=false") != std::string::npos; }, 3s))
        << "the hot key is dead while the panel is open";
    EXPECT_TRUE(openPanel(xq, panel));
    // Tab reaches the master switch first; Space turns it back on.
    ASSERT_TRUE(x.xdotool({"key", "Tab", "space"}));
    EXPECT_TRUE(XSession::waitFor([&] { return home.settings().find("snowing=true") != std::string::npos; }, 3s))
        << home.settings();
    ASSERT_TRUE(x.xdotool({"key", "Escape"}));
    EXPECT_TRUE(XSession::waitFor([&] { return !openPanel(xq, panel); }, 3s)) << "Escape did not close it";
}

// The panel above a tray along the bottom of a 1280 x 720 screen, in the three
// languages (chosen from its own menu with the keyboard), with and without the notice
// that no compositor runs: whole on the screen, clear of the tray, and placed again
// each time its height changes. Screenshots land in panel-looks/.
TEST(PanelDesktop, FitsA720ScreenInEveryLanguageAndIsPlacedAgainWhenItsHeightChanges) {
    qunsetenv("QT_QPA_PLATFORM");
    for (const bool compositor : {true, false}) {
        SCOPED_TRACE(compositor ? "with a compositor" : "no compositor: the notice");
        XSession x(XSessionOptions{.width = 1280, .height = 720, .compositor = compositor});
        ASSERT_TRUE(x.ok()) << x.error();
        // A scene whose panel fits without scrolling, so that its height follows the language.
        orvane::test::TestHome home("panel-720", "sceneMode=qixi\nwelcomed=true\nlanguage=en\n");
        X xq;
        ASSERT_NE(xq.d, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        x.spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"});
        x.spawn({ORVANE_EXE});
        Box icon, panel;
        ASSERT_TRUE(trayIcon(xq, icon)) << "the tray icon was not embedded";
        ASSERT_TRUE(openFromTray(x, xq, icon, panel)) << "no panel opened";
        std::this_thread::sleep_for(300ms);

        struct Step {
            const char* id;
            int downs; // from the menu's top: the system entry, then past the separator
        };
        std::set<int> heights;
        for (const Step& step : {Step{"en", 0}, Step{"hans", 2}, Step{"hant", 3}}) {
            SCOPED_TRACE(step.id);
            if (step.downs > 0) {
                // Shift+Tab twice from the panel reaches the language menu; later, the
                // keys are still on it.
                if (std::string(step.id) == "hans") {
                    ASSERT_TRUE(x.xdotool({"key", "shift+Tab", "shift+Tab"}));
                }
                std::vector<std::string> keys{"key", "--delay", "60", "space"};
                for (int n = 0; n < step.downs; ++n) keys.push_back("Down");
                keys.push_back("space");
                ASSERT_TRUE(x.xdotool(keys));
                ASSERT_TRUE(XSession::waitFor(
                    [&] { return home.settings().find(std::string("language=") + step.id) != std::string::npos; }, 3s))
                    << home.settings();
            }
            // Settled where it belongs: its bottom 4 px above the icon, whole on the screen.
            std::this_thread::sleep_for(400ms); // the new texts laid out
            const bool placed = XSession::waitFor(
                [&] { return openPanel(xq, panel) && panel.y + panel.h == icon.y - 4; }, 3s);
            EXPECT_TRUE(placed) << "panel " << panel.y << "+" << panel.h << ", icon at " << icon.y;
            EXPECT_GE(panel.y, 0) << "taller than the screen";
            EXPECT_LE(panel.y + panel.h, icon.y) << "over the tray";
            heights.insert(panel.h);
            x.run({"import", "-window", "root", "-crop",
                   std::to_string(panel.w + 40) + "x" + std::to_string(720 - std::max(0, panel.y - 20)) + "+" +
                       std::to_string(panel.x - 20) + "+" + std::to_string(std::max(0, panel.y - 20)),
                   shotPath(std::string("desktop_720_") + step.id + (compositor ? "" : "_notice"))});
        }
        EXPECT_GE(heights.size(), 2u) << "no language changed the panel's height";
    }
}

// The panel at twice the scale, the second song playing: a screenshot for a person.
TEST(PanelDesktop, LooksWholeAtTwiceTheScale) {
    qunsetenv("QT_QPA_PLATFORM");
    XSession x(XSessionOptions{.width = 2560, .height = 1440, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    orvane::test::TestHome home("panel-2x", "sceneMode=snow\nwelcomed=true\nlanguage=hans\nmusic=true\ntrack=1\n");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "48"});
    setenv("QT_SCALE_FACTOR", "2", 1);
    x.spawn({ORVANE_EXE});
    unsetenv("QT_SCALE_FACTOR");
    Box icon, panel;
    ASSERT_TRUE(trayIcon(xq, icon));
    ASSERT_TRUE(openFromTray(x, xq, icon, panel, 672)) << "no panel 672 px wide";
    std::this_thread::sleep_for(600ms); // laid out at its size
    ASSERT_TRUE(openPanel(xq, panel, 672));
    EXPECT_GE(panel.y, icon.y + icon.h);
    EXPECT_LE(panel.y + panel.h, 1440);
    x.run({"import", "-window", "root", "-crop",
           std::to_string(panel.w) + "x" + std::to_string(panel.h) + "+" + std::to_string(panel.x) + "+" +
               std::to_string(panel.y),
           shotPath("desktop_2x_hans")});
    // The wheel brings the music row, with the second song, into sight.
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(panel.x + panel.w / 2), std::to_string(panel.y + panel.h / 2),
                           "click", "--repeat", "8", "--delay", "40", "5"}));
    std::this_thread::sleep_for(600ms);
    x.run({"import", "-window", "root", "-crop",
           std::to_string(panel.w) + "x" + std::to_string(panel.h) + "+" + std::to_string(panel.x) + "+" +
               std::to_string(panel.y),
           shotPath("desktop_2x_hans_song2")});
}
