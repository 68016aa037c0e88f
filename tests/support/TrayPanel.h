// The program's panel opened from its tray icon on a test desktop, as a person
// opens it: for tests and benchmarks that drive the real program.
#pragma once

#include "support/XSession.h"
#include "support/XlibWindows.h"

#include <chrono>
#include <string>

namespace orvane::test {

// The open panel: the program's top-level window `width` wide.
inline bool findPanel(Display* d, WindowBox& panel, int width = 336) {
    for (const WindowBox& b : viewableWindowsNamed(d, "orvane", false))
        if (b.w == width) {
            panel = b;
            return true;
        }
    return false;
}

// Clicks the tray icon until the panel is open (a click that comes while the tray is
// still settling the icon in goes nowhere, as it would for a person). The first
// opening loads the panel's QML, seconds on a busy machine: a click sent again before
// it shows would close it. `clicked`, if given, gets the time of the click that opened it.
inline bool openPanelFromTray(XSession& x, Display* d, const WindowBox& icon, WindowBox& panel, int width = 336,
                              std::chrono::steady_clock::time_point* clicked = nullptr) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!x.xdotool({"mousemove", std::to_string(icon.x + icon.w / 2), std::to_string(icon.y + icon.h / 2)}))
            return false;
        const auto t0 = std::chrono::steady_clock::now();
        if (!x.xdotool({"click", "1"})) return false;
        if (clicked) *clicked = t0;
        if (XSession::waitFor([&] { return findPanel(d, panel, width); }, 10s)) return true;
    }
    return false;
}

}  // namespace orvane::test
