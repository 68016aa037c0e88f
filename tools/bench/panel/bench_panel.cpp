// How long a click on the tray icon takes to bring the panel on screen: the real
// program on a desktop of its own, the icon clicked with xdotool, the panel's window
// watched until it is mapped; then a click elsewhere closes it. The first opening and
// the median of the others are printed; the aim is under 300 ms.
#include "support/TestHome.h"
#include "support/TrayPanel.h"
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

// The tray icon, once embedded: the first viewable window of class "orvane" in a tray.
bool findIcon(Display* d, orvane::test::WindowBox& icon) {
    const auto found = orvane::test::viewableWindowsNamed(d, "orvane", true);
    if (found.empty()) return false;
    icon = found.front();
    return true;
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
    orvane::test::WindowBox icon, panel;
    if (!XSession::waitFor([&] { return findIcon(d, icon); }, 15s)) {
        std::fprintf(stderr, "bench_panel: the tray icon was not embedded\n");
        return 1;
    }
    std::this_thread::sleep_for(1s); // the program has settled

    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        Clock::time_point t0;
        if (!orvane::test::openPanelFromTray(x, d, icon, panel, 336, &t0)) {
            std::fprintf(stderr, "bench_panel: the panel did not open\n");
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        x.xdotool({"mousemove", "200", "700", "click", "1"}); // elsewhere: it closes
        XSession::waitFor([&] { return !orvane::test::findPanel(d, panel); }, 5s);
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
