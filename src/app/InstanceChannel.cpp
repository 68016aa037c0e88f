#include "app/InstanceChannel.h"

#include "core/ShownValue.h"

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
#include <xcb/xcb.h>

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

// The selection _ORVANE_S<screen> owned on the X server through a connection of our
// own, kept for the life of the process: the server lets it go when we end.
class InstanceChannel::DisplayClaim {
public:
    ~DisplayClaim() {
        if (c_) xcb_disconnect(c_);
    }

    static std::unique_ptr<DisplayClaim> take(const std::string& display, std::chrono::milliseconds patience,
                                              std::string* why) {
        auto claim = std::unique_ptr<DisplayClaim>(new DisplayClaim);
        int screenNumber = 0;
        xcb_connection_t* c = claim->c_ = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(c)) {
            *why = "cannot open display '" + shownValue(display) + "' to claim it";
            return nullptr;
        }
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) {
            *why = "display '" + shownValue(display) + "' has no screen " + std::to_string(screenNumber);
            return nullptr;
        }
        const xcb_window_t root = it.data->root;
        claim->selection_ = claim->atom("_ORVANE_S" + std::to_string(screenNumber));

        // An unmapped window of ours owns the selection; its property change gives the
        // server time that the ownership is taken at.
        const xcb_window_t w = claim->window_ = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const uint32_t pid = uint32_t(getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, claim->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        const xcb_timestamp_t now = claim->serverTime();

        const xcb_window_t old = claim->owner();
        bool oldGone = old == XCB_NONE;
        if (!oldGone) {
            // Told when it goes; a window already gone fails here, which is as good.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            oldGone = xcb_request_check(c, xcb_change_window_attributes_checked(c, old, XCB_CW_EVENT_MASK, &mask)) !=
                      nullptr;
        }
        xcb_set_selection_owner(c, w, claim->selection_, now);
        if (claim->owner() != w) {
            *why = "another copy of Orvane took display '" + shownValue(display) + "' at the same moment";
            return nullptr;
        }
        if (!oldGone && !claim->waitForEnd(old, patience)) {
            xcb_kill_client(c, old);  // asked, and still there: hung
            xcb_flush(c);
            claim->waitForEnd(old, kAfterKill);
        }
        return claim;
    }

    int fd() const { return xcb_get_file_descriptor(c_); }

    // Reads what has come; true once another copy has taken the selection.
    bool lost() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            note(e);
            free(e);
        }
        return lost_;
    }

private:
    DisplayClaim() = default;

    xcb_atom_t atom(const std::string& name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }

    xcb_window_t owner() {
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
        const xcb_window_t o = r ? r->owner : XCB_NONE;
        free(r);
        return o;
    }

    xcb_timestamp_t serverTime() {
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c_);
        xcb_timestamp_t t = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
            const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found) t = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
            note(e);
            free(e);
            if (found) break;
        }
        return t;
    }

    void note(xcb_generic_event_t* e) {
        switch (e->response_type & 0x7f) {
        case XCB_SELECTION_CLEAR: {
            auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(e);
            if (clear->selection == selection_ && clear->owner == window_) lost_ = true;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            destroyed_ = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
            break;
        default:
            break;
        }
    }

    bool waitForEnd(xcb_window_t old, std::chrono::milliseconds within) {
        const Clock::time_point end = Clock::now() + within;
        xcb_flush(c_);
        while (destroyed_ != old) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                note(e);
                free(e);
                continue;
            }
            if (xcb_connection_has_error(c_)) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd(), POLLIN, 0};
            poll(&p, 1, int(std::min<long long>(left, 100)));
        }
        return true;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_window_t destroyed_ = XCB_NONE;
    bool lost_ = false;
};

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

bool InstanceChannel::holdDisplay(const std::string& display, std::chrono::milliseconds patience, std::string* why) {
    std::string ignored;
    display_ = DisplayClaim::take(display, patience, why ? why : &ignored);
    return display_ != nullptr;
}

InstanceChannel::~InstanceChannel() {
    delete displayWatch_.data();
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

    delete displayWatch_.data();
    if (!display_) return;
    displayWatch_ = new QSocketNotifier(display_->fd(), QSocketNotifier::Read, context);
    auto look = [this] {
        if (!display_->lost()) return;
        displayWatch_->setEnabled(false);
        if (onQuit_) onQuit_();
    };
    QObject::connect(displayWatch_, &QSocketNotifier::activated, displayWatch_, look);
    // What came while this copy was starting.
    QTimer::singleShot(0, displayWatch_, look);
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
