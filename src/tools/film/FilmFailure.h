// How the film director stops: one "film: " line on standard error, status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace Film {

// Thrown by anything that ends the run; `run` prints "film: " + what() and
// returns status 1 after stopping the encoder.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the run with this message.
[[noreturn]] inline void fail(const std::string& message) { throw Failure(message); }

// Writes "film: " + message and a line feed to standard error.
void log(const std::string& message);

}  // namespace Film
