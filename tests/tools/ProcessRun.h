// Runs a program of the film tests (the film driver, ffprobe, ffmpeg, a script) as a
// child with a clean environment, and collects what it printed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace filmtest {

struct Outcome {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs argv with the test's environment plus `vars`, which replace the caller's
// values (every ORVANE_ and FFMPEG variable of the caller dropped, Qt's platform
// offscreen); its output is collected in `scratch`. Optionally as the unprivileged
// user "nobody", optionally in the folder `cwd`. Killed after five minutes.
inline Outcome runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& vars,
                          const std::filesystem::path& scratch, bool unprivileged = false,
                          const std::filesystem::path& cwd = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("ORVANE_", 0) == 0 || kv.rfind("FFMPEG=", 0) == 0 || kv.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        if (vars.count(kv.substr(0, kv.find('=')))) continue;
        env.push_back(kv);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    const std::filesystem::path outPath = scratch / "stdout.txt", errPath = scratch / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(125);
        if (unprivileged && geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Outcome r;
    int ws = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (waitpid(pid, &ws, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            ADD_FAILURE() << "timed out: " << argv[0];
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

}  // namespace filmtest
