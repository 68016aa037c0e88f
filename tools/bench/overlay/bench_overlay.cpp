// bench_overlay: what `orvane` costs a desktop. On Xvfb with openbox, picom and three
// xterms, measures the CPU time of orvane, the X server and the compositor over a
// span, as percent of one core, and how often the overlay's content changed (frames
// per second, as the X server's DAMAGE extension reports them to this program's own
// connection). Each case runs on a fresh desktop:
//
//   idle       the desktop without orvane
//   snowing    orvane at its default settings
//   amount0    the least falling material (amount 0: a light snowfall)
//   lightsoff  no lights, no snow settling on windows
//   still      snowing at default settings, the world held after its first
//              seconds (ORVANE_HOLD_AFTER): flakes, piles, lights and snowmen
//              on screen, and nothing of it moves
//   autumn     the autumn scene at its default settings (goal: total at most 1.2 x snowing's)
//   paused     snowing=false: the overlay is unmapped and draws nothing
//   rain       the rain scene at its default settings: streaks over much of the
//              screen, beads on the glass, the dolls and the frogs
//   sakura     the cherry-blossom scene at its default settings (petals, white-eyes)
//   qixi       the Qixi scene: the night sky, the Milky Way, the bamboo and its wishes
//   midautumn  Mid-Autumn at its default settings: the moon, clouds, the rabbits
//   fireworks  the fireworks scene: the dusk veil, the shells and their stars
//   lunarnewyear  Lunar New Year: the lanterns, the firecrackers, the red packets
//   countdown  the countdown scene, picked by hand (it rehearses)
//
//   bench_overlay [--seconds N] [--warm N] [--case NAME]... [--base ORVANE]
//
// With --base, every case runs twice on fresh desktops, first with the orvane
// executable given (another build, the reference) and then with this build's, and
// the table shows both and this build's total as a share of the base's.
//
// The goal lines are reported, not enforced (other work on the machine moves the
// figures); the exit status is 0 only when the paused case draws no frames and
// costs under 1% of a core.
#include "support/XSession.h"

#include "../BenchProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

struct Case {
    const char* name;      // as given to --case
    const char* label;     // in the table
    bool orvane;           // false: the desktop alone
    const char* settings;  // lines after [General]'s fixed ones
    // Seconds of world time after which orvane's world is held (ORVANE_HOLD_AFTER); 0:
    // never. The world's clock starts once the overlays are up, a few seconds after
    // the process: the warm-up then lasts at least kHoldMargin longer, and the span
    // begins after a second without a change, so it sees only the held picture.
    double holdAfter = 0;
    bool moves = true;     // something on screen moves (a goal against the base)
};

constexpr Case cases[] = {
    {"idle", "idle desktop (no orvane)", false, "", 0, false},
    {"snowing", "snowing, default settings", true, "snowing=true\n"},
    {"amount0", "snowing, amount 0", true, "snowing=true\namount=0\n"},
    {"lightsoff", "snowing, lights + window snow off", true, "snowing=true\nlights=false\nwindowSnow=false\n"},
    // Every scene moves something by itself: the still screen is the snow scene's,
    // held once it has flakes in the air, piles, lights and snowmen.
    {"still", "still (snowing, the world held)", true, "snowing=true\n", 6, false},
    {"autumn", "autumn, default settings", true, "snowing=true\nsceneMode=autumn\n"},
    {"paused", "paused", true, "snowing=false\n", 0, false},
    {"rain", "rain, default settings", true, "snowing=true\nsceneMode=rain\n"},
    {"sakura", "cherry blossom, default settings", true, "snowing=true\nsceneMode=sakura\n"},
    {"qixi", "qixi scene", true, "snowing=true\nsceneMode=qixi\n"},
    {"midautumn", "Mid-Autumn, default settings", true, "snowing=true\nsceneMode=midAutumn\n"},
    {"fireworks", "fireworks, default settings", true, "snowing=true\nsceneMode=fireworks\n"},
    {"lunarnewyear", "Lunar New Year, default settings", true, "snowing=true\nsceneMode=lunarNewYear\n"},
    {"countdown", "countdown, default settings", true, "snowing=true\nsceneMode=countdown\n"},
};

constexpr double kHoldMargin = 7;

// The first process whose command name is `comm` and whose parent is `parent`.
pid_t childNamed(pid_t parent, const std::string& comm) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream c(it->path() / "comm");
        std::string cm;
        if (!std::getline(c, cm) || cm != comm) continue;
        const auto f = statFields(pid_t(std::stol(name)));
        if (f.size() >= 2 && (parent == 0 || f[1] == std::to_string(parent))) return pid_t(std::stol(name));
    }
    return 0;
}

// Windows destroyed between a look and a request are expected here.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

bool isOverlay(Display* d, Window w) {
    XClassHint cls{};
    if (!XGetClassHint(d, w, &cls)) return false;
    const bool yes = cls.res_name && std::string(cls.res_name) == "orvane-overlay";
    if (cls.res_name) XFree(cls.res_name);
    if (cls.res_class) XFree(cls.res_class);
    return yes;
}

// Watches the overlay windows from the bench's own connection: whether one is
// mapped, and how often the X server sees their content change. Overlays are
// override-redirect children of the root; one that maps later is picked up from
// the root's MapNotify.
class OverlayWatch {
public:
    OverlayWatch() {
        d_ = XOpenDisplay(nullptr);
        if (!d_) throw std::runtime_error("cannot open the bench's own X connection");
        oldHandler_ = XSetErrorHandler(ignoreXErrors);
        int error = 0;
        damage_ = XDamageQueryExtension(d_, &damageEvent_, &error);
        const Window root = DefaultRootWindow(d_);
        XSelectInput(d_, root, SubstructureNotifyMask);
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(d_, root, &r, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (isOverlay(d_, kids[i]) && XGetWindowAttributes(d_, kids[i], &a))
                    watch(kids[i], a.map_state != IsUnmapped);
            }
            if (kids) XFree(kids);
        }
        XSync(d_, False);
    }
    ~OverlayWatch() {
        for (auto& [w, o] : overlays_)
            if (o.damage) XDamageDestroy(d_, o.damage);
        XSync(d_, False);
        XCloseDisplay(d_);
        XSetErrorHandler(oldHandler_);
    }
    OverlayWatch(const OverlayWatch&) = delete;
    OverlayWatch& operator=(const OverlayWatch&) = delete;

    bool damageAvailable() const { return damage_; }
    bool everMapped() const { return everMapped_; }
    long frames() const { return frames_; }

    // Counting starts from here; what happened before (start-up, fade-in) is dropped.
    void reset() {
        drain();
        frames_ = 0;
        everMapped_ = false;
        for (auto& [w, o] : overlays_) everMapped_ |= o.mapped;
    }

    // Handles events until `end`.
    void runUntil(Clock::time_point end) {
        const int fd = ConnectionNumber(d_);
        for (;;) {
            drain();
            checkInterrupted();
            const auto now = Clock::now();
            if (now >= end) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, int(std::min<long long>(left + 1, 100)));
        }
    }

private:
    struct Overlay {
        Damage damage = 0;
        bool mapped = false;
        Time lastChange = 0;
    };

    void watch(Window w, bool mapped) {
        Overlay& o = overlays_[w];
        o.mapped = mapped;
        everMapped_ |= mapped;
        // Non-empty reports, cleared after each, give one event per change rather
        // than one per rectangle.
        if (damage_ && !o.damage) o.damage = XDamageCreate(d_, w, XDamageReportNonEmpty);
    }

    void drain() {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (damage_ && e.type == damageEvent_ + XDamageNotify) {
                const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
                XDamageSubtract(d_, n.damage, None, None);
                auto it = overlays_.find(n.drawable);
                // A swap the server splits into several requests lands within the
                // same millisecond: one frame.
                if (it != overlays_.end() && n.timestamp != it->second.lastChange) {
                    it->second.lastChange = n.timestamp;
                    ++frames_;
                }
            } else if (e.type == MapNotify) {
                auto it = overlays_.find(e.xmap.window);
                if (it != overlays_.end()) {
                    it->second.mapped = true;
                    everMapped_ = true;
                } else if (isOverlay(d_, e.xmap.window)) {
                    watch(e.xmap.window, true);
                }
            } else if (e.type == UnmapNotify) {
                auto it = overlays_.find(e.xunmap.window);
                if (it != overlays_.end()) it->second.mapped = false;
            } else if (e.type == DestroyNotify) {
                overlays_.erase(e.xdestroywindow.window);  // its damage went with it
            }
        }
        XFlush(d_);
    }

    Display* d_ = nullptr;
    int (*oldHandler_)(Display*, XErrorEvent*) = nullptr;
    bool damage_ = false;
    int damageEvent_ = 0;
    std::map<Window, Overlay> overlays_;
    long frames_ = 0;
    bool everMapped_ = false;
};

struct Figures {
    double orvane = -1;        // -1: no orvane in this case
    bool orvaneEnded = false;  // it quit or crashed before the span ended
    double server = 0, compositor = 0;
    bool damage = false;       // DAMAGE was available
    bool overlayShown = false; // an overlay was mapped at some time in the span
    double fps = 0;
    long frames = 0;

    double total() const { return (orvane > 0 ? orvane : 0) + server + compositor; }
};

// One case on a fresh desktop, with the orvane executable `exe`.
Figures measure(const Case& c, const std::string& exe, double seconds, double warm) {
    Home home("bench_overlay");
    XSession x(XSessionOptions{.width = 1280, .height = 800, .compositor = true});
    if (!x.ok()) throw std::runtime_error(x.error());
    if (!x.openXterm(40, 60, 70, 20, "one") || !x.openXterm(420, 260, 70, 20, "two") ||
        !x.openXterm(760, 420, 50, 15, "three"))
        throw std::runtime_error(x.error());

    pid_t orvane = 0;
    if (c.orvane) {
        std::ofstream(home.root / "config" / "orvane" / "orvane.conf")
            << "[General]\nsceneMode=snow\nwelcomed=true\n" << c.settings;
        orvane = c.holdAfter > 0 ? x.spawn({"env", "ORVANE_HOLD_AFTER=" + std::to_string(c.holdAfter), exe})
                                 : x.spawn({exe});
        if (orvane <= 0) throw std::runtime_error("cannot start " + exe);
    }
    // Lets orvane start, build its shaders and fade in or out, and the desktop settle.
    sleepUntil(Clock::now() + bench::seconds(std::max(warm, c.holdAfter > 0 ? c.holdAfter + kHoldMargin : 0.0)));
    if (orvane && !running(orvane)) throw std::runtime_error(std::string("orvane ended during the warm-up (") + c.name + ")");

    const pid_t server = childNamed(getpid(), "Xvfb");
    const pid_t picom = childNamed(getpid(), "picom");
    if (!server || !picom) throw std::runtime_error("cannot find the Xvfb and picom processes");

    Figures f;
    OverlayWatch watch;
    watch.reset();
    if (c.holdAfter > 0) {
        // A loaded machine starts orvane slowly: wait (a minute at most) for a whole
        // second without a change before the span begins.
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            watch.reset();
            watch.runUntil(Clock::now() + std::chrono::seconds(1));
            if (watch.frames() == 0 || Clock::now() >= giveUp) break;
        }
        watch.reset();
    }
    const auto t0 = Clock::now();
    const double o0 = orvane ? cpuSeconds(orvane) : 0, s0 = cpuSeconds(server), c0 = cpuSeconds(picom);
    watch.runUntil(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    const double o1 = orvane ? cpuSeconds(orvane) : 0, s1 = cpuSeconds(server), c1 = cpuSeconds(picom);
    const double span = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s1 < 0 || c1 < 0) throw std::runtime_error("the X server or picom ended during the span");

    if (orvane) {
        f.orvane = (o1 - o0) / span * 100;
        f.orvaneEnded = o1 < 0 || !running(orvane);
    }
    f.server = (s1 - s0) / span * 100;
    f.compositor = (c1 - c0) / span * 100;
    f.damage = watch.damageAvailable();
    f.overlayShown = watch.everMapped();
    f.frames = watch.frames();
    f.fps = double(f.frames) / span;
    return f;
}

std::string caseNames() {
    std::string s;
    for (const Case& c : cases) s += std::string(s.empty() ? "" : ", ") + c.name;
    return s;
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: bench_overlay [--seconds N] [--warm N] [--case NAME]... [--base ORVANE]\n"
                 "  --seconds N    length of each measured span, 1 to 3600 (default 20)\n"
                 "  --warm N       seconds after start before measuring, 0 to 3600 (default 10)\n"
                 "  --case NAME    run only this case (repeatable): %s\n"
                 "  --base ORVANE  also run every case with this orvane executable (another build)\n"
                 "                 and report this build's total as a share of its\n",
                 caseNames().c_str());
}

[[noreturn]] void badUsage(const std::string& why) {
    std::fprintf(stderr, "bench_overlay: %s\n", why.c_str());
    usage(stderr);
    std::exit(2);
}

std::string percent(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2f", v);
    return s;
}

void printRow(const char* label, const char* build, const Figures& f, const std::string& ratio) {
    std::string o = "-", frames = "-";
    if (f.orvane >= 0) o = f.orvaneEnded ? "ended" : percent(f.orvane);
    if (f.orvane >= 0 && f.overlayShown) {
        char s[32];
        std::snprintf(s, sizeof s, "%.1f", f.fps);
        frames = f.damage ? s : "?";
    }
    std::printf("| %-42s | %-5s | %8s | %8s | %10s | %8s | %8s | %8s |\n", label, build, o.c_str(),
                percent(f.server).c_str(), percent(f.compositor).c_str(), percent(f.total()).c_str(), frames.c_str(),
                ratio.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20, warm = 10;
    std::string base;
    std::vector<bool> chosen(std::size(cases), false);
    bool anyChosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        std::string option = a, value;
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            option = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else if (a == "--seconds" || a == "--warm" || a == "--case" || a == "--base") {
            if (i + 1 >= argc) badUsage(a + " wants a value");
            value = argv[++i];
        }
        if (option == "--seconds") {
            seconds = number(option, value, 1, 3600, badUsage);
        } else if (option == "--warm") {
            warm = number(option, value, 0, 3600, badUsage);
        } else if (option == "--case") {
            size_t k = 0;
            while (k < std::size(cases) && value != cases[k].name) ++k;
            if (k == std::size(cases)) badUsage("unknown case '" + value + "' (cases: " + caseNames() + ")");
            chosen[k] = anyChosen = true;
        } else if (option == "--base") {
            std::error_code ec;
            if (value.empty() || !fs::is_regular_file(value, ec) || access(value.c_str(), X_OK) != 0)
                badUsage("--base wants an orvane executable, not '" + value + "'");
            base = fs::absolute(value, ec).string();
        } else {
            badUsage("unrecognized argument '" + a + "'");
        }
    }
    if (!anyChosen) chosen.assign(std::size(cases), true);

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    std::printf("bench_overlay: %g s per case after %g s warm-up; Xvfb 1280x800, openbox, picom (xrender), "
                "3 xterms\nCPU as %% of one core; frames: overlay content changes per second seen through DAMAGE\n",
                seconds, warm);
    if (!base.empty()) std::printf("base: %s\nnew:  %s\n", base.c_str(), ORVANE_EXE);
    std::printf("\n| %-42s | %-5s | %8s | %8s | %10s | %8s | %8s | %8s |\n", "case", "build", "orvane", "X server",
                "compositor", "total", "frames", "new/base");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(44, '-').c_str(), std::string(7, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(12, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str());
    std::fflush(stdout);

    std::map<std::string, Figures> done, doneBase;
    try {
        for (size_t k = 0; k < std::size(cases); ++k) {
            if (!chosen[k]) continue;
            const Case& c = cases[k];
            std::string ratio = "-";
            if (!base.empty() && c.orvane) {
                const Figures b = measure(c, base, seconds, warm);
                doneBase[c.name] = b;
                printRow(c.label, "base", b, "");
            }
            const Figures f = measure(c, ORVANE_EXE, seconds, warm);
            done[c.name] = f;
            if (auto b = doneBase.find(c.name); b != doneBase.end()) {
                char s[32];
                std::snprintf(s, sizeof s, "%.2f", f.total() / std::max(b->second.total(), 1e-9));
                ratio = s;
            }
            printRow(c.label, base.empty() || !c.orvane ? "" : "new", f, ratio);
        }
    } catch (const Interrupted&) {
        std::fprintf(stderr, "bench_overlay: interrupted\n");
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_overlay: %s\n", e.what());
        return 1;
    }

    std::printf("\n");
    auto goal = [&](const char* what, const char* name, double limit) {
        auto it = done.find(name);
        if (it == done.end()) {
            std::printf("goal: %s: not measured\n", what);
            return;
        }
        const double t = it->second.total();
        std::printf("goal: %s: %s (%.2f%%)\n", what, t < limit ? "met" : "MISSED", t);
    };
    goal("total under 45% of one core snowing at default settings", "snowing", 45);
    goal("total under 5% when nothing moves (still)", "still", 5);
    // One total against another measured in the same run, as a share of it.
    auto ratioGoal = [](const std::string& what, const std::map<std::string, Figures>& of, const char* name,
                        const std::map<std::string, Figures>& against, const char* base, double limit) {
        auto it = of.find(name), b = against.find(base);
        if (it == of.end() || b == against.end()) {
            std::printf("goal: %s: not measured\n", what.c_str());
            return;
        }
        const double r = it->second.total() / std::max(b->second.total(), 1e-9);
        std::printf("goal: %s: %s (%.2f x)\n", what.c_str(), r <= limit ? "met" : "MISSED", r);
    };
    ratioGoal("cherry blossom's total at most 1.2 x snowing's", done, "sakura", done, "snowing", 1.2);
    ratioGoal("the rain's total at most 1.2 x snowing's", done, "rain", done, "snowing", 1.2);
    ratioGoal("qixi total at most 1.2 x snowing's", done, "qixi", done, "snowing", 1.2);
    ratioGoal("Mid-Autumn's total at most 1.2 x snowing's", done, "midautumn", done, "snowing", 1.2);
    ratioGoal("autumn's total at most 1.2 x snowing's", done, "autumn", done, "snowing", 1.2);
    if (!base.empty())
        for (size_t k = 0; k < std::size(cases); ++k)
            if (chosen[k] && cases[k].orvane && cases[k].moves)
                ratioGoal(std::string(cases[k].name) + ": total at most 0.5 x base", done, cases[k].name, doneBase,
                          cases[k].name, 0.5);
    auto paused = done.find("paused");
    if (paused == done.end()) {
        std::printf("paused check (no frames, orvane under 1%% of a core): not measured\n");
        return 0;
    }
    const Figures& p = paused->second;
    const bool ok = !p.orvaneEnded && !p.overlayShown && p.frames == 0 && p.orvane < 1.0;
    std::printf("paused check (no frames, orvane under 1%% of a core): %s (%.2f%%, overlay %s, %ld changes)\n",
                ok ? "met" : "MISSED", p.orvane, p.overlayShown ? "shown" : "hidden", p.frames);
    return ok ? 0 : 1;
}
