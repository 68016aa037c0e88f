// bench_soak: whether `orvane` keeps its memory over a long run. On Xvfb 1280 x 800
// with openbox, picom and three xterms, starts orvane with a throw-away home, lets it
// warm up (shaders built, piles grown, the snowfall at its density), then samples
// its resident memory every few seconds for the span and prints a line every few
// minutes: the resident total and where it lies, and how fast it grew since the
// start of the span.
//
//   bench_soak [--minutes N | --seconds S] [--warm S] [--every M] [--scene NAME]
//              [--moves] [--churn] [--shader-cache DIR] [--orvane PATH]
//
// Mesa's shader cache starts empty, as on the first run after an install (or a
// driver update); with --shader-cache it is kept in DIR, so a second run with the
// same DIR shows the runs after that, which find their shaders compiled.
//
// Where the memory lies, from /proc/PID/smaps:
//   heap   malloc's memory: the main heap ([heap]) and the arenas glibc gives other
//          threads (an anonymous read-write mapping at a 64 MB boundary, the rest of
//          its 64 MB reserved without access)
//   anon   every other anonymous mapping, executable ones included: big allocations,
//          the GL driver's buffers, textures and compiled code, thread stacks
//   jit    the executable part of anon: code the GL driver compiled
//   shm    shared memory (the MIT-SHM picture)
//   files  mapped files: libraries, fonts, locales
// heap + anon is the private memory the program holds of its own; it has a goal of
// its own, and is called flat when the line fitted through the last third of the
// samples climbs slower than the growth goal.
// The growth rate of the resident total is taken two ways: (last - first) / span,
// and the slope of a line fitted through every sample, which one early or late spike
// moves less.
//
// The goal lines are reported, not enforced (a span of a few minutes shows allocator
// noise more than a trend); the exit status is 1 only when orvane could not start or
// ended during the run, or the desktop failed under it.
#include "support/XSession.h"

#include "../BenchProcess.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
namespace fs = std::filesystem;
using namespace bench;

namespace {

// Growth below this after the warm-up counts as none (an hour at this rate is 1.8 MB).
constexpr double kGoalKBPerSecond = 0.5;
// heap + anon at default settings with the panel closed stays under this.
constexpr double kGoalPrivateMB = 50;
// glibc reserves each thread arena's heap as one block of this size, aligned to it.
constexpr unsigned long long kArenaBlock = 64ull << 20;

const char* const kScenes[] = {"auto", "snow",      "countdown", "lunarNewYear", "sakura",
                               "rain", "qixi",      "fireworks", "midAutumn",    "autumn"};

// ---------------------------------------------------------------- the process

// Resident memory of a process, in kB, by where it lies.
struct Memory {
    long total = 0;  // VmRSS
    long heap = 0, anon = 0, jit = 0, shm = 0, files = 0;
    long own() const { return heap + anon; }  // jit is part of anon
};

// One mapping's header line of smaps: "start-end perms offset dev inode [path]".
struct Mapping {
    unsigned long long start = 0, end = 0;
    std::string perms, path;
};

bool parseHeader(const std::string& line, Mapping& m) {
    std::istringstream head(line);
    std::string range, offset, dev, inode;
    // Field lines ("Rss:   12 kB") have a first word that ends in a colon.
    if (!(head >> range >> m.perms >> offset >> dev >> inode) || range.back() == ':') return false;
    const size_t dash = range.find('-');
    if (dash == std::string::npos) return false;
    char* rest = nullptr;
    m.start = std::strtoull(range.c_str(), &rest, 16);
    if (rest != range.c_str() + dash) return false;
    m.end = std::strtoull(range.c_str() + dash + 1, &rest, 16);
    if (*rest != '\0') return false;
    m.path.clear();
    std::getline(head >> std::ws, m.path);
    return true;
}

// Reads /proc/PID/smaps. False when the process is gone.
bool readMemory(pid_t pid, Memory& m) {
    m = {};
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) m.total = std::atol(line.c_str() + 6);
    }
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    if (!smaps || m.total == 0) return false;
    // The headers and resident sizes first: whether an anonymous mapping is an arena
    // shows only in the mapping after it.
    std::vector<std::pair<Mapping, long>> maps;
    std::string line;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            if (!maps.empty()) maps.back().second += std::atol(line.c_str() + 4);
            continue;
        }
        Mapping head;
        if (parseHeader(line, head)) maps.push_back({head, 0});
    }
    for (size_t i = 0; i < maps.size(); ++i) {
        const Mapping& map = maps[i].first;
        const long rss = maps[i].second;
        const std::string& path = map.path;
        if (path == "[heap]") m.heap += rss;
        else if (path.rfind("/SYSV", 0) == 0 || path.rfind("/dev/shm/", 0) == 0 || path.rfind("/memfd:", 0) == 0)
            m.shm += rss;
        else if (path.empty()) {
            // An arena: read-write from a block boundary, the rest of the block
            // reserved (or the whole block in use).
            const bool aligned = map.start % kArenaBlock == 0 && map.perms.rfind("rw", 0) == 0;
            const bool whole = map.end - map.start == kArenaBlock;
            const bool reserved = i + 1 < maps.size() && maps[i + 1].first.path.empty() &&
                                  maps[i + 1].first.perms.rfind("---", 0) == 0 &&
                                  maps[i + 1].first.start == map.end &&
                                  maps[i + 1].first.end == map.start + kArenaBlock;
            if (aligned && (whole || reserved)) m.heap += rss;
            else {
                m.anon += rss;
                if (map.perms.find('x') != std::string::npos) m.jit += rss;
            }
        } else if (path[0] == '[') m.anon += rss;  // stacks, vdso and the like
        else m.files += rss;
    }
    return true;
}

// ---------------------------------------------------------------- the desktop

// The xterms of the desktop. They run for as long as the bench (an xterm that ended
// would change the scene halfway through a span); --churn replaces one at a time, so
// windows come and go, a new one often under the id of one that went.
class Terminals {
public:
    explicit Terminals(XSession& x) : x_(x) {}

    // Opens an xterm at (x, y) and waits until the window manager lists its window.
    void open(int x, int y, int cols, int rows) {
        const auto before = x_.clients();
        const std::string geometry =
            std::to_string(cols) + "x" + std::to_string(rows) + "+" + std::to_string(x) + "+" + std::to_string(y);
        const pid_t pid = x_.spawn({"xterm", "-geometry", geometry, "-title", "soak", "-e", "sleep", "infinity"});
        if (pid <= 0) throw std::runtime_error("xterm did not start");
        uint32_t window = 0;
        const bool listed = XSession::waitFor(
            [&] {
                for (uint32_t w : x_.clients())
                    if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
                return window != 0;
            },
            std::chrono::seconds(30));
        if (!listed) throw std::runtime_error("an xterm's window did not appear");
        // Listed a moment before it is framed: let openbox finish before it is moved.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        open_.push_back({pid, window});
    }

    // Closes the oldest xterm and opens another at (x, y).
    void replaceOldest(int x, int y) {
        if (open_.empty()) return;
        const Term old = open_.front();
        x_.stop(old.pid);
        open_.erase(open_.begin());
        // The server hands a new client the id range of one that left, so the new
        // window may well get the old one's id: it counts as new only once the old
        // one has left the list.
        XSession::waitFor(
            [&] {
                const auto listed = x_.clients();
                return std::find(listed.begin(), listed.end(), old.window) == listed.end();
            },
            std::chrono::seconds(10));
        open(x, y, 60, 14);
    }

    uint32_t window(size_t i) const { return i < open_.size() ? open_[i].window : 0; }
    size_t count() const { return open_.size(); }

private:
    struct Term {
        pid_t pid;
        uint32_t window;
    };
    XSession& x_;
    std::vector<Term> open_;
};

// ---------------------------------------------------------------- options

struct Options {
    double minutes = 60;
    double warm = 60;    // seconds
    double every = -1;   // minutes between lines; -1: a quarter of the span, at most 5
    std::string scene = "snow";
    bool moves = false;  // drag a window around all the time
    bool churn = false;  // replace a window every 20 s
    std::string shaderCache;  // Mesa's shader cache, kept between runs; empty: a fresh one
    std::string orvane = ORVANE_EXE;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: bench_soak [--minutes N | --seconds S] [--warm S] [--every M] [--scene NAME]\n"
                 "                  [--moves] [--churn] [--shader-cache DIR] [--orvane PATH]\n"
                 "  --minutes N   length of the measured span in minutes, 0.5 to 1440 (default 60)\n"
                 "  --seconds S   the same in seconds, 10 to 86400 (for a quick look: --seconds 60)\n"
                 "  --warm S      seconds after start before the first sample, 0 to 3600 (default 60)\n"
                 "  --every M     minutes between report lines, 0.1 to 1440 (default: a quarter of the\n"
                 "                span, at most 5)\n"
                 "  --scene NAME  the scene shown (default snow): auto (today's), snow, countdown,\n"
                 "                lunarNewYear, sakura, rain, qixi, fireworks, midAutumn, autumn\n"
                 "  --moves       moves a window by 40 pixels every second\n"
                 "  --churn       closes a window and opens another every 20 s\n"
                 "  --shader-cache DIR  keeps Mesa's compiled shaders in DIR (made if missing) between\n"
                 "                runs: a second run shows a start that finds them (default: an\n"
                 "                empty cache, as on the first run)\n"
                 "  --orvane PATH the program to run (default: the one built beside this bench)\n");
}

[[noreturn]] void badUsage(const std::string& why) {
    std::fprintf(stderr, "bench_soak: %s\n", why.c_str());
    usage(stderr);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        }
        std::string option = a, value;
        const size_t eq = a.find('=');
        const bool takesValue = a.rfind("--minutes", 0) == 0 || a.rfind("--seconds", 0) == 0 ||
                                a.rfind("--warm", 0) == 0 ||
                                a.rfind("--every", 0) == 0 || a.rfind("--scene", 0) == 0 ||
                                a.rfind("--shader-cache", 0) == 0 || a.rfind("--orvane", 0) == 0;
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            option = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else if (takesValue) {
            if (i + 1 >= argc) badUsage(a + " wants a value");
            value = argv[++i];
        }
        if (option == "--minutes") o.minutes = number(option, value, 0.5, 1440, badUsage);
        else if (option == "--seconds") o.minutes = number(option, value, 10, 86400, badUsage) / 60;
        else if (option == "--warm") o.warm = number(option, value, 0, 3600, badUsage);
        else if (option == "--every") o.every = number(option, value, 0.1, 1440, badUsage);
        else if (option == "--scene") {
            if (std::find(std::begin(kScenes), std::end(kScenes), value) == std::end(kScenes))
                badUsage("unknown scene '" + value + "'");
            o.scene = value;
        } else if (option == "--shader-cache") {
            std::error_code ec;
            if (value.empty() || (!fs::is_directory(value, ec) && !fs::create_directories(value, ec)))
                badUsage("--shader-cache wants a folder that is or can be made, not '" + value + "'");
            o.shaderCache = fs::absolute(value, ec).string();
        } else if (option == "--orvane") {
            std::error_code ec;
            if (!fs::is_regular_file(value, ec) || access(value.c_str(), X_OK) != 0)
                badUsage("--orvane wants an executable file, not '" + value + "'");
            o.orvane = value;
        } else if (option == "--moves" && eq == std::string::npos) o.moves = true;
        else if (option == "--churn" && eq == std::string::npos) o.churn = true;
        else badUsage("unrecognized argument '" + a + "'");
    }
    if (o.every < 0) o.every = std::min(5.0, o.minutes / 4);
    return o;
}

// ---------------------------------------------------------------- figures

struct Sample {
    double t;  // seconds since the start of the span
    Memory m;
};

double mb(long kB) { return double(kB) / 1024.0; }

// kB per second from the first sample to `s`.
double rateSince(const Sample& first, const Sample& s) {
    return s.t > first.t ? double(s.m.total - first.m.total) / (s.t - first.t) : 0.0;
}

// Least-squares slope over time of `figure` (kB) of samples [from, end), kB per second.
template <typename Figure>
double fittedRate(const std::vector<Sample>& samples, size_t from, Figure figure) {
    if (samples.size() < from + 2) return 0;
    double st = 0, sm = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        st += samples[i].t;
        sm += double(figure(samples[i].m));
    }
    const double n = double(samples.size() - from), mt = st / n, mm = sm / n;
    double num = 0, den = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        num += (s.t - mt) * (double(figure(s.m)) - mm);
        den += (s.t - mt) * (s.t - mt);
    }
    return den > 0 ? num / den : 0;
}

long residentOf(const Memory& m) { return m.total; }
long ownOf(const Memory& m) { return m.own(); }

void printLine(const Sample& first, const Sample& s) {
    std::printf("| %7.1f | %8.1f | %6.1f | %6.1f | %10.1f | %6.1f | %6.1f | %6.1f | %9.2f |\n", s.t / 60,
                mb(s.m.total), mb(s.m.heap), mb(s.m.anon), mb(s.m.own()), mb(s.m.jit), mb(s.m.shm), mb(s.m.files),
                rateSince(first, s));
    std::fflush(stdout);
}

std::string tail(const fs::path& file, size_t lines) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    std::string out;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += "  " + all[i] + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    std::vector<Sample> samples;
    double cpu = -1;
    bool ended = false;
    std::string log, trouble;
    try {
        Home home("bench_soak");
        // Otherwise Mesa keeps its cache in the throw-away home's cache folder.
        if (!o.shaderCache.empty()) setenv("MESA_SHADER_CACHE_DIR", o.shaderCache.c_str(), 1);
        else unsetenv("MESA_SHADER_CACHE_DIR");
        XSession x(XSessionOptions{.width = 1280, .height = 800, .compositor = true});
        if (!x.ok()) throw std::runtime_error(x.error());
        Terminals terms(x);
        terms.open(40, 60, 70, 20);
        terms.open(420, 260, 70, 20);
        terms.open(760, 420, 50, 15);

        std::ofstream(home.root / "config" / "orvane" / "orvane.conf")
            << "[General]\nsnowing=true\nwelcomed=true\nsceneMode=" << o.scene << "\n";
        const fs::path logFile = home.root / "orvane.log";
        // Through exec, so the pid is orvane's own; its messages are kept for a failure.
        const pid_t orvane = x.spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", o.orvane, logFile.string()});
        if (orvane <= 0) throw std::runtime_error("cannot start " + o.orvane);

        std::printf("bench_soak: %s on Xvfb 1280x800 (openbox, picom, 3 xterms), scene %s%s%s; %g min after a "
                    "%g s warm-up; Mesa's shader cache %s%s\nresident memory in MB; growth in kB/s since the first "
                    "sample\n\n",
                    o.orvane.c_str(), o.scene.c_str(), o.moves ? ", a window moving" : "",
                    o.churn ? ", windows replaced" : "", o.minutes, o.warm,
                    o.shaderCache.empty() ? "empty at the start" : "kept in ", o.shaderCache.c_str());
        std::printf("| %7s | %8s | %6s | %6s | %10s | %6s | %6s | %6s | %9s |\n", "minute", "resident", "heap", "anon",
                    "heap+anon", "jit", "shm", "files", "kB/s");
        std::printf("|---------|----------|--------|--------|------------|--------|--------|--------|-----------|\n");
        std::fflush(stdout);

        // What the desktop does meanwhile, each on its own cadence.
        const auto t0 = Clock::now();
        auto nextMove = t0, nextChurn = t0 + std::chrono::seconds(20);
        int moveStep = 0, churnStep = 0;
        auto act = [&] {
            const auto now = Clock::now();
            if (o.moves && now >= nextMove) {
                // Round a rectangle, 40 pixels a step: carried, shaken and sliding piles.
                static const int path[][2] = {{420, 260}, {460, 260}, {500, 260}, {500, 300},
                                              {500, 340}, {460, 340}, {420, 340}, {420, 300}};
                const int* p = path[moveStep++ % std::size(path)];
                x.xdotool({"windowmove", std::to_string(terms.window(terms.count() - 1)), std::to_string(p[0]),
                           std::to_string(p[1])});
                nextMove = now + std::chrono::seconds(1);
            }
            if (o.churn && now >= nextChurn) {
                const int k = churnStep++ % 4;
                terms.replaceOldest(60 + 200 * k, 120 + 90 * k);
                nextChurn = Clock::now() + std::chrono::seconds(20);
            }
        };
        auto waitUntil = [&](Clock::time_point end) {
            while (Clock::now() < end) {
                act();
                if (!running(orvane)) return false;
                sleepUntil(std::min(end, Clock::now() + std::chrono::milliseconds(250)));
            }
            return running(orvane);
        };

        // The warm-up: orvane starts, builds its shaders, fades in and fills the screen.
        if (!waitUntil(t0 + seconds(o.warm))) {
            ended = true;
            log = tail(logFile, 20);
            throw std::runtime_error("orvane ended during the warm-up");
        }

        // The span: a sample every few seconds, a line every `every` minutes.
        const double span = o.minutes * 60;
        const double step = std::min(10.0, o.every * 60 / 3);
        const auto start = Clock::now();
        const double cpu0 = cpuSeconds(orvane);
        double nextLine = 0;
        try {
            for (int i = 0;; ++i) {
                const double t = std::min(span, i * step);
                if (!waitUntil(start + seconds(t))) {
                    ended = true;
                    break;
                }
                Sample s{std::chrono::duration<double>(Clock::now() - start).count(), {}};
                if (!readMemory(orvane, s.m)) {
                    ended = true;
                    break;
                }
                samples.push_back(s);
                if (s.t + 1e-6 >= nextLine || t >= span) {
                    printLine(samples.front(), s);
                    while (nextLine <= s.t + 1e-6) nextLine += o.every * 60;
                }
                if (t >= span) break;
            }
        } catch (const Interrupted&) {
            std::printf("(interrupted)\n");
            if (!samples.empty()) printLine(samples.front(), samples.back());
        } catch (const std::exception& e) {
            // The desktop failed under the run: what was measured still counts.
            trouble = e.what();
        }
        const double cpu1 = cpuSeconds(orvane);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (cpu0 >= 0 && cpu1 >= 0 && took > 0) cpu = (cpu1 - cpu0) / took * 100;
        if (ended) log = tail(logFile, 20);
    } catch (const Interrupted&) {
        std::fprintf(stderr, "bench_soak: interrupted before the first sample\n");
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_soak: %s\n", e.what());
        if (!log.empty()) std::fprintf(stderr, "orvane's last messages:\n%s", log.c_str());
        return 1;
    }

    std::printf("\n");
    if (!trouble.empty()) std::printf("the run stopped early: %s\n", trouble.c_str());
    if (ended) {
        std::printf("orvane ended during the run");
        if (!log.empty()) std::printf("; its last messages:\n%s", log.c_str());
        std::printf("\n");
    }
    if (samples.size() < 2) {
        std::printf("too few samples for a growth rate\n");
        return ended || !trouble.empty() ? 1 : 0;
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const double rate = rateSince(first, last), fitted = fittedRate(samples, 0, residentOf);
    std::printf("start (after the warm-up): %.1f MB; end: %.1f MB; %+.1f MB in %.1f min\n", mb(first.m.total),
                mb(last.m.total), mb(last.m.total - first.m.total), (last.t - first.t) / 60);
    std::printf("growth: %.2f kB/s end to end, %.2f kB/s fitted through %zu samples (%.1f MB an hour)\n", rate, fitted,
                samples.size(), fitted * 3600 / 1024);
    std::printf("  heap %+.1f MB, anon %+.1f MB, jit %+.1f MB, shm %+.1f MB, files %+.1f MB\n",
                mb(last.m.heap - first.m.heap), mb(last.m.anon - first.m.anon), mb(last.m.jit - first.m.jit),
                mb(last.m.shm - first.m.shm), mb(last.m.files - first.m.files));
    if (cpu >= 0) std::printf("orvane's CPU over the span: %.1f%% of one core\n", cpu);
    std::printf("goal: growth under %.1f kB/s after the warm-up: %s\n", kGoalKBPerSecond,
                fitted < kGoalKBPerSecond ? "met" : "MISSED");

    // The private memory: where it ends, and whether it still climbs once settled.
    long lowest = first.m.own(), highest = first.m.own();
    for (const Sample& s : samples) {
        lowest = std::min(lowest, s.m.own());
        highest = std::max(highest, s.m.own());
    }
    const size_t lastThird = samples.size() - std::max<size_t>(2, samples.size() / 3);
    const double ownSlope = fittedRate(samples, lastThird, ownOf);
    const bool flat = ownSlope < kGoalKBPerSecond;
    std::printf("\nheap + anon: %.1f MB at the start, %.1f MB at the end (heap %.1f, anon %.1f); %.1f to %.1f MB "
                "over the span\n",
                mb(first.m.own()), mb(last.m.own()), mb(last.m.heap), mb(last.m.anon), mb(lowest), mb(highest));
    std::printf("  over the last third (%.1f min, %zu samples): %+.2f kB/s fitted, so %s\n",
                (last.t - samples[lastThird].t) / 60, samples.size() - lastThird, ownSlope,
                flat ? "flat" : "still growing");
    std::printf("goal: heap + anon under %.0f MB at the end, and flat: %s\n", kGoalPrivateMB,
                mb(last.m.own()) < kGoalPrivateMB && flat ? "met" : "MISSED");
    return ended || !trouble.empty() ? 1 : 0;
}
