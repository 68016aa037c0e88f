// How long a click on the tray icon takes to bring the panel on screen: the real
// program on a desktop of its own, the icon clicked with xdotool, the panel's window
// watched until it is mapped; then a click elsewhere closes it. The first opening and
// the median of the others are printed; the aim is under 300 ms.
#include "support/TestHome.h"
#include "support/XSession.h"
#include "support/XlibWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using orvane::test::XSession;
using namespace std::chrono_literals;

namespace {

// The first viewable window of class "orvane": embedded (the tray icon) or
// `width` wide (the panel); (x, y) its centre.
bool find(Display* d, bool embedded, int width, int* x = nullptr, int* y = nullptr) {
    for (const orvane::test::WindowBox& b : orvane::test::viewableWindowsNamed(d, "orvane", embedded)) {
        if (!embedded && b.w != width) continue;
        if (x && y) *x = b.x + b.w / 2, *y = b.y + b.h / 2;
        return true;
    }
    return false;
}

} // namespace

int main() {
    XSession x({.width = 1280, .height = 1024, .compositor = true});
    if (!x.ok()) {
        std::fprintf(stderr, "bench_panel: %s\n", x.error().c_str());
        return 1;
    }
    orvane::test::TestHome home("bench-panel", "sceneMode=snow\nwelcomed=true\nlanguage=en\n");
    Display* d = XOpenDisplay(nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    x.spawn({ORVANE_EXE});
    int ix = 0, iy = 0;
    if (!XSession::waitFor([&] { return find(d, true, 0, &ix, &iy); }, 15s)) {
        std::fprintf(stderr, "bench_panel: the tray icon was not embedded\n");
        return 1;
    }
    std::this_thread::sleep_for(1s); // the program has settled

    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        x.xdotool({"mousemove", std::to_string(ix), std::to_string(iy)});
        const auto t0 = Clock::now();
        x.xdotool({"click", "1"});
        if (!XSession::waitFor([&] { return find(d, false, 336); }, 5s)) {
            std::fprintf(stderr, "bench_panel: the panel did not open\n");
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        x.xdotool({"mousemove", "200", "700", "click", "1"}); // elsewhere: it closes
        XSession::waitFor([&] { return !find(d, false, 336); }, 5s);
        std::this_thread::sleep_for(300ms);
    }
    std::vector<double> warm(ms.begin() + 1, ms.end());
    std::sort(warm.begin(), warm.end());
    std::printf(
        "tray click -> panel shown: first %.1f ms, median of %zu more %.1f ms (aim < 300 ms; includes "
        "xdotool's own start, about a few ms)\n",
        ms.front(), warm.size(), warm[warm.size() / 2]);
    XCloseDisplay(d);
    return 0;
}
