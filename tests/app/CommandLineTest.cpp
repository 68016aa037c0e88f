#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {
struct ProcessResult {
    int status;
    std::string out;
};

// Runs the real executable with the given arguments, capturing stdout and stderr.
ProcessResult runOrvane(const std::string& args) {
    const std::string cmd = std::string(ORVANE_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ProcessResult r{-1, {}};
    if (!p) return r;
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
} // namespace

TEST(CommandLine, ParsesGnuOptions) {
    using A = CommandLine::Action;
    EXPECT_EQ(CommandLine::parse({}).action, A::run);
    EXPECT_EQ(CommandLine::parse({"--help"}).action, A::help);
    EXPECT_EQ(CommandLine::parse({"-h"}).action, A::help);
    EXPECT_EQ(CommandLine::parse({"--version"}).action, A::version);
    const auto bad = CommandLine::parse({"--frobnicate"});
    EXPECT_EQ(bad.action, A::error);
    EXPECT_EQ(bad.error, "unrecognized option '--frobnicate'");
    EXPECT_EQ(CommandLine::parse({"stray"}).error, "unexpected argument 'stray'");
    EXPECT_EQ(CommandLine::parse({"--panel"}).action, A::panel);
    EXPECT_EQ(CommandLine::parse({"--panel", "--help"}).action, A::help);
    EXPECT_EQ(CommandLine::parse({"--panel", "--bogus"}).action, A::error);
}

TEST(CommandLine, ExecutableAnswersHelpVersionAndRefusesUnknownOptions) {
    const ProcessResult version = runOrvane("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, CommandLine::versionText());

    const ProcessResult help = runOrvane("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: "), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);

    const ProcessResult bad = runOrvane("--nope");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unrecognized option '--nope'"), std::string::npos);
    EXPECT_NE(bad.out.find("--help"), std::string::npos);
}
