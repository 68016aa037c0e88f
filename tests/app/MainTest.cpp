// The executable's dispatch before any window: production modes that are not part
// of this build, a missing display, and `--panel` with nothing to ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Runs `env -i <vars> orvane <args>` (a clean environment) and collects both streams.
Result run(const std::string& vars, const std::string& args = "") {
    const std::string cmd = "env -i HOME=/nonexistent " + vars + " " + ORVANE_EXE + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

TEST(Main, RefusesWhatItCannotDoWithOneClearLine) {
    struct Case {
        const char* vars;
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"ORVANE_ICON_OUT=/tmp/icons", "", "ORVANE_ICON_OUT=/tmp/icons: the icon renderer is not part of this build"},
        {"ORVANE_PANEL_SHOT=/tmp/shots", "", "ORVANE_PANEL_SHOT=/tmp/shots: the panel screenshot tool"},
        // The icon renderer is looked for first.
        {"ORVANE_PANEL_SHOT=/a ORVANE_ICON_OUT=/b", "", "ORVANE_ICON_OUT=/b"},
        {"", "", "no X11 display"},
        {"DISPLAY=", "", "no X11 display"},
        {"", "--panel", "Orvane is not running"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.vars) + " " + k.args);
        const Result r = run(k.vars, k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}
