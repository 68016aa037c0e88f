// How the copies of this program on one X display find each other: one channel per
// user and X server, a unix socket in the user's runtime folder. The copy that holds
// the place's lock listens on its socket; a later start asks it to quit, and
// `orvane --panel` asks it for its panel (see InstanceChannel for the listening end).
//
// Processes are never found by their executable file: an upgraded or rebuilt copy
// is a different file, yet the same program on the same display.
#pragma once

#include <chrono>
#include <string>

namespace instances {

// Whether two DISPLAY values name the same X server: ":0", ":0.0" and "unix:0" do
// (the screen number and the local "unix" host name the same server).
bool sameDisplay(const std::string& a, const std::string& b);

// The X server a DISPLAY value names, spelled one way: "host:display" without the
// screen number, and without the host when it is the local "unix".
std::string serverOf(const std::string& display);

// Where the copy on one display is reached.
struct Place {
    std::string folder;     // the user's runtime folder, or our private one under /tmp
    std::string socket;     // folder/orvane-<server>.sock
    std::string lock;       // folder/orvane-<server>.lock, held for life by the listening copy
    bool fallback = false;  // folder is ours under /tmp (no usable $XDG_RUNTIME_DIR)
};

// The place for `display` (nothing is made or checked here). In `runtimeDir`
// ($XDG_RUNTIME_DIR, may be null) when it is an absolute path; otherwise, as the
// XDG rules ask for a relative one, in <fallbackParent>/orvane-<uid>.
Place placeFor(const std::string& display, const char* runtimeDir,
               const std::string& fallbackParent = "/tmp");

// Makes the fallback folder (0700) when missing, and checks that the folder is this
// user's own: a folder, owned by us, that nobody else may write to (the fallback:
// that nobody else may enter). False and `why` when it is not, or the socket's path
// does not fit a unix socket address.
bool prepare(const Place& place, std::string* why);

enum class Command { quit, panel };

// The word a command travels as, without its newline.
const char* wordOf(Command command);

enum class Reply {
    done,     // the copy answered "ok"
    nobody,   // no copy listens there
    refused,  // the socket is another user's, or the copy answered something else
    silent,   // connected, but no answer came before the deadline
};

// Connects to the copy listening at `socket` without blocking. Answers the connected
// socket (close-on-exec), or -1 with errno set: ENOENT or ECONNREFUSED when nobody
// listens, EAGAIN when its queue is full, EPERM when the listener is another user.
int connectTo(const std::string& socket);

// Sends one command to the copy at `socket` and waits at most `deadline` for its answer.
Reply send(const std::string& socket, Command command, std::chrono::milliseconds deadline);

}  // namespace instances
