// How long one poll of the live window list takes with 20 managed windows, and one
// pointer read. The window poll runs every step while a window is dragged, so it has
// to stay well under a millisecond.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/x11/X11Desktop.h"
#include "support/XSession.h"

using Clock = std::chrono::steady_clock;

int main() {
    orvane::test::XSession x({.width = 1920, .height = 1080});
    if (!x.ok()) {
        std::fprintf(stderr, "bench_desk: %s\n", x.error().c_str());
        return 1;
    }
    // Twenty plain windows on a connection of their own, as another program's.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr int kWindows = 20;
    for (int i = 0; i < kWindows; ++i) {
        xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, int16_t(40 * i), int16_t(30 * i), 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0, nullptr);
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    auto conn = X11Connection::open();
    if (!conn) return 1;
    X11DeskSource desk(conn);
    if (!orvane::test::XSession::waitFor([&] {
            auto l = desk.windows();
            return l && l->size() == kWindows;
        })) {
        std::fprintf(stderr, "bench_desk: the windows were not managed\n");
        return 1;
    }
    auto measure = [](int runs, auto&& fn) {
        std::vector<double> us;
        for (int i = 0; i < runs; ++i) {
            auto t0 = Clock::now();
            fn();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        std::sort(us.begin(), us.end());
        return std::pair{us[us.size() / 2], us[us.size() * 99 / 100]};
    };
    auto [pollMed, pollP99] = measure(2000, [&] { (void)desk.windows(); });
    X11PointerSource pointer(conn, &desk);
    auto [ptrMed, ptrP99] = measure(2000, [&] { (void)pointer.read(); });
    auto [dockMed, dockP99] = measure(200, [&] {
        (void)desk.measuredDock();
        (void)desk.estimatedDock();
    });
    std::printf("window poll, %d windows: median %.1f us, p99 %.1f us\n", kWindows, pollMed, pollP99);
    std::printf("pointer read: median %.1f us, p99 %.1f us\n", ptrMed, ptrP99);
    std::printf("dock measure + estimate: median %.1f us, p99 %.1f us\n", dockMed, dockP99);
    xcb_disconnect(c);
    return 0;
}
