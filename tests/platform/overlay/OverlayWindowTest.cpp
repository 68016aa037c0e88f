// The overlay window on a real X server (Xvfb, openbox, picom): what it tells the
// window manager and the compositor, and whether clicks pass through it.
#include <gtest/gtest.h>

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "platform/overlay/OverlayWindow.h"
#include "support/XSession.h"
#include "support/XlibProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

namespace {

using orvane::test::windowProperty32;

// Rectangles of the window's input shape.
int inputRects(Display* d, Window w) {
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    if (r) XFree(r);
    return count;
}

// Drains the display until a button press on our window shows up (or time runs out).
bool pressArrives(OverlayDisplay& od, unsigned long window) {
    return XSession::waitFor(
        [&] {
            for (const auto& c : od.drain())
                if (c.window == window && c.press) return true;
            return false;
        },
        600ms);
}

}  // namespace

TEST(OverlayWindow, IsAnUnfocusedSeeThroughClickThroughWindowAboveTheRest) {
    XSession x(XSessionOptions{.width = 640, .height = 400, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    const uint32_t term = x.openXterm(40, 40, 30, 8);
    ASSERT_NE(term, 0u) << x.error();

    std::string why;
    auto od = OverlayDisplay::open(nullptr, &why);
    ASSERT_TRUE(od) << why;
    EXPECT_TRUE(od->compositorRunning());
    auto w = OverlayWindow::create(*od, PixelRect{0, 0, 640, 400}, &why);
    ASSERT_TRUE(w) << why;
    w->show();
    // The map is checked from another connection: it must be done, not only sent.
    XSync(static_cast<Display*>(od->xlib()), False);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w->id(), &a));
    EXPECT_EQ(a.depth, 32);
    EXPECT_TRUE(a.override_redirect) << "the window manager must not frame, move or focus it";
    EXPECT_EQ(a.map_state, IsViewable);

    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(d, w->id(), &cls));
    EXPECT_STREQ(cls.res_name, "orvane-overlay");
    EXPECT_STREQ(cls.res_class, "Orvane");
    XFree(cls.res_name);
    XFree(cls.res_class);

    XWMHints* hints = XGetWMHints(d, w->id());
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);

    EXPECT_EQ(windowProperty32(d, w->id(), "_NET_WM_BYPASS_COMPOSITOR", XA_CARDINAL), std::vector<unsigned long>{2});
    const auto states = windowProperty32(d, w->id(), "_NET_WM_STATE", XA_ATOM);
    for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                          "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(d, s, False)), states.end()) << s;
    // Not a client of the window manager: no taskbar or pager lists it.
    const auto clients = x.clients();
    EXPECT_EQ(std::find(clients.begin(), clients.end(), w->id()), clients.end());

    // Above the xterm in the stacking order.
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n));
    std::vector<Window> stack(kids, kids + n);
    XFree(kids);
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), w->id());

    // Click-through: an empty input shape, and a click reaches nothing of ours.
    EXPECT_EQ(inputRects(d, w->id()), 0);
    ASSERT_TRUE(x.xdotool({"mousemove", "100", "100", "click", "1"}));
    EXPECT_FALSE(pressArrives(*od, w->id()));

    // Taking clicks: the whole window, and the press arrives.
    w->setTakesClicks(true);
    od->flush();
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, w->id()) >= 1; }, 1s));
    ASSERT_TRUE(x.xdotool({"mousemove", "300", "200", "click", "1"}));
    EXPECT_TRUE(pressArrives(*od, w->id()));

    w->setTakesClicks(false);
    EXPECT_TRUE(XSession::waitFor([&] { return inputRects(d, w->id()) == 0; }, 1s));
    w->hide();
    XSync(static_cast<Display*>(od->xlib()), False);  // the unmap is done before `d` looks
    ASSERT_TRUE(XGetWindowAttributes(d, w->id(), &a));
    EXPECT_EQ(a.map_state, IsUnmapped);
    XCloseDisplay(d);
}

TEST(OverlayWindow, RaisedAgainWhenAManagedWindowComesAboveAndSeesFullScreenWindows) {
    XSession x(XSessionOptions{.width = 640, .height = 400, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    std::string why;
    auto od = OverlayDisplay::open(nullptr, &why);
    ASSERT_TRUE(od) << why;
    auto w = OverlayWindow::create(*od, PixelRect{0, 0, 640, 400}, &why);
    ASSERT_TRUE(w) << why;
    w->show();
    od->watchRoot(true);
    od->drain();
    od->restackNeeded = od->coverageChanged = false;

    // A new managed window: the display notices, the owner raises.
    const uint32_t term = x.openXterm(20, 20, 30, 8);
    ASSERT_NE(term, 0u) << x.error();
    ASSERT_TRUE(XSession::waitFor([&] {
        od->drain();
        return od->restackNeeded;
    }));
    EXPECT_FALSE(od->fullScreenCovers(w->rect()));

    // Full screen over the whole overlay: covered.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = term;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    EXPECT_TRUE(XSession::waitFor([&] { return od->fullScreenCovers(w->rect()); }, 3s));
    // A rectangle wider than the screen is not covered by it.
    EXPECT_FALSE(od->fullScreenCovers(PixelRect{0, 0, 1280, 400}));
    XCloseDisplay(d);
}

TEST(OverlayDisplay, SeesWhetherACompositingManagerRuns) {
    XSession x(XSessionOptions{.width = 320, .height = 200, .windowManager = false, .compositor = false});
    ASSERT_TRUE(x.ok()) << x.error();
    auto od = OverlayDisplay::open();
    ASSERT_TRUE(od);
    EXPECT_FALSE(od->compositorRunning());
    od->drain();
    EXPECT_FALSE(od->compositorChanged);

    // One starts (a client takes the selection), then ends: each change is seen.
    Display* cm = XOpenDisplay(nullptr);
    ASSERT_NE(cm, nullptr);
    const Window w = XCreateSimpleWindow(cm, DefaultRootWindow(cm), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(cm, XInternAtom(cm, "_NET_WM_CM_S0", False), w, CurrentTime);
    XSync(cm, False);
    EXPECT_TRUE(XSession::waitFor([&] {
        od->drain();
        return od->compositorChanged;
    }, 2s));
    EXPECT_TRUE(od->compositorRunning());
    od->compositorChanged = false;
    XCloseDisplay(cm);
    EXPECT_TRUE(XSession::waitFor([&] {
        od->drain();
        return od->compositorChanged;
    }, 2s));
    EXPECT_FALSE(od->compositorRunning());
}

// The panel's and the coach's windows are made anew after each release: those that
// have gone are forgotten when the kept windows are raised, and the others stay.
TEST(OverlayDisplay, ForgetsKeptAboveWindowsThatHaveGone) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    auto od = OverlayDisplay::open();
    ASSERT_TRUE(od);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window first = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, 0, 0);
    const Window second = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, 0, 0);
    XSync(d, False);
    od->keepAbove(first);
    od->keepAbove(second);
    od->keepAbove(second);  // once only
    od->raiseKeptAbove();
    EXPECT_EQ(od->keptAbove(), 2u);
    XDestroyWindow(d, first);
    XSync(d, False);
    od->raiseKeptAbove();
    EXPECT_EQ(od->keptAbove(), 1u);
    XDestroyWindow(d, second);
    XSync(d, False);
    od->raiseKeptAbove();
    EXPECT_EQ(od->keptAbove(), 0u);
    XCloseDisplay(d);
}

// Frames shown through shared memory need no surface of the window's own (a back
// buffer as big as the window); swapped frames make one. Either way the frame
// arrives in the window.
TEST(OverlayWindow, HasAWindowSurfaceOnlyWhenFramesAreSwapped) {
    XSession x(XSessionOptions{.width = 320, .height = 200, .windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    std::string why;
    auto od = OverlayDisplay::open(nullptr, &why);
    ASSERT_TRUE(od) << why;
    for (const char* mode : {"damage", "swap"}) {
        SCOPED_TRACE(mode);
        setenv("ORVANE_PRESENT", mode, 1);
        auto w = OverlayWindow::create(*od, PixelRect{0, 0, 64, 48}, &why);
        unsetenv("ORVANE_PRESENT");
        ASSERT_TRUE(w) << why;
        const bool swap = std::string(mode) == "swap";
        EXPECT_EQ(w->presentMode(), swap ? OverlayWindow::PresentMode::swap : OverlayWindow::PresentMode::damage);
        EXPECT_EQ(w->gl().hasWindowSurface(), swap);
        w->show();
        XSync(static_cast<Display*>(od->xlib()), False);
        auto frame = OffscreenTarget::create(64, 48);
        ASSERT_TRUE(frame);
        frame->clear(1, 0, 0, 1);
        ASSERT_TRUE(w->present(frame->framebuffer(), {{0, 0, 64, 48}}));
        glFinish();
        XSync(static_cast<Display*>(od->xlib()), False);
        Display* d = static_cast<Display*>(od->xlib());
        unsigned long pixel = 0;
        EXPECT_TRUE(XSession::waitFor(
            [&] {
                XImage* img = XGetImage(d, w->id(), 30, 20, 1, 1, AllPlanes, ZPixmap);
                if (!img) return false;
                pixel = XGetPixel(img, 0, 0);
                XDestroyImage(img);
                return (pixel & 0xffffff) == 0xff0000;
            },
            2s))
            << std::hex << pixel;
    }
}
