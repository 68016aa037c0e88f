// One `orvane` per display, as real processes on a throw-away X server: a later start
// ends the earlier copy whatever became of its executable file and however DISPLAY is
// spelled, and of two starts at once one remains; a killed copy leaves nothing in the
// way and a hung one is ended; `--panel` reaches whichever copy runs; the channel
// takes only this user's known requests; copies find each other through the display
// wherever they keep their sockets; a copy runs with its standard streams closed or
// with Qt asked for Wayland.
#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "support/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After the Xlib headers it reads.
#include "support/XlibProperty.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A fresh home, settings and runtime folder for the copies started here, with a
// folder for copies of the executable.
struct Home : orvane::test::TestHome {
    explicit Home(const std::string& name) : TestHome("single-" + name) { fs::create_directories(root / "bin"); }
    fs::path log(int n) const { return root / ("copy" + std::to_string(n) + ".log"); }
    std::vector<fs::path> sockets() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(root / "run"))
            if (e.is_socket()) out.push_back(e.path());
        return out;
    }
};

std::string contents(const fs::path& file) { return orvane::test::TestHome::read(file); }

// Starts orvane from `exe` with DISPLAY spelled `display`, its errors into `log`.
pid_t start(XSession& x, const std::string& exe, const std::string& display, const fs::path& log) {
    return x.spawn({"sh", "-c", "DISPLAY=\"$1\" exec \"$0\" 2>\"$2\"", exe, display, log.string()});
}

// The wait status of `pid` once it has ended, or none if it still runs after `within`.
std::optional<int> endOf(pid_t pid, std::chrono::milliseconds within) {
    int st = 0;
    if (!XSession::waitFor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, within)) return std::nullopt;
    return st;
}

std::string describe(int st) {
    if (WIFEXITED(st)) return "exit " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return std::string("signal ") + strsignal(WTERMSIG(st));
    return "status " + std::to_string(st);
}

struct X {
    Display* d = XOpenDisplay(nullptr);
    ~X() {
        if (d) XCloseDisplay(d);
    }
    // The pids owning the mapped panel windows (top-level, class "orvane").
    std::vector<pid_t> panelOwners() {
        std::vector<pid_t> out;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            XClassHint cls{};
            if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
            if (!XGetClassHint(d, kids[i], &cls)) continue;
            if (cls.res_name && std::string(cls.res_name) == "orvane") {
                const auto pid = orvane::test::windowProperty32(d, kids[i], "_NET_WM_PID", XA_CARDINAL);
                out.push_back(pid.empty() ? 0 : pid_t(pid[0]));
            }
            XFree(cls.res_name);
            XFree(cls.res_class);
        }
        if (kids) XFree(kids);
        return out;
    }
};

// `orvane --panel` succeeds and the panel that opens is `owner`'s, the only one.
::testing::AssertionResult panelReaches(XSession& x, X& xq, pid_t owner) {
    // Until the copy listens, --panel finds nobody; once it does, it waits for the answer.
    std::string last;
    if (!XSession::waitFor(
            [&] {
                const auto r = x.run({"sh", "-c", std::string(ORVANE_EXE) + " --panel 2>&1"}, 15s);
                last = r.out;
                return r.status == 0;
            },
            30s))
        return ::testing::AssertionFailure() << "--panel kept failing: " << last;
    std::vector<pid_t> owners;
    if (!XSession::waitFor([&] { return (owners = xq.panelOwners()) == std::vector<pid_t>{owner}; }, 10s)) {
        auto f = ::testing::AssertionFailure() << "panels open, by pid:";
        for (pid_t p : owners)
            f << ' ' << p;
        return f << " (wanted only " << owner << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SingleCopy, ALaterStartEndsTheEarlierWhateverBecameOfItsFile) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("later");
    X xq;
    ASSERT_NE(xq.d, nullptr);

    const std::string exe = (home.root / "bin" / "orvane").string();
    fs::copy_file(ORVANE_EXE, exe);
    pid_t running = start(x, exe, x.display(), home.log(0));
    ASSERT_TRUE(panelReaches(x, xq, running));

    // What happens to the running copy's file before the next start, and how that
    // start spells the same display.
    struct Change {
        const char* what;
        std::function<std::string()> apply;  // answers the program to start next
        std::string display;
    };
    const Change changes[] = {
        {"upgraded: a new file renamed over it",
         [&] {
             fs::copy_file(ORVANE_EXE, exe + ".new");
             fs::rename(exe + ".new", exe);
             return exe;
         },
         x.display() + ".0"},
        {"rebuilt: removed, then written anew",
         [&] {
             fs::remove(exe);
             fs::copy_file(ORVANE_EXE, exe);
             return exe;
         },
         "unix" + x.display()},
        {"deleted: the next start comes from another file",
         [&] {
             fs::remove(exe);
             return std::string(ORVANE_EXE);
         },
         x.display()},
    };
    int n = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const pid_t later = start(x, change.apply(), change.display, home.log(n));
        const std::optional<int> ended = endOf(running, 20s);
        ASSERT_TRUE(ended) << "the earlier copy still runs";
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0)
            << "the earlier copy did not quit by itself: " << describe(*ended);
        EXPECT_TRUE(panelReaches(x, xq, later));
        EXPECT_EQ(waitpid(later, nullptr, WNOHANG), 0) << "the later copy ended: " << contents(home.log(n));
        // The earlier copy had let go of the hot key before the later one took it.
        EXPECT_EQ(contents(home.log(n)).find("hot key"), std::string::npos) << contents(home.log(n));
        running = later;
        ++n;
    }

    // Two starts at once: both ask the running copy to quit; the one that gets the
    // place second asks the first, which quits too. One copy remains, none killed.
    const pid_t pair[] = {start(x, ORVANE_EXE, x.display(), home.log(n)),
                          start(x, ORVANE_EXE, x.display(), home.log(n + 1))};
    const std::optional<int> ended = endOf(running, 20s);
    ASSERT_TRUE(ended) << "the earlier copy still runs";
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << describe(*ended);
    int st = 0;
    pid_t gone = 0;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            for (pid_t p : pair)
                if (waitpid(p, &st, WNOHANG) == p) gone = p;
            return gone != 0;
        },
        20s))
        << "both starts still run";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the start that lost: " << describe(st);
    running = gone == pair[0] ? pair[1] : pair[0];
    EXPECT_TRUE(panelReaches(x, xq, running));
    EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "no copy remains";
    x.stop(running);
    EXPECT_TRUE(home.sockets().empty()) << "the last copy left its socket behind";
}

TEST(SingleCopy, AKilledCopyLeavesNothingInTheWayAndAHungOneIsEnded) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("hung");
    X xq;
    ASSERT_NE(xq.d, nullptr);

    const pid_t killed = start(x, ORVANE_EXE, x.display(), home.log(0));
    ASSERT_TRUE(panelReaches(x, xq, killed));
    kill(killed, SIGKILL);
    ASSERT_TRUE(endOf(killed, 10s));
    ASSERT_EQ(home.sockets().size(), 1u) << "a killed copy leaves its socket file, with nobody listening";

    const pid_t hung = start(x, ORVANE_EXE, x.display(), home.log(1));
    ASSERT_TRUE(panelReaches(x, xq, hung)) << contents(home.log(1));

    // Stopped, it can neither answer nor end: the next start waits for it, then ends it.
    kill(hung, SIGSTOP);
    const pid_t next = start(x, ORVANE_EXE, x.display(), home.log(2));
    const std::optional<int> ended = endOf(hung, 30s);
    ASSERT_TRUE(ended) << "the hung copy still runs";
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << describe(*ended);
    EXPECT_TRUE(panelReaches(x, xq, next)) << contents(home.log(2));
    EXPECT_EQ(waitpid(next, nullptr, WNOHANG), 0) << contents(home.log(2));
}

// Copies whose runtime folders differ, or one that has none, still meet on the display:
// the later start ends the earlier one there too.
TEST(SingleCopy, CopiesMeetOnTheDisplayWhereverTheirSocketsAre) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("display");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    const fs::path elsewhere = home.root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    const Atom selection = XInternAtom(xq.d, "_ORVANE_S0", False);
    auto owned = [&] { return XGetSelectionOwner(xq.d, selection) != None; };

    struct Case {
        const char* what;
        std::string env;  // for `env`, before the program
    };
    const Case cases[] = {
        {"another runtime folder", "XDG_RUNTIME_DIR=" + elsewhere.string()},
        {"no runtime folder", "-u XDG_RUNTIME_DIR"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t earlier =
            x.spawn({"sh", "-c", "exec env " + c.env + " \"$0\" 2>\"$1\"", ORVANE_EXE, home.log(n).string()});
        ASSERT_TRUE(XSession::waitFor(owned, 30s)) << "the first copy holds nothing on the display: "
                                                    << contents(home.log(n));
        ++n;
        const pid_t later = start(x, ORVANE_EXE, x.display(), home.log(n));
        const std::optional<int> ended = endOf(earlier, 20s);
        ASSERT_TRUE(ended) << "the earlier copy still runs";
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << describe(*ended);
        EXPECT_TRUE(panelReaches(x, xq, later)) << contents(home.log(n));
        EXPECT_EQ(waitpid(later, nullptr, WNOHANG), 0) << contents(home.log(n));
        x.stop(later);
        ASSERT_TRUE(XSession::waitFor([&] { return !owned(); }, 10s)) << "the display stays claimed";
        ++n;
    }
}

// Session launchers may start it with its standard streams closed, and Wayland sessions
// ask Qt for Wayland: it runs on the X display all the same. (Without a compositor it
// says so at once: a line written where the streams were.)
TEST(SingleCopy, RunsWithItsStreamsClosedOrQtAskedForWayland) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("streams");
    X xq;
    ASSERT_NE(xq.d, nullptr);
    const char* commands[] = {
        "exec \"$0\" >&- 2>&-",
        "exec \"$0\" <&- >&- 2>&-",
        "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-orvane-test exec \"$0\" 2>\"$1\"",
    };
    int n = 0;
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const fs::path log = home.log(n++);
        const pid_t copy = x.spawn({"sh", "-c", command, ORVANE_EXE, log.string()});
        EXPECT_TRUE(panelReaches(x, xq, copy)) << contents(log);
        EXPECT_EQ(waitpid(copy, nullptr, WNOHANG), 0) << "it ended: " << contents(log);
        x.stop(copy);
    }
}

TEST(SingleCopy, TheChannelTakesOnlyThisUsersKnownRequests) {
    XSession x(XSessionOptions{.width = 320, .height = 200});
    ASSERT_TRUE(x.ok()) << x.error();
    Home home("channel");
    X xq;
    ASSERT_NE(xq.d, nullptr);

    const pid_t copy = start(x, ORVANE_EXE, x.display(), home.log(0));
    ASSERT_TRUE(panelReaches(x, xq, copy));
    const auto sockets = home.sockets();
    ASSERT_EQ(sockets.size(), 1u);
    const std::string socketPath = sockets[0].string();
    struct stat st {};
    ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One line in, one line out: anything but the two requests is answered, not obeyed.
    // The answer, up to its newline (empty when the copy hung up without one); none
    // when nothing listens there for us.
    auto ask = [&](const std::string& line) -> std::optional<std::string> {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval wait{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return std::nullopt;
        }
        std::string answer;
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
            char buf[64];
            ssize_t got;
            while (answer.find('\n') == std::string::npos && (got = read(fd, buf, sizeof buf)) > 0)
                answer.append(buf, size_t(got));
        }
        close(fd);
        return answer;
    };
    struct Case {
        std::string line;
        std::string answer;
    };
    const Case cases[] = {
        {"hello\n", "unknown command\n"},
        {"QUIT\n", "unknown command\n"},
        {"quit now\n", "unknown command\n"},
        {std::string(40, 'q'), "unknown command\n"},  // no newline, longer than any request
        {"panel\n", "ok\n"},
        {"panel\r\n", "ok\n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ask(k.line), k.answer) << k.line;
    EXPECT_EQ(waitpid(copy, nullptr, WNOHANG), 0) << "a request it does not know ended it";

    // A runtime folder it cannot trust stops a start with one line, before it asks the
    // running copy anything.
    const fs::path file = home.root / "file", open = home.root / "open";
    std::ofstream(file) << "x";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    struct Bad {
        std::string runtimeDir;
        std::string says;
    };
    const Bad bad[] = {
        {(home.root / "missing").string(), "missing: No such file or directory"},
        {file.string(), "is not a folder"},
        {open.string(), "is not this user's own folder"},
    };
    for (const Bad& b : bad) {
        const auto r =
            x.run({"sh", "-c", "XDG_RUNTIME_DIR='" + b.runtimeDir + "' exec " + ORVANE_EXE + " 2>&1"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("orvane: XDG_RUNTIME_DIR=" + b.runtimeDir), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
    }
    EXPECT_EQ(waitpid(copy, nullptr, WNOHANG), 0) << "a start that was refused ended the running copy";

    // Another user cannot ask, even where the file would let it connect. (Needs root.)
    if (geteuid() == 0) {
        fs::permissions(home.root / "run", fs::perms::owner_all | fs::perms::others_exec);
        chmod(socketPath.c_str(), 0666);
        const pid_t other = fork();
        if (other == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            const auto answer = ask("quit\n");
            _exit(!answer ? 3 : answer->empty() ? 0 : 1);
        }
        int st = 0;
        ASSERT_EQ(waitpid(other, &st, 0), other);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 3)
            << "the other user could not even connect: " << describe(st);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "another user's request was answered";
        EXPECT_EQ(waitpid(copy, nullptr, WNOHANG), 0) << "another user's quit ended it";
    }
}
