// The executable's dispatch before any window: production modes with nowhere to
// write, a display that is missing, has no X server behind it or one that
// turns us away, and `--panel` with nothing to ask.
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private runtime folder for the runs, as a session has; removed at the end.
struct RuntimeDir {
    std::string path = (fs::path(testing::TempDir()) / ("orvane-main-" + std::to_string(getpid()))).string();
    RuntimeDir() {
        fs::remove_all(path);
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all);
    }
    ~RuntimeDir() { fs::remove_all(path); }
};

const std::string& runtimeDir() {
    static const RuntimeDir dir;
    return dir.path;
}

// A display that no X server holds here: neither its socket nor its lock file exists.
std::string deadDisplay() {
    for (int n = 470; n < 1000; ++n) {
        const std::string num = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + num) && !fs::exists("/tmp/.X" + num + "-lock")) return ":" + num;
    }
    return ":999";
}

// Runs `env -i <vars> orvane <args>` (a clean environment but for a runtime folder).
orvane::test::ShellResult run(const std::string& vars, const std::string& args = "") {
    return orvane::test::runShell("env -i HOME=/nonexistent XDG_RUNTIME_DIR=" + runtimeDir() + " " + vars +
                                  " " + ORVANE_EXE + " " + args);
}

}  // namespace

TEST(Main, RefusesWhatItCannotDoWithOneClearLine) {
    const std::string dead = deadDisplay();
    struct Case {
        std::string vars;
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"ORVANE_ICON_OUT=/dev/null/icons", "", "orvane: cannot make the icon folder '/dev/null/icons': Not a directory"},
        {"ORVANE_PANEL_SHOT=/dev/null/shots", "", "orvane: cannot write screenshots into '/dev/null/shots': no such folder"},
        // The icon renderer is looked for first.
        {"ORVANE_PANEL_SHOT=/a ORVANE_ICON_OUT=/dev/null/b", "", "icon folder '/dev/null/b'"},
        {"", "", "no X11 display"},
        {"DISPLAY=", "", "no X11 display"},
        // A Wayland session without XWayland: said in our line, not Qt's.
        {"QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-0", "", "no X11 display"},
        // A value from outside is cut in the line.
        {"ORVANE_ICON_OUT=/" + std::string(5000, 'i'), "", "icon folder '/" + std::string(79, 'i') + "…': "},
        // No X server behind the display: said before Qt would abort on it.
        {"DISPLAY=" + dead, "", "orvane: cannot open display '" + dead + "' (no X server answers there)"},
        {"DISPLAY=" + dead + ".0", "", "cannot open display '" + dead + ".0' (no X server answers there)"},
        {"DISPLAY=nonsense", "", "cannot open display 'nonsense' (not a display name"},
        // Films need no display, dead or not: the film's own check speaks.
        {"DISPLAY=" + dead + " ORVANE_FILM=/nonexistent/film ORVANE_FILM_SEED=0", "", "a seed of 0"},
        {"", "--panel", "Orvane is not running here: no X11 display"},
        {"DISPLAY=" + dead, "--panel", "Orvane is not running on display " + dead},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vars + " " + k.args);
        const auto r = run(k.vars, k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // Asking for the panel made nothing in the runtime folder.
    EXPECT_TRUE(fs::is_empty(runtimeDir()));
}

// An X server that wants a cookie we do not have: its reason, in our one line.
TEST(Main, SaysInOneLineWhyAnXServerTurnedItAway) {
    // An authority file with one cookie, for any display (family "wild").
    const std::string authority =
        (fs::path(testing::TempDir()) / ("orvane-authority-" + std::to_string(getpid()))).string();
    {
        std::ofstream out(authority, std::ios::binary);
        auto field = [&](const std::string& bytes) {
            out.put(char(bytes.size() >> 8)).put(char(bytes.size() & 0xff)) << bytes;
        };
        out.put(char(0xff)).put(char(0xff));
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
    }
    // Xvfb picks a free display and writes its number once it accepts clients.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", authority.c_str(), "-nolisten", "tcp",
               "-screen", "0", "64x64x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";

    const auto r = run("DISPLAY=:" + number + " XAUTHORITY=/dev/null");
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove(authority);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find("orvane: cannot open display ':" + number + "' (the X server refused the connection: "),
        std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}
