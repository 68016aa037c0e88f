/*
 * Checks option handling at two levels: first by calling the parser, whose result carries an
 * action and, on failure, the exact message, then by running the built program through a shell and
 * looking at its exit status and output. The second level catches a parser that is right but wired
 * wrongly into the program.
 */
#include "app/CommandLine.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Runs the real executable with the given arguments.
orvane::test::ShellResult runOrvane(const std::string& args) {
    // args goes to the shell as it is, so the shell splits it at spaces.
    return orvane::test::runShell(std::string(ORVANE_EXE) + " " + args);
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
    // Help wins over an earlier --panel, while an unknown option after --panel makes the whole
    // line an error.
    EXPECT_EQ(CommandLine::parse({"--panel", "--help"}).action, A::help);
    EXPECT_EQ(CommandLine::parse({"--panel", "--bogus"}).action, A::error);
}

TEST(CommandLine, ExecutableAnswersHelpVersionAndRefusesUnknownOptions) {
    const auto version = runOrvane("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, CommandLine::versionText());

    const auto help = runOrvane("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: "), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);

    const auto bad = runOrvane("--nope");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unrecognized option '--nope'"), std::string::npos);
    EXPECT_NE(bad.out.find("--help"), std::string::npos);
}
