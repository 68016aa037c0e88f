// Runs a shell command line to its end and collects what it printed (both streams),
// for tests that drive a real executable.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace orvane::test {

struct ShellResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;  // standard output and standard error, interleaved
};

inline ShellResult runShell(const std::string& command) {
    ShellResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace orvane::test
