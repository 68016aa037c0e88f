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

// Copies the sample desktop's pictures (wallpaper and the two windows) into `dir`.
inline void copySamplePictures(const std::filesystem::path& dir) {
    for (const char* p : {"wallpaper.png", "win_notes.png", "win_terminal.png"})
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "resources/film" / p, dir / p);
}

// ffprobe's fields of a film's video stream: codec_name, width, height, r_frame_rate
// and nb_read_frames; ffprobe's output is kept in `scratch`.
inline std::map<std::string, std::string> probeVideo(const std::filesystem::path& file,
                                                     const std::filesystem::path& scratch) {
    const Outcome o = runProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                  "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                                  "default=noprint_wrappers=1", file.string()},
                                 {}, scratch);
    std::map<std::string, std::string> fields;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// Where a test records films with the real program: each film's folder holds the
// sample desktop's pictures; the program's settings and runtime folders and the
// children's output lie beside them.
class FilmRoom {
public:
    FilmRoom(std::filesystem::path root, std::string driver) : root_(std::move(root)), driver_(std::move(driver)) {
        namespace fs = std::filesystem;
        fs::create_directories(root_ / "logs");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }

    // A new film folder with the sample pictures in it.
    std::filesystem::path folder(const std::string& name) const {
        const std::filesystem::path d = root_ / name;
        std::filesystem::create_directories(d);
        copySamplePictures(d);
        return d;
    }

    // Records into `dir` at the smallest frame (320 x 200) unless `vars` says otherwise.
    Outcome film(const std::filesystem::path& dir, std::map<std::string, std::string> vars) const {
        vars["ORVANE_FILM"] = dir.string();
        vars.emplace("ORVANE_FILM_SIZE", "320x200");
        vars["HOME"] = vars["XDG_CONFIG_HOME"] = (root_ / "logs").string();
        vars["XDG_RUNTIME_DIR"] = (root_ / "runtime").string();
        return runProcess({driver_}, vars, root_ / "logs");
    }

    // A stand-in encoder that throws the frames away (for FFMPEG): a second take
    // whose stills are compared with the first's.
    std::string sink() const {
        const std::filesystem::path p = root_ / "sink";
        std::ofstream(p) << "#!/bin/sh\ncat >/dev/null\n";
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p.string();
    }

    // ffprobe's fields of a film's video stream (probeVideo).
    std::map<std::string, std::string> probe(const std::filesystem::path& file) const {
        return probeVideo(file, root_ / "logs");
    }

    // "<frames> at <rate>", as ffprobe counts them.
    std::string frameCount(const std::filesystem::path& file) const {
        auto f = probe(file);
        return f["nb_read_frames"] + " at " + f["r_frame_rate"];
    }

private:
    std::filesystem::path root_;
    std::string driver_;
};

}  // namespace filmtest
