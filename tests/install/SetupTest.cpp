// scripts/setup's two package sets: `run` (building and running, what scripts/run
// and scripts/film install) leaves the test tools to `test` (scripts/test), which
// holds every package of `run` too.
#include "support/Shell.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

using orvane::test::runShell;

namespace {

// Asks the setup script to list one set and takes each non-empty output line as a package name.
// The sorted set it returns is what std::includes and count need below. A failed exit is reported
// without stopping the caller, which then gets whatever was printed.
std::set<std::string> packagesOf(const std::string& set) {
    const auto r = runShell("bash " + std::string(ORVANE_SOURCE_DIR) + "/scripts/setup --list " + set);
    EXPECT_EQ(r.status, 0) << r.out;
    std::set<std::string> packages;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) packages.insert(line);
    return packages;
}

}  // namespace

TEST(Setup, RunLeavesTheTestToolsToTest) {
    const auto run = packagesOf("run"), test = packagesOf("test");
    // An empty `run` would count as contained in anything, so the check below would pass without
    // proving a thing.
    ASSERT_FALSE(run.empty());
    EXPECT_TRUE(std::includes(test.begin(), test.end(), run.begin(), run.end())) << "test holds all of run";
    struct Case {
        const char* package;
        bool inRun;
    };
    for (const Case& c : {
             // building and running, films included
             Case{"cmake", true}, Case{"ninja-build", true}, Case{"qt6-declarative-dev", true},
             Case{"qml6-module-qtquick-window", true}, Case{"libsdl2-dev", true}, Case{"libasound2-dev", true},
             Case{"ffmpeg", true}, Case{"fonts-noto-cjk", true},
             // the tests' own
             Case{"libgtest-dev", false}, Case{"xvfb", false}, Case{"openbox", false}, Case{"picom", false},
             Case{"xdotool", false}, Case{"xterm", false}, Case{"trayer", false}, Case{"imagemagick", false},
         }) {
        SCOPED_TRACE(c.package);
        // A set counts 0 or 1, so a test tool must be absent from `run`, while the next check
        // wants every package in `test`, whichever group it is in.
        EXPECT_EQ(run.count(c.package), c.inRun ? 1u : 0u);
        EXPECT_EQ(test.count(c.package), 1u);
    }
}

TEST(Setup, RefusesAnUnknownSet) {
    const auto r = runShell("bash " + std::string(ORVANE_SOURCE_DIR) + "/scripts/setup --list tests");
    // `tests` is one letter longer than a valid set name: a match on the beginning alone would
    // accept it.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("setup: unknown argument 'tests'"), std::string::npos) << r.out;
}
