// bench_overlay: what `orvane` costs a desktop. On Xvfb with openbox, picom and three
// xterms, measures the CPU time of orvane, the X server and the compositor over a
// span (default 30 s), as percent of one core, for three cases: the desktop without
// orvane, orvane snowing, and orvane paused (the paused case must draw no frames:
// its overlay is unmapped).
//
//   bench_overlay [--seconds N]
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
namespace fs = std::filesystem;

namespace {

// utime + stime of a process, in seconds; -1 when it is gone.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The first process whose command name is `comm` and whose parent is `parent`.
pid_t childNamed(pid_t parent, const std::string& comm) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream c(e.path() / "comm");
        std::string cm;
        std::getline(c, cm);
        if (cm != comm) continue;
        std::ifstream s(e.path() / "stat");
        std::string line;
        std::getline(s, line);
        const size_t close = line.rfind(')');
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (parent == 0 || ppid == parent) return pid_t(std::stol(name));
    }
    return 0;
}

bool overlayMapped() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    bool mapped = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XClassHint cls{};
            XWindowAttributes a;
            if (XGetClassHint(d, kids[i], &cls)) {
                if (std::string(cls.res_name) == "orvane-overlay" && XGetWindowAttributes(d, kids[i], &a) &&
                    a.map_state == IsViewable)
                    mapped = true;
                XFree(cls.res_name);
                XFree(cls.res_class);
            }
        }
        if (kids) XFree(kids);
    }
    XCloseDisplay(d);
    return mapped;
}

struct Figures {
    double orvane = -1, server = 0, compositor = 0;
    bool overlay = false;
};

// One case on a fresh desktop; `snowing` empty: without orvane.
Figures measure(double seconds, const char* snowing) {
    Figures f;
    XSession x(XSessionOptions{.width = 1280, .height = 800, .compositor = true});
    if (!x.ok()) {
        std::fprintf(stderr, "bench_overlay: %s\n", x.error().c_str());
        std::exit(1);
    }
    x.openXterm(40, 60, 70, 20, "one");
    x.openXterm(420, 260, 70, 20, "two");
    x.openXterm(760, 420, 50, 15, "three");

    const fs::path home = fs::temp_directory_path() / ("bench_overlay-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config" / "orvane");
    fs::create_directories(home / "run");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);

    pid_t orvane = 0;
    if (snowing) {
        std::ofstream(home / "config" / "orvane" / "orvane.conf")
            << "[General]\nsceneMode=snow\nwelcomed=true\nsnowing=" << snowing << "\n";
        orvane = x.spawn({ORVANE_EXE});
        std::this_thread::sleep_for(std::chrono::seconds(4));  // started, shaders built, faded in or out
    }
    const pid_t server = childNamed(getpid(), "Xvfb");
    const pid_t picom = childNamed(getpid(), "picom");
    const double o0 = orvane ? cpuSeconds(orvane) : 0, s0 = cpuSeconds(server), c0 = cpuSeconds(picom);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (orvane) f.orvane = (cpuSeconds(orvane) - o0) / seconds * 100;
    f.server = (cpuSeconds(server) - s0) / seconds * 100;
    f.compositor = (cpuSeconds(picom) - c0) / seconds * 100;
    f.overlay = overlayMapped();
    fs::remove_all(home);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        if (a == "--seconds" && i + 1 < argc) value = argv[++i];
        else if (a.rfind("--seconds=", 0) == 0) value = a.substr(10);
        else {
            std::fprintf(stderr, "bench_overlay: unrecognized argument '%s'\nusage: bench_overlay [--seconds N]\n",
                         a.c_str());
            return 2;
        }
        char* end = nullptr;
        seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(seconds >= 1 && seconds <= 3600)) {
            std::fprintf(stderr, "bench_overlay: --seconds wants a number from 1 to 3600, not '%s'\n", value.c_str());
            return 2;
        }
    }
    std::printf("bench_overlay: %.0f s per case; Xvfb 1280x800, openbox, picom (xrender), 3 xterms; "
                "CPU as %% of one core\n", seconds);
    std::printf("%-14s %10s %10s %10s  %s\n", "case", "orvane", "X server", "picom", "overlay");
    auto row = [](const char* name, const Figures& f) {
        char o[32] = "-";
        if (f.orvane >= 0) std::snprintf(o, sizeof o, "%.2f", f.orvane);
        std::printf("%-14s %10s %10.2f %10.2f  %s\n", name, o, f.server, f.compositor,
                    f.orvane < 0 ? "-" : (f.overlay ? "shown" : "hidden (no frames)"));
        std::fflush(stdout);
    };
    row("idle desktop", measure(seconds, nullptr));
    const Figures running = measure(seconds, "true");
    row("snowing", running);
    const Figures paused = measure(seconds, "false");
    row("paused", paused);
    const bool ok = !paused.overlay && paused.orvane < 1.0;
    std::printf("paused target (no frames, under 1%% of a core): %s\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
