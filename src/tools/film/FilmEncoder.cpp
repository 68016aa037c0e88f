/*
 * Feeds raw video frames through a pipe to a child ffmpeg process, which encodes them as H.264 in
 * an MP4 file. The constructor starts the child with its stdin on the pipe, write() is then called
 * for the frames in order, and finish() closes the pipe and checks the exit status. Destruction
 * without finish() kills the child instead. The pipe end and the process id are the shared state,
 * and -1 in either means it is already released.
 */
#include "tools/film/FilmEncoder.h"

#include "core/ShownValue.h"
#include "tools/film/FilmFailure.h"
#include "tools/film/FilmOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Film {

std::vector<std::string> encoderArguments(int pw, int ph, const std::string& output) {
    // Options before -i describe the input, those after it the output. The raw stream has no
    // headers, so the frames written must match exactly: pw x ph pixels of 4 bytes, in the order
    // blue, green, red, alpha.
    return {"-v",     "error",    "-y",      "-f",      "rawvideo", "-pix_fmt", "bgra",
            "-s",     std::to_string(pw) + "x" + std::to_string(ph),
            "-r",     "60",       "-i",      "-",       "-c:v",     "libx264",  "-preset",
            "slow",   "-crf",     "12",      "-pix_fmt", "yuv420p", "-movflags", "+faststart",
            "-f",     "mp4",      output};
}

Encoder::Encoder(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec on both ends: the child gets the reading end only as its stdin,
    // and never holds the writing end (else it would never see the end of input).
    if (pipe2(fds, O_CLOEXEC) != 0) fail(std::string("ffmpeg: cannot make a pipe: ") + std::strerror(errno));

    const std::string file = program.empty() ? defaultEncoder : program;
    // The pointers refer to the strings in `file` and `args`, which must stay alive and unchanged
    // until the spawn call returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // The recorder ignores SIGPIPE; the encoder gets the default back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const bool onPath = file.find('/') == std::string::npos;
    const int err = onPath ? posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), environ)
                           : posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    // The parent has given up its reading end by now, so that a write fails with EPIPE once the
    // child is gone.
    if (err != 0) {
        ::close(fds[1]);
        if (onPath && err == ENOENT) fail("ffmpeg: " + shownValue(file) + ": not found on PATH");
        fail("ffmpeg: " + shownValue(file) + ": " + std::strerror(err));
    }
    pid_ = pid;
    input_ = fds[1];
}

Encoder::~Encoder() { abort(); }

void Encoder::write(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        // A pipe may take just part of the data, so the loop moves on by what was accepted. An
        // interrupted call took nothing and is repeated with the same bytes after checkStop().
        const ssize_t k = ::write(input_, bytes, n);
        if (k < 0) {
            if (errno == EINTR) {
                checkStop();
                continue;
            }
            const int err = errno;
            if (err == EPIPE) {
                // It stopped reading: say how it ended, if it did.
                ::close(input_);
                input_ = -1;
                const int status = reap();
                fail("ffmpeg stopped reading the frames and " + describe(status));
            }
            fail(std::string("ffmpeg: writing a frame: ") + std::strerror(err));
        }
        bytes += k;
        n -= static_cast<size_t>(k);
    }
}

void Encoder::finish() {
    // Closing comes first because it is the end of input for the child; waiting before it would
    // leave both sides waiting for each other.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    const int status = reap();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) fail("ffmpeg " + describe(status));
}

// Does nothing after finish() or an earlier abort(), since both fields are then -1, so the
// destructor can call it in every case.
void Encoder::abort() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap();
    }
}

int Encoder::reap() {
    int status = 0;
    if (pid_ <= 0) return 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 0;
            break;
        }
    }
    // Forgetting the id ensures that a later abort() can't signal an unrelated process that has
    // been given the same number.
    pid_ = -1;
    return status;
}

std::string Encoder::describe(int s) {
    if (WIFEXITED(s)) return "exited with status " + std::to_string(WEXITSTATUS(s));
    if (WIFSIGNALED(s)) return "was killed by signal " + std::to_string(WTERMSIG(s));
    return "ended in an unknown way";
}

}  // namespace Film
