// The panel of a real `orvane` on a throw-away desktop (Xvfb, openbox, picom, trayer),
// driven with xdotool: a click on the tray icon opens it under the icon, clicks on a
// card and on the master switch reach orvane.conf, and focus moving to another
// window closes it.
#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "support/TestHome.h"
#include "support/XSession.h"
#include "support/XlibWindows.h"

#include <QDir>
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <string>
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
    ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(icon.x + icon.w / 2),
                           std::to_string(icon.y + icon.h / 2), "click", "1"}));
    std::vector<Box> panels;
    auto topLevelPanel = [&] {
        panels.clear();
        for (const Box& b : xq.find("orvane", false))
            if (b.w == size.x()) panels.push_back(b);
        return !panels.empty();
    };
    ASSERT_TRUE(XSession::waitFor(topLevelPanel, 5s)) << "no panel opened";
    const Box panel = panels.front();
    // Its height as laid out off screen, give or take a line that wraps differently
    // with the desktop's font settings (the header and the cards sit above any such line).
    EXPECT_NEAR(panel.h, size.y(), 30);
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
