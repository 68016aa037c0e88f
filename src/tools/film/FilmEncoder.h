// The external encoder: ffmpeg started with an argument vector (no shell), raw
// BGRA frames written to its standard input, its exit status checked at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Film {

// The encoder's arguments after the program name: raw BGRA frames of pw x ph pixels
// at 60 per second on standard input, H.264 in an MP4 container into `output` (named
// by the container, not by the file's extension).
std::vector<std::string> encoderArguments(int pw, int ph, const std::string& output);

// The encoder run when none is named: a fixed path, so that PATH cannot choose
// another program unasked.
inline constexpr const char* defaultEncoder = "/usr/bin/ffmpeg";

class Encoder {
public:
    // Starts `program` with `args`; an empty program runs defaultEncoder. A program
    // named without a "/" ("ffmpeg") is looked up on PATH, as a shell would; a path
    // is used as it stands. Throws Failure("ffmpeg: ...") when it cannot start.
    Encoder(const std::string& program, const std::vector<std::string>& args);
    // Kills and reaps an encoder that was not finished.
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Writes all bytes, blocking while the encoder is busy. Throws Failure when the
    // encoder stopped reading (it died or refused the input), or a signal asked the
    // film to stop.
    void write(const uint8_t* bytes, size_t n);
    // Ends the input and waits for the encoder; throws Failure unless it exited with 0.
    void finish();
    // Stops the encoder at once and reaps it (after a failure elsewhere).
    void abort();

    pid_t pid() const { return pid_; }

private:
    // "exited with status 1", "was killed by signal 9".
    static std::string describe(int waitStatus);
    int reap();

    pid_t pid_ = -1;
    int input_ = -1;  // writing end of the pipe to the encoder's standard input
};

}  // namespace Film
