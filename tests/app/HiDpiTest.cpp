// The overlays on high-density screens, on a real X server (Xvfb split into two RandR
// monitors of 640 x 400 pixels, picom, openbox where windows are needed): each
// overlay covers its monitor's every pixel and draws the world at the device pixel
// ratio Qt gives that screen (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, Xft.dpi), and
// windows, piles and the pointer land on the same pixels at 1x and 2x.
#include <gtest/gtest.h>

#include "app/Controller.h"
#include "core/Settings.h"
#include "platform/gl/OffscreenTarget.h"
#include "support/XSession.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
// After Qt: Xlib's macros would clash with it.
#include "support/XlibProperty.h"

using orvane::test::XSession;
using orvane::test::XSessionOptions;

namespace {

constexpr int kMonitorW = 640, kMonitorH = 400;  // each of the two monitors, pixels

// An environment variable set for as long as this lives, then put back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// How a desktop asks for its density.
struct Density {
    const char* scaleFactor = nullptr;   // QT_SCALE_FACTOR
    const char* screenFactors = nullptr; // QT_SCREEN_SCALE_FACTORS
    const char* xftDpi = nullptr;        // Xft.dpi in the X resources
};

// Two monitors side by side.
XSessionOptions twoMonitors(bool windowManager) {
    return {.width = 2 * kMonitorW, .height = kMonitorH, .twoMonitors = true, .windowManager = windowManager,
            .compositor = true};
}

// Qt started on a desktop with the density asked for.
struct ScaledQt {
    EnvVar scale, screens;
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    std::unique_ptr<QGuiApplication> app;
    ScaledQt(XSession& x, const Density& d)
        : scale("QT_SCALE_FACTOR", d.scaleFactor), screens("QT_SCREEN_SCALE_FACTORS", d.screenFactors) {
        if (d.xftDpi && x.run({"sh", "-c", std::string("echo 'Xft.dpi: ") + d.xftDpi + "' | xrdb -merge"}).status != 0)
            return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QScreen* screen(const char* name) {
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == name) return s;
        return nullptr;
    }
};

// The least snow falling and nobody about: the piles are most of what is drawn.
std::unique_ptr<Settings> stillSettings() {
    auto store = std::make_unique<MemorySettingsStore>();
    store->write("sceneMode", "snow");
    store->write("amount", "0");
    store->write("snowmen", "false");
    return std::make_unique<Settings>(std::move(store));
}

Controller::Options quiet(Controller::Clock clock) {
    Controller::Options o;
    o.clock = std::move(clock);
    o.sound = false;
    return o;
}

// A monitor's pixels in world points, as Qt maps them: the monitor keeps its
// top-left corner (the primary's is the world's origin), lengths shrink by its ratio.
WorldRect pointsOf(double monitorX, double ratio, double x, double y, double w, double h) {
    return {monitorX + (x - monitorX) / ratio, y / ratio, w / ratio, h / ratio};
}

void expectNear(const WorldRect& got, const WorldRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.width, want.width, 1e-9) << what;
    EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

WorldRect worldRect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// A client window's frame (decorations included) in root pixels.
WorldRect framePixels(Display* d, Window w) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    auto e = orvane::test::windowProperty32(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
    if (e.size() != 4) e.assign(4, 0);
    return {double(x - a.border_width - long(e[0])), double(y - a.border_width - long(e[2])),
            double(a.width + 2 * a.border_width + long(e[0] + e[1])),
            double(a.height + 2 * a.border_width + long(e[2] + e[3]))};
}

// What an overlay window holds, read back from the X server.
class WindowPicture {
public:
    WindowPicture(Display* d, Window w, int width, int height)
        : image_(XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap)) {}
    ~WindowPicture() {
        if (image_) XDestroyImage(image_);
    }
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;
    bool ok() const { return image_ && image_->depth == 32; }
    bool opaque(int x, int y) const { return (XGetPixel(image_, x, y) >> 24) >= 128; }
    // Opaque pixels in column x, counted up from row y (down: from row y downward)
    // while they last.
    int run(int x, int y, bool down = false) const {
        int n = 0;
        while (y + (down ? n : -n) >= 0 && y + (down ? n : -n) < image_->height && opaque(x, y + (down ? n : -n)))
            ++n;
        return n;
    }
    // The same over eleven columns around x, the middle value: a falling flake that
    // crosses one column does not count.
    int medianRun(int x, int y, bool down = false) const {
        std::vector<int> runs;
        for (int dx = -10; dx <= 10; dx += 2) runs.push_back(run(x + dx, y, down));
        std::nth_element(runs.begin(), runs.begin() + 5, runs.end());
        return runs[5];
    }

private:
    XImage* image_;
};

}  // namespace

// Every way of asking for a density, each on a desktop of its own.
struct DensityCase {
    const char* name;
    Density density;
    double ratio[2];  // left, right
    bool asQt;        // Qt's own geometry is sane (a refused ratio leaves Qt's broken)
};

void PrintTo(const DensityCase& k, std::ostream* os) { *os << k.name; }

class HiDpiDensity : public testing::TestWithParam<DensityCase> {};

// The overlay of each screen takes its screen's ratio, covers the whole monitor in
// pixels and looks at the world points Qt gives that screen; the pointer reads as
// Qt reads it.
TEST_P(HiDpiDensity, EachOverlayDrawsAtItsScreensRatioOverTheWholeMonitor) {
    const DensityCase& k = GetParam();
    XSession x(twoMonitors(false));
    ASSERT_TRUE(x.ok()) << x.error();
    ScaledQt qt(x, k.density);
    ASSERT_TRUE(qt.app) << "the X resources could not be set";
    auto settings = stillSettings();
    double t = 1000;
    std::string why;
    auto c = Controller::create(*settings, quiet([&t] { return t; }), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    for (int i = 0; i < 5; ++i) {
        t += 1.0 / 30;
        c->frame();
    }

    const char* names[2] = {"ORVANE-LEFT", "ORVANE-RIGHT"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        OverlayView& v = c->view(i);
        const double r = k.ratio[i], mx = double(i) * kMonitorW;
        EXPECT_EQ(v.scale(), float(r));
        EXPECT_EQ(v.window().rect(), (PixelRect{int(mx), 0, kMonitorW, kMonitorH})) << "the whole monitor";
        ASSERT_NE(v.picture(), nullptr);
        EXPECT_EQ(v.picture()->width(), kMonitorW);
        EXPECT_EQ(v.picture()->height(), kMonitorH);
        const WorldRect want = pointsOf(mx, r, mx, 0, kMonitorW, kMonitorH);
        expectNear(v.screenRect(), want, "the view's screen");
        expectNear(worldRect(c->world().desk.screens[i]), want, "the world's screen");
        if (k.asQt) {
            QScreen* s = qt.screen(names[i]);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->devicePixelRatio(), r) << "Qt itself";
            // Qt rounds its sizes to whole device-independent pixels.
            const QRect g = s->geometry();
            EXPECT_NEAR(v.screenRect().x, g.x(), 0.5);
            EXPECT_NEAR(v.screenRect().y, g.y(), 0.5);
            EXPECT_NEAR(v.screenRect().width, g.width(), 0.5);
            EXPECT_NEAR(v.screenRect().height, g.height(), 0.5);
        }
    }

    // The pointer over the right monitor, in its points.
    ASSERT_TRUE(x.xdotool({"mousemove", "900", "300"}));
    for (int i = 0; i < 3; ++i) {
        t += 1.0 / 30;
        c->frame();
    }
    const WorldRect p = pointsOf(kMonitorW, k.ratio[1], 900, 300, 0, 0);
    EXPECT_FLOAT_EQ(c->world().cursor.x, float(p.x));
    EXPECT_FLOAT_EQ(c->world().cursor.y, float(p.y));
}

INSTANTIATE_TEST_SUITE_P(
    HiDpi, HiDpiDensity,
    testing::Values(DensityCase{"Plain", {}, {1, 1}, true},
                    DensityCase{"QtScaleFactor2", {.scaleFactor = "2"}, {2, 2}, true},
                    DensityCase{"QtScreenScaleFactorsLeft2", {.screenFactors = "ORVANE-LEFT=2;ORVANE-RIGHT=1"},
                                {2, 1}, true},
                    DensityCase{"XftDpi192", {.xftDpi = "192"}, {2, 2}, true},
                    DensityCase{"XftDpi144", {.xftDpi = "144"}, {1.5, 1.5}, true},
                    DensityCase{"QtScaleFactor0IsRefused", {.scaleFactor = "0"}, {1, 1}, false}),
    [](const testing::TestParamInfo<DensityCase>& info) { return std::string(info.param.name); });

// One screen at 2x beside one at 1x: a window's ledge is its frame in the points of
// the screen under the middle of its top edge, its pile sits on its top edge in the
// overlay's pixels, and a pile of the same depth is twice as many pixels high at 2x.
TEST(HiDpi, WindowsAndPilesLandOnTheirPixelsWhenTheScreensDiffer) {
    XSession x(twoMonitors(true));
    ASSERT_TRUE(x.ok()) << x.error();
    ScaledQt qt(x, {.screenFactors = "ORVANE-LEFT=2;ORVANE-RIGHT=1"});
    ASSERT_TRUE(qt.app);
    // At 2x a window needs twice the pixels to reach the desk's least size in points.
    const uint32_t left = x.openXterm(100, 120, 45, 10);
    const uint32_t right = x.openXterm(800, 90, 30, 6);
    const uint32_t across = x.openXterm(500, 250, 50, 4);  // top-left on the left, middle on the right
    ASSERT_TRUE(left && right && across) << x.error();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);

    auto settings = stillSettings();
    double t = 1000;
    std::string why;
    auto c = Controller::create(*settings, quiet([&t] { return t; }), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    World& w = c->world();
    auto frames = [&](double seconds) {
        for (double end = t + seconds; t < end;) {
            t += 1.0 / 30;
            c->frame();
        }
    };
    frames(1);  // the windows' ledges are made, with a little snow on them

    struct Placed {
        uint32_t id;
        size_t screen;  // whose ratio it takes
    };
    for (const Placed& p : {Placed{left, 0}, Placed{right, 1}, Placed{across, 1}}) {
        SCOPED_TRACE("window " + std::to_string(p.id));
        const WorldRect px = framePixels(d, p.id);
        const double mx = double(p.screen) * kMonitorW, r = p.screen == 0 ? 2 : 1;
        ASSERT_EQ(px.x + px.width / 2 >= kMonitorW, p.screen == 1) << "the window is not where the case needs it";
        ASSERT_EQ(w.winSurf.count(p.id), 1u) << "no ledge";
        expectNear(worldRect(w.winSurf.at(p.id)->rect), pointsOf(mx, r, px.x, px.y, px.width, px.height),
                   "the ledge");
    }

    // The snow on a window stands on its top edge, tucked under it by a few points at
    // most.
    for (const Placed& p : {Placed{left, 0}, Placed{right, 1}}) {
        SCOPED_TRACE("window " + std::to_string(p.id));
        OverlayView& v = c->view(p.screen);
        WindowPicture pic(d, v.window().id(), kMonitorW, kMonitorH);
        ASSERT_TRUE(pic.ok());
        const WorldRect px = framePixels(d, p.id);
        const int col = int(px.x + px.width / 2) - v.window().rect().x, top = int(px.y);
        EXPECT_GT(pic.medianRun(col, top - 1), 0) << "no snow right above the window's top edge";
        EXPECT_LE(pic.medianRun(col, top, true), 4 * v.scale()) << "snow reaches into the window";
    }

    // The same depth on both grounds, where no window stands.
    for (auto& g : w.grounds)
        for (float& h : g->h) h = 12;
    frames(0.5);
    int heights[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        WindowPicture pic(d, c->view(i).window().id(), kMonitorW, kMonitorH);
        ASSERT_TRUE(pic.ok());
        heights[i] = pic.medianRun(560, kMonitorH - 1);
    }
    EXPECT_NEAR(heights[1], 12, 3) << "the 1x ground pile";
    EXPECT_NEAR(heights[0], 2 * heights[1], 2) << "the 2x ground pile is not twice as high (" << heights[0]
                                               << " pixels against " << heights[1] << ")";
    XCloseDisplay(d);
}

// A monitor replaced by one that Qt draws at another ratio: the overlays are rebuilt
// and the new one draws at its ratio.
TEST(HiDpi, AScreenThatComesBackAtAnotherRatioIsDrawnAtIt) {
    XSession x(twoMonitors(false));
    ASSERT_TRUE(x.ok()) << x.error();
    ScaledQt qt(x, {.screenFactors = "ORVANE-WIDE=2"});
    ASSERT_TRUE(qt.app);
    auto settings = stillSettings();
    std::string why;
    auto c = Controller::create(*settings, quiet({}), &why);
    ASSERT_TRUE(c) << why;
    ASSERT_EQ(c->viewCount(), 2u);
    ASSERT_EQ(c->view(1).scale(), 1.f);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    XRRDeleteMonitor(d, root, XInternAtom(d, "ORVANE-RIGHT", False));
    XRRMonitorInfo* wide = XRRAllocateMonitor(d, 0);
    wide->name = XInternAtom(d, "ORVANE-WIDE", False);
    wide->x = kMonitorW;
    wide->width = kMonitorW;
    wide->height = kMonitorH;
    wide->mwidth = kMonitorW / 4;
    wide->mheight = kMonitorH / 4;
    XRRSetMonitor(d, root, wide);
    XRRFreeMonitors(wide);
    XSync(d, False);
    XCloseDisplay(d);

    ASSERT_TRUE(XSession::waitFor([&] {
        QCoreApplication::processEvents();
        return c->viewCount() == 2 && c->view(1).scale() == 2.f;
    }, std::chrono::seconds(5))) << "the new screen's ratio was not taken";
    EXPECT_EQ(c->view(1).window().rect(), (PixelRect{kMonitorW, 0, kMonitorW, kMonitorH}));
    expectNear(c->view(1).screenRect(), pointsOf(kMonitorW, 2, kMonitorW, 0, kMonitorW, kMonitorH), "the new view");
    expectNear(worldRect(c->world().desk.screens[1]), c->view(1).screenRect(), "the world's screen");
    EXPECT_EQ(c->view(0).scale(), 1.f);
}
