// A scene of the running program on a real desktop (Xvfb 800 x 500, openbox,
// picom) with two xterms under its overlay, played with xdotool as a user would:
// what the scene desktop tests share. The steps answer assertion results, so a
// test says what failed in its own words and goes on or stops as it chooses.
#pragma once

// gtest before Xlib, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include "support/OverlayProbe.h"
#include "support/TestHome.h"
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

class SceneDesk {
public:
    // An xterm's top-left on the root window and its size in characters.
    struct Term {
        int x, y, columns, rows;
    };

    SceneDesk(const std::string& name, const std::string& settings, Term under = {200, 120, 40, 8},
              Term other = {520, 330, 20, 4})
        : x(XSessionOptions{.width = 800, .height = 500, .compositor = true}), home(name, settings),
          underTerm_(under), otherTerm_(other) {}
    ~SceneDesk() {
        if (d) XCloseDisplay(d);
    }
    SceneDesk(const SceneDesk&) = delete;
    SceneDesk& operator=(const SceneDesk&) = delete;

    // Opens the two windows, starts orvane (with `env` set while it starts) and waits
    // for its overlay.
    testing::AssertionResult start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
        using namespace std::chrono_literals;
        if (!x.ok()) return testing::AssertionFailure() << x.error();
        d = XOpenDisplay(nullptr);
        if (!d) return testing::AssertionFailure() << "cannot open the display";
        under = x.openXterm(underTerm_.x, underTerm_.y, underTerm_.columns, underTerm_.rows, "under");
        other = x.openXterm(otherTerm_.x, otherTerm_.y, otherTerm_.columns, otherTerm_.rows, "other");
        if (!under || !other) return testing::AssertionFailure() << x.error();
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        orvane = x.spawn({ORVANE_EXE});
        for (const auto& [name, value] : env) unsetenv(name.c_str());
        std::vector<Window> views;
        if (!XSession::waitFor([&] { return !(views = overlays(d)).empty(); }, 20s))
            return testing::AssertionFailure() << "no overlay";
        view = views.front();
        return testing::AssertionSuccess();
    }

    // With the pointer at (px, py) the overlay takes no clicks there, and a click
    // reaches `window`, which the window manager then makes active.
    testing::AssertionResult clickReaches(int px, int py, uint32_t window) {
        using namespace std::chrono_literals;
        if (!moveTo(px, py)) return testing::AssertionFailure() << "xdotool failed";
        std::this_thread::sleep_for(400ms);
        if (const int rects = inputRects(d, view); rects != 0)
            return testing::AssertionFailure() << "the overlay takes clicks at " << px << "," << py << " (" << rects
                                               << " input rectangles)";
        if (!x.xdotool({"click", "1"})) return testing::AssertionFailure() << "xdotool failed";
        if (!XSession::waitFor([&] { return activeWindow(d) == window; }, 5s))
            return testing::AssertionFailure() << "the click at " << px << "," << py
                                               << " did not reach the window under the overlay";
        return testing::AssertionSuccess();
    }

    // Alt alone pressed with the pointer at (px, py): the overlay takes the clicks.
    testing::AssertionResult holdAlt(int px, int py) {
        using namespace std::chrono_literals;
        if (!moveTo(px, py) || !x.xdotool({"keydown", "Alt_L"})) return testing::AssertionFailure() << "xdotool failed";
        if (!XSession::waitFor([&] { return inputRects(d, view) > 0; }, 5s))
            return testing::AssertionFailure() << "the gesture took no clicks";
        return testing::AssertionSuccess();
    }

    // Alt let go: the overlay takes no clicks again.
    testing::AssertionResult letGoAlt() {
        using namespace std::chrono_literals;
        if (!x.xdotool({"keyup", "Alt_L"})) return testing::AssertionFailure() << "xdotool failed";
        if (!XSession::waitFor([&] { return inputRects(d, view) == 0; }, 5s))
            return testing::AssertionFailure() << "Alt let go, clicks still taken";
        return testing::AssertionSuccess();
    }

    // What the gesture's click or press left: `window` is still the active one
    // (a moment after, so that a click that went through would have been seen).
    testing::AssertionResult stillActive(uint32_t window) {
        using namespace std::chrono_literals;
        std::this_thread::sleep_for(300ms);
        if (activeWindow(d) != Window(window))
            return testing::AssertionFailure() << "the click in the gesture went through to a window";
        return testing::AssertionSuccess();
    }

    bool moveTo(int px, int py) { return x.xdotool({"mousemove", std::to_string(px), std::to_string(py)}); }
    bool running() const { return orvane > 0 && waitpid(orvane, nullptr, WNOHANG) == 0; }

    XSession x;
    TestHome home;
    Display* d = nullptr;
    uint32_t under = 0, other = 0;  // the xterms' client windows
    pid_t orvane = 0;
    Window view = 0;  // the first overlay

private:
    Term underTerm_, otherTerm_;
};

}  // namespace orvane::test
