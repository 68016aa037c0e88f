// What the desktop benchmarks share: stopping early on a signal, sleeping in small
// steps that notice it, reading a process's state and CPU time from /proc, the
// throw-away HOME orvane runs in, and their number options.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Ctrl+C or a kill (onSignal installed for them) ends a run early through the normal
// teardown, so the desktop and the throw-away home go with it.
inline volatile std::sig_atomic_t interrupted = 0;
inline void onSignal(int) { interrupted = 1; }
struct Interrupted {};

inline void checkInterrupted() {
    if (interrupted) throw Interrupted{};
}

inline void sleepUntil(Clock::time_point end) {
    while (Clock::now() < end) {
        checkInterrupted();
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), end - Clock::now()));
    }
    checkInterrupted();
}

inline Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// The fields of /proc/PID/stat after the command name, from the state on; empty when
// the process is gone.
inline std::vector<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) return {};
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// Still running (a zombie has ended even if not yet reaped).
inline bool running(pid_t pid) {
    const auto f = statFields(pid);
    return !f.empty() && f[0] != "Z" && f[0] != "X";
}

// utime + stime of a process, in seconds; -1 when it is gone.
inline double cpuSeconds(pid_t pid) {
    const auto f = statFields(pid);
    if (f.size() < 13) return -1;  // state is field 3, utime 14, stime 15
    return double(std::stoull(f[11]) + std::stoull(f[12])) / double(sysconf(_SC_CLK_TCK));
}

// A throw-away HOME with the XDG directories orvane and Mesa use, named after the
// bench and removed when it goes. Made before the desktop so it outlives orvane,
// which may write settings as it quits.
struct Home {
    std::filesystem::path root;
    explicit Home(const std::string& bench)
        : root(std::filesystem::temp_directory_path() / (bench + "-" + std::to_string(getpid()))) {
        namespace fs = std::filesystem;
        fs::remove_all(root);
        for (const char* d : {"config/orvane", "run", "cache", "data"}) fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
};

// An option's value as a number within lo..hi; anything else goes to `badUsage`,
// which ends the program.
inline double number(const std::string& option, const std::string& value, double lo, double hi,
                     void (*badUsage)(const std::string&)) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(v >= lo && v <= hi)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", lo, hi);
        badUsage(option + " wants a number from " + range + ", not '" + value + "'");
    }
    return v;
}

}  // namespace bench
