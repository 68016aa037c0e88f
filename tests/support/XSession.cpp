/*
 * Runs a private X desktop for a test: an Xvfb server, optionally two monitors, a window manager
 * and a compositor, then programs started on it. Construction brings these up in that order and
 * stops at the first failure, leaving a message in error_. One xcb connection, conn_, answers
 * questions about windows and selections, and start-up steps poll it through waitFor instead of
 * sleeping for a fixed time. Processes from spawn are kept in children_ until stop or the
 * destructor reaps them. The object changes DISPLAY for the whole test process, so code in the
 * test and its children see the new server by default.
 */
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvane::test {

// How long a start-up may take: generous, since a loaded 2-core machine starts X
// clients slowly; every wait polls and ends as soon as its condition holds.
constexpr auto startDeadline = std::chrono::seconds(30);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The session's own link to the server, used for queries and probe windows. endServer disconnects
// and deletes it, so a retry starts with a new one.
struct XSession::Conn {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    // Creates the atom if nobody has yet (the 0 is only-if-exists), so asking for a name before
    // the window manager has used it works. A failed reply gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) const {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : uint32_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    // The 32-bit items of a property, empty when it is missing.
    std::vector<uint32_t> cardinals(xcb_window_t w, const char* name) const {
        std::vector<uint32_t> v;
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        // Length is in bytes: a _NET_FRAME_EXTENTS of 16 bytes gives 4 items. The request asks for
        // at most 4096 items, and a property of another format counts as missing.
        if (r && r->format == 32) {
            auto* p = static_cast<uint32_t*>(xcb_get_property_value(r));
            v.assign(p, p + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return v;
    }
};

namespace {

// fork + exec with the child tied to this process's life. `outFd` >= 0 becomes its
// stdout; `keepFd` >= 0 is left open across exec.
pid_t launch(const std::vector<std::string>& argv, const std::string& display, int outFd, int keepFd) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork so that the child can compare it with getppid().
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Linux sends this signal when the thread that forked ends, not only the whole process, so a
    // child launched from a short-lived thread dies with that thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never come; the changed
    // parent pid shows it.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);  // own group: a terminal's Ctrl+C reaches the test, which tears down
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(outFd >= 0 ? outFd : devnull, 1);
    dup2(devnull, 2);
    // Inherited descriptors would otherwise stay open in the program, such as the read end of a
    // pipe or the sockets of the test's X connections.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    execvp(args[0], args.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test, and a missing program therefore looks like a child that ended with 127, not like a
    // failed launch.
    _exit(127);
}

// Polls for the child's end and reaps it, checking at least once even with a zero deadline. False
// means it still runs, and the caller then kills it.
bool reapWithin(pid_t pid, std::chrono::milliseconds deadline, int* status) {
    auto end = Clock::now() + deadline;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        // ECHILD means someone else already reaped it, as a test may by calling waitpid on a
        // spawned pid; *status is then left as the caller set it.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace

XSession::XSession(XSessionOptions o) {
    // Saved before anything changes it, so the destructor can tell an unset DISPLAY from an empty
    // one.
    if (const char* d = getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = d;
    }
    if (!startServer(o)) return;
    setenv("DISPLAY", display_.c_str(), 1);
    if (o.twoMonitors && !splitMonitors(o)) return;
    if (o.windowManager && !startWindowManager(o.manager)) return;
    if (o.compositor && !startCompositor()) return;
}

XSession::~XSession() {
    // All children are signalled before any is waited for, so they shut down side by side, the
    // latest started first. The server goes after them, since they are its clients.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        kill(*it, SIGTERM);
    }
    for (pid_t p : children_) {
        int st = 0;
        if (!reapWithin(p, 1s, &st)) {
            kill(p, SIGKILL);
            waitpid(p, &st, 0);
        }
    }
    endServer();
    if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else unsetenv("DISPLAY");
    if (setBus_) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
}

bool XSession::startServer(const XSessionOptions& o) {
    // Servers started at the same moment can race for one display number: the loser
    // may announce it and then die. Such a server is replaced by a fresh one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startServerOnce(o)) return true;
        // Clears the half-started server and connection, so that the next attempt, or the
        // destructor, finds conn_ null and server_ 0.
        endServer();
    }
    return false;
}

void XSession::endServer() {
    if (conn_) {
        xcb_disconnect(conn_->c);
        delete conn_;
        conn_ = nullptr;
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int st = 0;
        if (!reapWithin(server_, 2s, &st)) {
            kill(server_, SIGKILL);
            waitpid(server_, &st, 0);
        }
        server_ = 0;
    }
}

bool XSession::startServerOnce(const XSessionOptions& o) {
    // A message from an earlier attempt must not outlast a retry that succeeds.
    error_.clear();
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    std::string screen = std::to_string(o.width) + "x" + std::to_string(o.height) + "x24";
    // No key repeat: on a busy machine a key xdotool holds for a moment would repeat,
    // and what a test types would arrive changed ("line 33333").
    server_ = launch({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                      "-noreset", "-r", "+extension", "RANDR", "+extension", "COMPOSITE"},
                     "", -1, fds[1]);
    // With the test's copy of the write end closed, a server that dies gives end of file at once
    // instead of a wait for the whole deadline.
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    auto end = Clock::now() + startDeadline;
    while (Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (poll(&p, 1, left) <= 0) break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        // The number may arrive in pieces, so reading goes on until the newline. "99\n" is then
        // trimmed to "99" and becomes display ":99".
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        error_ = "Xvfb did not start (is it installed?)";
        return false;
    }
    display_ = ":" + number;
    conn_ = new Conn;
    // xcb_connect returns an object even on failure, to be checked for an error and still
    // disconnected; startServer's call to endServer does that.
    conn_->c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(conn_->c)) {
        error_ = "cannot connect to " + display_;
        return false;
    }
    conn_->root = xcb_setup_roots_iterator(xcb_get_setup(conn_->c)).data->root;
    return true;
}

bool XSession::splitMonitors(const XSessionOptions& o) {
    // Through Xlib: the xrandr tool's --setmonitor does not take on this server.
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
        error_ = "Xlib cannot open " + display_;
        return false;
    }
    Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    // The right monitor takes what the halving leaves: 801 wide gives 400 and 401, so the two
    // cover the screen without a gap.
    int half = o.width / 2;
    // Only the left monitor can hold a real output, the first one if the server has any. The right
    // one is made with none.
    XRRMonitorInfo* left = XRRAllocateMonitor(d, res && res->noutput > 0 ? 1 : 0);
    left->name = XInternAtom(d, "ORVANE-LEFT", False);
    left->primary = True;
    left->x = 0;
    left->y = 0;
    left->width = half;
    left->height = o.height;
    // Physical size in millimetres at 4 pixels each, which is about 102 dpi.
    left->mwidth = half / 4;
    left->mheight = o.height / 4;
    if (res && res->noutput > 0) left->outputs[0] = res->outputs[0];
    XRRSetMonitor(d, root, left);
    XRRMonitorInfo* right = XRRAllocateMonitor(d, 0);
    right->name = XInternAtom(d, "ORVANE-RIGHT", False);
    right->x = half;
    right->y = 0;
    right->width = o.width - half;
    right->height = o.height;
    right->mwidth = (o.width - half) / 4;
    right->mheight = o.height / 4;
    XRRSetMonitor(d, root, right);
    // Makes the server handle both requests before the monitors are counted; the count is the only
    // check that the split took.
    XSync(d, False);
    int n = 0;
    XRRMonitorInfo* list = XRRGetMonitors(d, root, True, &n);
    if (list) XRRFreeMonitors(list);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    if (res) XRRFreeScreenResources(res);
    XCloseDisplay(d);
    if (n != 2) {
        error_ = "could not split the screen into two monitors";
        return false;
    }
    return true;
}

bool XSession::rootHasProperty(const char* atom) const {
    return !conn_->cardinals(conn_->root, atom).empty();
}

bool XSession::selectionOwned(const char* atom) const {
    auto* r = xcb_get_selection_owner_reply(conn_->c, xcb_get_selection_owner(conn_->c, conn_->atom(atom)), nullptr);
    bool owned = r && r->owner != XCB_NONE;
    free(r);
    return owned;
}

bool XSession::startWindowManager(WindowManager manager) {
    const std::string name = manager == WindowManager::i3 ? "i3" : manager == WindowManager::xfce ? "xfwm4" : "openbox";
    // Only i3 and Xfce need files, a configuration or a bus socket. The folder is removed in the
    // destructor, after the programs using it have ended.
    if (manager != WindowManager::openbox) {
        char tmpl[] = "/tmp/orvane-wm.XXXXXX";
        if (!mkdtemp(tmpl)) {
            error_ = "no folder for the window manager's files";
            return false;
        }
        scratch_ = tmpl;
    }
    pid_t wm = -1;
    if (manager == WindowManager::xfce) {
        // Xfce's settings live behind D-Bus: a bus of the session's own, never the
        // caller's.
        const std::string socket = scratch_ + "/bus", address = "unix:path=" + socket;
        if (spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}) <= 0 ||
            !waitFor([&] { return std::filesystem::exists(socket); }, startDeadline)) {
            error_ = "no session bus for Xfce";
            return false;
        }
        // Set once the socket exists, so xfwm4, the panel and whatever the test starts later
        // inherit a bus that is there.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setBus_ = true;
        wm = spawn({"xfwm4", "--compositor=on", "--sm-client-disable"});
    } else if (manager == WindowManager::i3) {
        // A plain i3 as most of its users run it: its bar along the bottom with a tray
        // and a status line, no config wizard.
        const std::string config = scratch_ + "/config";
        std::ofstream(config) << "# i3 config file (v4)\n"
                                 "font pango:DejaVu Sans 9\n"
                                 "bar {\n"
                                 "  position bottom\n"
                                 "  tray_output screen\n"
                                 "  status_command sh -c 'echo orvane-test; exec sleep 3600'\n"
                                 "}\n";
        wm = spawn({"i3", "-c", config});
    } else {
        wm = spawn({"openbox", "--sm-disable"});
    }
    // This catches a failed fork only. A manager that is not installed shows up as the wait below
    // running out.
    if (wm <= 0) {
        error_ = name + " did not start";
        return false;
    }
    // The manager is ready once it has announced itself and owns the WM selection.
    if (!waitFor([&] { return rootHasProperty("_NET_SUPPORTING_WM_CHECK") && selectionOwned("WM_S0"); }, startDeadline)) {
        error_ = name + " did not take the screen";
        return false;
    }
    // It owns the screen a little before it manages what is mapped: a window mapped
    // in between stays unmanaged. Map probes until one is managed.
    xcb_connection_t* c = conn_->c;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto end = Clock::now() + startDeadline;
    while (Clock::now() < end) {
        // Each round uses a new window and destroys it again, managed or not; at 200 ms a round,
        // 30 s allows about 150 tries.
        xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, conn_->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        bool managed = waitFor(
            [&] {
                auto list = clients();
                return std::find(list.begin(), list.end(), probe) != list.end();
            },
            200ms);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        if (managed) {
            // Lets the probe leave the client list, so that it is not counted among the windows a
            // test, or startXfcePanel, looks for.
            waitFor([&] { return clients().empty(); }, 2s);
            return manager != WindowManager::xfce || startXfcePanel();
        }
    }
    error_ = name + " does not manage windows";
    return false;
}

bool XSession::startXfcePanel() {
    if (!waitFor([&] { return selectionOwned("_NET_WM_CM_S0"); }, startDeadline)) {
        error_ = "xfwm4 does not composite";
        return false;
    }
    // Owning the tray selection is not enough: two managed windows must be listed too.
    if (spawn({"xfce4-panel", "--disable-wm-check"}) <= 0 ||
        !waitFor([&] { return clients().size() >= 2 && selectionOwned("_NET_SYSTEM_TRAY_S0"); }, startDeadline)) {
        error_ = "xfce4-panel did not come up with its tray";
        return false;
    }
    return true;
}

bool XSession::startCompositor() {
    pid_t cm = spawn({"picom", "--backend", "xrender", "--no-fading-openclose"});
    if (cm <= 0 || !waitFor([&] { return selectionOwned("_NET_WM_CM_S0"); }, startDeadline)) {
        error_ = "picom did not take the screen";
        return false;
    }
    return true;
}

pid_t XSession::spawn(const std::vector<std::string>& argv) {
    pid_t pid = launch(argv, display_, -1, -1);
    // A failed fork's -1 must stay out of the list, since kill(-1, ...) would signal every process
    // the user may signal.
    if (pid > 0) children_.push_back(pid);
    return pid;
}

// Collects standard output until end of file, then the exit status, under one timeout. The child
// is reaped here and so never enters children_. On a timeout the result keeps its initial status
// and the output read so far.
RunResult XSession::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    RunResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = launch(argv, display_, fds[1], -1);
    close(fds[1]);
    auto end = Clock::now() + timeout;
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.out.append(buf, size_t(n));
    }
    close(fds[0]);
    int st = 0;
    // Waits for what is left of the timeout plus 100 ms: output ending at 4.9 s of 5 s leaves 200
    // ms to exit, and a timeout already spent leaves 100 ms.
    if (!reapWithin(pid, std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::max(Clock::duration(0), end - Clock::now())) + 100ms,
                    &st)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        return result;
    }
    result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return result;
}

bool XSession::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).status == 0;
}

std::vector<uint32_t> XSession::clients() const {
    if (!conn_) return {};
    return conn_->cardinals(conn_->root, "_NET_CLIENT_LIST");
}

// Finds a window by the pid it declares, which matches spawn's because exec keeps the pid. It must
// also have frame extents and be viewable, so a window still being set up is passed over and the
// caller polls again.
uint32_t XSession::clientOfPid(pid_t pid) const {
    for (uint32_t w : clients()) {
        auto p = conn_->cardinals(w, "_NET_WM_PID");
        if (p.empty() || pid_t(p[0]) != pid) continue;
        if (conn_->cardinals(w, "_NET_FRAME_EXTENTS").size() != 4) continue;
        auto* a = xcb_get_window_attributes_reply(conn_->c, xcb_get_window_attributes(conn_->c, w), nullptr);
        bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (viewable) return w;
    }
    return 0;
}

// The geometry is in characters, then pixels: 40 columns and 8 rows at (200, 120) give
// "40x8+200+120". The sleep keeps the window open without a shell, for 600 s.
uint32_t XSession::openXterm(int x, int y, int cols, int rows, const std::string& title) {
    std::string geometry = std::to_string(cols) + "x" + std::to_string(rows) + "+" + std::to_string(x) + "+" +
                           std::to_string(y);
    pid_t pid = spawn({"xterm", "-geometry", geometry, "-title", title, "-e", "sleep", "600"});
    if (pid <= 0) {
        error_ = "xterm did not start";
        return 0;
    }
    uint32_t window = 0;
    if (!waitFor([&] { return (window = clientOfPid(pid)) != 0; }, startDeadline)) {
        error_ = "xterm's window did not appear";
        return 0;
    }
    xterms_.push_back({window, pid});
    return window;
}

pid_t XSession::pidOf(uint32_t window) const {
    for (auto& [w, p] : xterms_)
        if (w == window) return p;
    return 0;
}

// The condition is tested before the clock, so it runs at least once and once more after the last
// sleep. The deadline does not cut short a slow condition.
bool XSession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    auto end = Clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

void XSession::stop(pid_t pid) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (*it != pid) continue;
        // Taken off the list first, so the destructor does not signal a pid that was already
        // reaped and may belong to another process. The return below matters too, as the erase
        // invalidates the iterator.
        children_.erase(it);
        kill(pid, SIGTERM);
        int st = 0;
        if (!reapWithin(pid, 1s, &st)) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        }
        return;
    }
}

}  // namespace orvane::test
