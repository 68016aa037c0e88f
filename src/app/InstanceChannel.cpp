#include "app/InstanceChannel.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

using instances::Place;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPoll = 20ms;            // between looks at the lock
constexpr auto kAfterKill = 2s;         // for the kernel to end a killed copy
constexpr int kRequestWaitMs = 2000;    // a caller that says nothing is dropped
constexpr size_t kLongestRequest = 32;  // bytes before the newline

bool credentialsOf(int fd, ucred* peer) {
    socklen_t len = sizeof *peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, peer, &len) == 0;
}

// A copy that holds the place and was asked to quit. Its process is held by a handle
// (pidfd), so that neither a look nor a kill can meet another process that was given
// its pid after it ended.
class Holder {
public:
    // Asks the copy listening at `socket` to quit; none when no copy listens there,
    // or the one there is already going.
    static std::unique_ptr<Holder> askToQuit(const std::string& socket) {
        const int fd = instances::connectTo(socket);
        if (fd < 0) return nullptr;
        auto h = std::unique_ptr<Holder>(new Holder(fd));
        ucred peer{};
        if (!credentialsOf(fd, &peer) || peer.pid <= 0) return nullptr;
        h->pid_ = peer.pid;
        h->handle_ = int(syscall(SYS_pidfd_open, peer.pid, 0));  // -1 on kernels without
        // Still connected after the handle was taken: it names the listener.
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, 0) != 0) return nullptr;
        const std::string request = std::string(instances::wordOf(instances::Command::quit)) + "\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return nullptr;
        return h;  // its answer is not needed: the lock tells when it has gone
    }
    ~Holder() {
        if (handle_ >= 0) close(handle_);
        close(connection_);
    }
    pid_t pid() const { return pid_; }
    bool ended() const {
        if (handle_ < 0) return ::kill(pid_, 0) != 0 && errno == ESRCH;
        pollfd p{handle_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    void kill() const {
        if (handle_ >= 0)
            syscall(SYS_pidfd_send_signal, handle_, SIGKILL, nullptr, 0);
        else
            ::kill(pid_, SIGKILL);
    }

private:
    explicit Holder(int connection) : connection_(connection) {}
    int connection_ = -1;
    pid_t pid_ = 0;
    int handle_ = -1;
};

// Takes the lock of the place. A copy holds it: it is asked to quit (it gets the
// request once its event loop runs) and lets go of the lock when its process ends.
bool takeLock(int lockFd, const Place& place, std::chrono::milliseconds patience, std::string* why) {
    auto locked = [lockFd] { return flock(lockFd, LOCK_EX | LOCK_NB) == 0; };
    if (locked()) return true;
    if (errno != EWOULDBLOCK) {
        *why = "cannot lock " + place.lock + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<Holder> holder;
    bool killed = false;
    Clock::time_point end = Clock::now() + patience;
    for (;;) {
        if (locked()) return true;
        const Clock::time_point now = Clock::now();
        // The copy found first; once it has ended, one that took the place meanwhile
        // (another start that came in between), which gets its own time.
        if (!holder || holder->ended()) {
            if (auto found = Holder::askToQuit(place.socket)) {
                holder = std::move(found);
                killed = false;
                end = now + patience;
            }
        }
        if (now >= end) {
            if (!holder || holder->ended() || killed) break;
            holder->kill();  // asked, and still there: hung
            killed = true;
            end = now + kAfterKill;
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (killed && !holder->ended())
        *why = "the copy already running on this display (pid " + std::to_string(holder->pid()) +
               ") did not end when asked, nor when killed";
    else
        *why = "another copy holds " + place.lock + " but does not answer on " + place.socket +
               "; end it and start again";
    return false;
}

// A listening socket at `path`, readable and writable by this user only.
int listenAt(const std::string& path, std::string* why) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    // Nobody can connect before listen(), so the mode is right before the first caller.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        *why = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<InstanceChannel>
InstanceChannel::claim(const Place& place, std::chrono::milliseconds patience, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    if (!instances::prepare(place, why)) return nullptr;
    const int lockFd = open(place.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        *why = "cannot open " + place.lock + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!takeLock(lockFd, place, patience, why)) {
        close(lockFd);
        return nullptr;
    }
    // The place is ours: a socket file there was left by a copy that has ended.
    if (unlink(place.socket.c_str()) != 0 && errno != ENOENT) {
        *why = "cannot remove the old " + place.socket + ": " + std::strerror(errno);
        close(lockFd);
        return nullptr;
    }
    const int listenFd = listenAt(place.socket, why);
    if (listenFd < 0) {
        close(lockFd);
        return nullptr;
    }
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(place, lockFd, listenFd));
}

InstanceChannel::InstanceChannel(Place place, int lockFd, int listenFd)
    : place_(std::move(place)), lockFd_(lockFd), listenFd_(listenFd) {}

InstanceChannel::~InstanceChannel() {
    delete listener_.data();  // with its readers, when their context still lives
    close(listenFd_);
    // Only the holder of the lock touches the socket file: remove it first.
    unlink(place_.socket.c_str());
    close(lockFd_);
}

void InstanceChannel::serve(QObject* context, std::function<void()> onQuit, std::function<void()> onPanel) {
    onQuit_ = std::move(onQuit);
    onPanel_ = std::move(onPanel);
    delete listener_.data();
    listener_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, context);
    QObject::connect(listener_, &QSocketNotifier::activated, listener_, [this] { acceptWaiting(); });
}

void InstanceChannel::acceptWaiting() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none left waiting
        }
        ucred peer{};
        if (!credentialsOf(fd, &peer) || peer.uid != getuid()) {
            close(fd);
            continue;
        }
        readRequest(fd);
    }
}

void InstanceChannel::readRequest(int fd) {
    // Under the listener, so that every reader goes with it.
    auto* reader = new QSocketNotifier(fd, QSocketNotifier::Read, listener_);
    QObject::connect(reader, &QObject::destroyed, [fd] { close(fd); });
    auto finish = [reader] {
        reader->setEnabled(false);
        reader->deleteLater();
    };
    QTimer::singleShot(kRequestWaitMs, reader, finish);
    auto got = std::make_shared<std::string>();
    QObject::connect(reader, &QSocketNotifier::activated, reader, [this, fd, got, finish] {
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) return finish();
        got->append(buf, size_t(n));
        const size_t newline = got->find('\n');
        if (newline == std::string::npos && got->size() <= kLongestRequest) return;
        std::string request = got->substr(0, std::min(newline, got->size()));
        if (!request.empty() && request.back() == '\r') request.pop_back();
        finish();
        answer(fd, request);
    });
}

void InstanceChannel::answer(int fd, const std::string& request) {
    auto reply = [fd](const char* text) { (void)!::send(fd, text, std::strlen(text), MSG_NOSIGNAL); };
    if (request == instances::wordOf(instances::Command::quit)) {
        reply("ok\n");
        if (onQuit_) onQuit_();
    } else if (request == instances::wordOf(instances::Command::panel)) {
        if (onPanel_) onPanel_();
        reply("ok\n");
    } else {
        reply("unknown command\n");
    }
}
