// A throw-away X11 desktop for tests: Xvfb on a free display, optionally split into
// two RandR monitors, openbox as the window manager, picom as the compositor, and
// helpers to start clients (xterm, xdotool) and wait for what they do.
//
// Everything started here is ended when the session goes, and every child also
// dies with the test process (PR_SET_PDEATHSIG), so a failing or crashing test
// leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

// The window managers a session can run: openbox (stacking, framed windows); i3
// (tiling, with i3bar at the bottom, which i3 keeps out of the client list); Xfce's
// xfwm4 with its own compositor and xfce4-panel's default panels (a dark top bar
// with the tray, a launcher along the bottom), on a private session bus.
enum class WindowManager { openbox, i3, xfce };

struct XSessionOptions {
    int width = 1280;
    int height = 800;
    bool twoMonitors = false;    // two side-by-side monitors, the left one primary
    bool windowManager = true;   // `manager` runs
    bool compositor = false;     // picom (needed for see-through ARGB windows; xfwm4 brings its own)
    WindowManager manager = WindowManager::openbox;
};

// What a finished child gave back.
struct RunResult {
    int status = -1;   // exit code, or -1 when it did not exit normally or timed out
    std::string out;   // its standard output
};

class XSession {
public:
    explicit XSession(XSessionOptions options = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when something could not be started; error() says what.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // ":N"; also put into this process's DISPLAY while the session lives.
    const std::string& display() const { return display_; }

    // Starts a program on this display (argv[0] looked up in PATH). Its output goes
    // to /dev/null. The session ends it at teardown unless it ended before.
    pid_t spawn(const std::vector<std::string>& argv);

    // Runs a program to its end (at most `timeout`), collecting its standard output.
    RunResult run(const std::vector<std::string>& argv,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Runs xdotool with these arguments; true when it exits 0.
    bool xdotool(const std::vector<std::string>& args);

    // Starts an xterm of `cols` x `rows` characters with its frame's top-left asked
    // at (x, y) on the root window, and waits until the window manager has mapped and
    // framed it. Answers the client window id, or 0 (and error() says why).
    uint32_t openXterm(int x, int y, int cols = 40, int rows = 10, const std::string& title = "orvane-test");

    // The client windows the window manager lists (_NET_CLIENT_LIST), in its order.
    std::vector<uint32_t> clients() const;

    // The pid of the xterm owning a window opened by openXterm, or 0.
    pid_t pidOf(uint32_t window) const;

    // Polls `done` every few milliseconds until it holds or the deadline passes.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds deadline = std::chrono::seconds(5));

    // Ends one child started by spawn or openXterm (SIGTERM, then SIGKILL) and reaps it.
    void stop(pid_t pid);

private:
    bool startServer(const XSessionOptions& o);
    bool startServerOnce(const XSessionOptions& o);
    void endServer();
    bool splitMonitors(const XSessionOptions& o);
    bool startWindowManager(WindowManager manager);
    bool startCompositor();
    bool startXfcePanel();
    bool rootHasProperty(const char* atom) const;
    bool selectionOwned(const char* atom) const;
    uint32_t clientOfPid(pid_t pid) const;

    struct Conn;
    Conn* conn_ = nullptr;  // the session's own X connection, for its waits

    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
    std::string error_;
    pid_t server_ = 0;
    std::vector<pid_t> children_;
    std::vector<std::pair<uint32_t, pid_t>> xterms_;
    std::string scratch_;  // a folder for the window manager's files, removed at the end
    bool setBus_ = false;  // DBUS_SESSION_BUS_ADDRESS was set for the session's own bus
};

}  // namespace orvane::test
