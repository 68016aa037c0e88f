// The snowmen on a real desktop (Xvfb, openbox, picom), driven by xdotool as a user
// would: a press on a snowman picks it up and a release drops it on a window; a
// window dragged with a rider on it carries the rider. Where the residents are is
// read from the cast's state dump (ORVANE_STATE).
#include "support/TestHome.h"
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using orvane::test::TestHome;
using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;

namespace {

// One resident line of the dump: "id x y act stage hat=...".
struct Resident {
    int id = 0, x = 0, y = 0;
    std::string act;
};

std::vector<Resident> residents(const std::string& dump) {
    std::vector<Resident> out;
    std::istringstream in(dump);
    std::string line;
    std::getline(in, line);  // "balls ... shots ... splats ... clumps ..."
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Resident r;
        if (line.rfind("surf ", 0) == 0 || !(f >> r.id >> r.x >> r.y >> r.act)) continue;
        out.push_back(r);
    }
    return out;
}

std::optional<Resident> byId(const std::string& dump, int id) {
    for (const Resident& r : residents(dump))
        if (r.id == id) return r;
    return std::nullopt;
}

// Standing on a window whose frame's top is at y: on its snow, a few points above.
bool onTop(const Resident& r, int y) { return r.y <= y + 2 && r.y >= y - 16; }

// The top-left corner of a client's frame on the root window.
void frameCorner(Display* d, Window w, int* x, int* y) {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 4) {
        const long* e = reinterpret_cast<const long*>(data);
        *x -= int(e[0]);
        *y -= int(e[2]);
    }
    if (data) XFree(data);
}

}  // namespace

TEST(PlayOnDesktop, ASnowmanPickedUpDroppedOnAWindowRidesItWhenDragged) {
    XSession x(XSessionOptions{.width = 800, .height = 500, .compositor = true});
    ASSERT_TRUE(x.ok()) << x.error();
    TestHome home("play");
    const std::filesystem::path state = home.root / "state.txt";
    setenv("ORVANE_STATE", state.c_str(), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);

    const uint32_t term = x.openXterm(300, 200, 40, 8, "ledge");
    ASSERT_NE(term, 0u) << x.error();
    const pid_t orvane = x.spawn({ORVANE_EXE});
    unsetenv("ORVANE_STATE");

    // A snowman that has risen and stands on the ground.
    std::optional<Resident> man;
    ASSERT_TRUE(XSession::waitFor([&] {
        for (const Resident& r : residents(TestHome::read(state)))
            if ((r.act == "idle" || r.act == "walk") && r.y > 400) man = r;
        return man.has_value();
    }, 40s)) << "no snowman rose: " << TestHome::read(state);

    // Pressed on its body, it is carried; the press follows it while it walks.
    bool carried = false;
    for (int tries = 0; tries < 5 && !carried; ++tries) {
        const Resident now = byId(TestHome::read(state), man->id).value_or(*man);
        ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(now.x), std::to_string(now.y - 12)}));
        std::this_thread::sleep_for(300ms);  // the overlay takes clicks once the pointer is on a resident
        ASSERT_TRUE(x.xdotool({"mousedown", "1"}));
        carried = XSession::waitFor([&] {
            const auto r = byId(TestHome::read(state), man->id);
            return r && r->act == "carried";
        }, 3s);
        if (!carried) { ASSERT_TRUE(x.xdotool({"mouseup", "1"})); }
    }
    ASSERT_TRUE(carried) << "a press on the snowman did not pick it up: " << TestHome::read(state);

    // Carried over the window and let go: it lands on the window's top edge.
    int wx = 0, wy = 0;
    frameCorner(d, term, &wx, &wy);
    for (int step = 1; step <= 10; ++step) {
        const int px = man->x + (wx + 120 - man->x) * step / 10, py = man->y + (wy - 40 - man->y) * step / 10;
        ASSERT_TRUE(x.xdotool({"mousemove", std::to_string(px), std::to_string(py)}));
        std::this_thread::sleep_for(60ms);
    }
    std::this_thread::sleep_for(600ms);  // held still, so that the release flings nothing
    ASSERT_TRUE(x.xdotool({"mouseup", "1"}));
    ASSERT_TRUE(x.xdotool({"mousemove", "10", "10"}));  // out of the way of the rider
    std::optional<Resident> rider;
    ASSERT_TRUE(XSession::waitFor([&] {
        rider = byId(TestHome::read(state), man->id);
        return rider && (rider->act == "idle" || rider->act == "walk") && onTop(*rider, wy);
    }, 10s)) << "the snowman did not land on the window at y " << wy << ": " << TestHome::read(state);

    // The window dragged to the right in small steps, until its left edge has passed
    // where the rider stood, carries its rider along.
    const int startX = rider->x;
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(x.xdotool({"windowmove", std::to_string(term), std::to_string(300 + 25 * step), "200"}));
        std::this_thread::sleep_for(120ms);
    }
    int nx = 0, ny = 0;
    ASSERT_TRUE(XSession::waitFor([&] {
        frameCorner(d, term, &nx, &ny);
        return nx >= wx + 190;
    }, 5s)) << "the window did not move";
    ASSERT_GT(nx, startX) << "the window's edge must pass the rider's first place";
    EXPECT_TRUE(XSession::waitFor([&] {
        const auto r = byId(TestHome::read(state), man->id);
        // It rides with the window; it may also walk on its own meanwhile, but only on
        // the window: one left behind would stand left of its edge, or fall.
        return r && onTop(*r, ny) && r->x >= nx;
    }, 5s)) << "the rider did not follow the window from x " << startX << ": " << TestHome::read(state);

    EXPECT_EQ(waitpid(orvane, nullptr, WNOHANG), 0) << "orvane ended on its own";
    XCloseDisplay(d);
}
