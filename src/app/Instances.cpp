/*
 * Turns a display name into the socket and lock paths its copies meet at, and asks the copy
 * listening there to do something. Building the paths touches no files, so the folder must pass
 * its check before anything is opened in it. Connecting yields a non-blocking socket to a process
 * of the same user. A request runs on top of that: one word and a newline out, one line back, all
 * under a single deadline. The connecting step tells the requesting step why it failed through
 * errno.
 */
#include "app/Instances.h"

#include "core/ShownValue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace instances {

// Drops the screen, so every screen of one server shares a place: "unix:0.1" and ":0" both give
// ":0". The last colon is the separator because a host may hold colons itself, as "[::1]:0" does.
std::string serverOf(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    std::string host = display.substr(0, colon), number = display.substr(colon + 1);
    const size_t dot = number.find('.');
    if (dot != std::string::npos) number.resize(dot);
    if (host == "unix") host.clear();
    return host + ":" + number;
}

bool sameDisplay(const std::string& a, const std::string& b) {
    return serverOf(a) == serverOf(b);
}

namespace {

// The server as a file name: anything but letters, digits and ._:-[] as %XX, so a
// host name can never reach outside the folder.
std::string fileKey(const std::string& server) {
    std::string out;
    // Unsigned, so a byte above 127 is a valid argument to isalnum and prints as two hex digits.
    for (unsigned char c : server) {
        if (std::isalnum(c) || std::strchr("._:-[]", c)) {
            out += char(c);
        } else {
            // Room for the percent sign, two digits and the terminator: "/" becomes "%2F".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string errorText(int e) {
    return std::strerror(e);
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as wait for ever.
int millisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

Place placeFor(const std::string& display, const char* runtimeDir, const std::string& fallbackParent) {
    Place p;
    // A relative or empty value counts as unset and leads to the per-user fallback folder.
    if (runtimeDir && runtimeDir[0] == '/') {
        p.folder = runtimeDir;
    } else {
        p.folder = fallbackParent + "/orvane-" + std::to_string(getuid());
        p.fallback = true;
    }
    while (p.folder.size() > 1 && p.folder.back() == '/')
        p.folder.pop_back();
    // With "/run/user/1000/" and ":0.1" this gives "/run/user/1000/orvane-:0".
    const std::string base = p.folder + "/orvane-" + fileKey(serverOf(display));
    p.socket = base + ".sock";
    p.lock = base + ".lock";
    return p;
}

bool prepare(const Place& place, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // The terminator needs a byte too, so a path that exactly fills sun_path is refused.
    if (place.socket.size() >= sizeof(sockaddr_un{}.sun_path))
        return fail("the socket path " + shownValue(place.socket) +
                    " is too long for a unix socket; set XDG_RUNTIME_DIR to a shorter folder");
    struct stat st {};
    if (place.fallback) {
        // A folder left by an earlier run is fine here; the checks below decide whether it can be
        // used.
        if (mkdir(place.folder.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot make the folder " + place.folder + ": " + errorText(errno));
        // lstat: a link planted there by someone else is not our folder.
        if (lstat(place.folder.c_str(), &st) != 0)
            return fail("cannot use the folder " + place.folder + ": " + errorText(errno));
        // Any group or other bit fails: 0750 & 077 leaves 050.
        if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
            return fail(place.folder +
                        " is not a private folder of this user (set XDG_RUNTIME_DIR, or remove it)");
        return true;
    }
    // Follows a link, unlike the fallback: owner and mode are those of the folder it leads to.
    if (stat(place.folder.c_str(), &st) != 0)
        return fail("XDG_RUNTIME_DIR=" + shownValue(place.folder) + ": " + errorText(errno));
    if (!S_ISDIR(st.st_mode)) return fail("XDG_RUNTIME_DIR=" + shownValue(place.folder) + " is not a folder");
    const std::string notOurs = "XDG_RUNTIME_DIR=" + shownValue(place.folder) + " is not this user's own folder";
    if (st.st_uid != getuid()) return fail(notOurs + " (another user owns it)");
    // Looser than the fallback's test: 0755 passes, 0775 does not.
    if ((st.st_mode & 022) != 0) return fail(notOurs + " (others may write to it)");
    return true;
}

const char* wordOf(Command command) {
    switch (command) {
    case Command::quit:
        return "quit";
    case Command::panel:
        return "panel";
    }
    return "";
}

// The caller closes the descriptor. On -1 errno holds the reason, which send() turns into its
// reply.
int connectTo(const std::string& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Kept because close may overwrite errno.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Only a copy of this user is talked to, whatever the folder's permissions.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// For quit, done means the request was accepted, not that the copy has ended: it answers before it
// acts. For panel the handler has already run.
Reply send(const std::string& socketPath, Command command, std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    int fd = -1;
    // A full queue (a copy that is starting, or busy) is tried again until the deadline.
    while ((fd = connectTo(socketPath)) < 0) {
        if (errno == EPERM) return Reply::refused;
        if (errno != EAGAIN) return Reply::nobody;
        // Tested after an attempt, so even a zero deadline gets one try.
        if (millisecondsLeft(end) == 0) return Reply::silent;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string line = std::string(wordOf(command)) + "\n";
    // A fresh socket's buffer takes a few bytes at once.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
        close(fd);
        return Reply::nobody;  // it went away between connect and send
    }
    std::string answer;
    Reply reply = Reply::silent;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, millisecondsLeft(end));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // the deadline passed
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n > 0) answer.append(buf, size_t(n));
        const size_t newline = answer.find('\n');
        if (newline != std::string::npos) {
            reply = answer.substr(0, newline) == "ok" ? Reply::done : Reply::refused;
            break;
        }
        // A partial line such as "o" goes round again for the rest; the cap stops a peer that
        // never sends a newline.
        if (n <= 0 || answer.size() > 256) {
            reply = Reply::refused;  // closed without a full answer
            break;
        }
    }
    close(fd);
    return reply;
}

}  // namespace instances
