// The executable's dispatch before any window: production modes that are not part
// of this build, a missing display, and `--panel` with nothing to ask.
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Runs `env -i <vars> orvane <args>` (a clean environment).
orvane::test::ShellResult run(const std::string& vars, const std::string& args = "") {
    return orvane::test::runShell("env -i HOME=/nonexistent " + vars + " " + ORVANE_EXE + " " + args);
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
        const auto r = run(k.vars, k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}
