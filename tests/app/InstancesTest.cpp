// Where the copies on one display meet, and how a start claims the display: the
// place of the channel, the checks on its folder, what a claim does with what it
// finds there, and that only this user's copy is talked to.
#include <gtest/gtest.h>

#include "app/InstanceChannel.h"
#include "app/Instances.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A fresh folder of this test, private like a runtime folder.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name) {
        path = fs::path(testing::TempDir()) / ("orvane-instances-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all);
    }
    ~Folder() { fs::remove_all(path); }
};

// A unix socket bound at `path`, listening or not; -1 when it cannot be made.
int boundSocket(const std::string& path, bool listening) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && listen(fd, 4) != 0)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// A forked child that runs `body` and then waits to be killed; answers once `body` is done.
pid_t child(const std::function<bool()>& body) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const char ok = body() ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char ok = 0;
    const bool done = read(ready[0], &ok, 1) == 1 && ok;
    close(ready[0]);
    if (!done && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// The wait status of `pid`, killed first when it has not ended within `within` (a
// failing test never hangs on it).
int waitStatus(pid_t pid, std::chrono::milliseconds within = 5s) {
    int st = 0;
    for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;) {
        if (waitpid(pid, &st, WNOHANG) == pid) return st;
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return -1;
}

}  // namespace

// One X server under several spellings: a copy started with ":0.0" is still ours to end.
TEST(Instances, KnowsOneDisplayUnderItsSpellings) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {":0", ":0", true},     {":0", ":0.0", true},    {":0.1", ":0", true},
        {"unix:0", ":0", true}, {":0", ":1", false},     {":10", ":1", false},
        {":1.0", ":10", false}, {"host:0", ":0", false}, {"host:0.0", "host:0", true},
        {"", "", true},         {"", ":0", false},       {"[::1]:0", "[::1]:0.0", true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(instances::sameDisplay(k.a, k.b), k.same) << '"' << k.a << "\" \"" << k.b << '"';
        EXPECT_EQ(instances::sameDisplay(k.b, k.a), k.same) << '"' << k.b << "\" \"" << k.a << '"';
        // One server, one socket.
        EXPECT_EQ(instances::placeFor(k.a, "/run/user/7").socket ==
                      instances::placeFor(k.b, "/run/user/7").socket,
                  k.same)
            << '"' << k.a << "\" \"" << k.b << '"';
    }
}

TEST(Instances, PlacesTheChannelInTheRuntimeFolderOrAPrivateOneOfOurs) {
    const std::string fallback = "/tmp/orvane-" + std::to_string(getuid());
    struct Case {
        const char* display;
        const char* runtimeDir;
        std::string socket;
        bool fallback;
    };
    const Case cases[] = {
        {":0", "/run/user/1000", "/run/user/1000/orvane-:0.sock", false},
        {":0.0", "/run/user/1000/", "/run/user/1000/orvane-:0.sock", false},
        {"unix:3", "/run/user/1000", "/run/user/1000/orvane-:3.sock", false},
        {"localhost:10.0", "/r", "/r/orvane-localhost:10.sock", false},
        // A host name never reaches outside the folder.
        {"../../etc/x:0", "/r", "/r/orvane-..%2F..%2Fetc%2Fx:0.sock", false},
        {"a b:0", "/r", "/r/orvane-a%20b:0.sock", false},
        // No runtime folder, or a relative one (which the XDG rules say to ignore).
        {":0", nullptr, fallback + "/orvane-:0.sock", true},
        {":0", "", fallback + "/orvane-:0.sock", true},
        {":0", "run/user", fallback + "/orvane-:0.sock", true},
    };
    for (const Case& k : cases) {
        const instances::Place p = instances::placeFor(k.display, k.runtimeDir);
        EXPECT_EQ(p.socket, k.socket) << k.display << " in " << (k.runtimeDir ? k.runtimeDir : "(none)");
        EXPECT_EQ(p.fallback, k.fallback) << k.display;
        EXPECT_EQ(p.lock, k.socket.substr(0, k.socket.size() - 5) + ".lock");
    }
}

// A folder that others could write to (or enter, for our own under /tmp) could hold
// another user's socket in our name: refused with a line that says which folder.
TEST(Instances, UsesOnlyAFolderThatIsThisUsersOwn) {
    Folder base("prepare");
    const fs::path file = base.path / "file", open = base.path / "open", mine = base.path / "mine";
    std::ofstream(file) << "x";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directories(mine);
    fs::permissions(mine, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    struct Case {
        std::string runtimeDir;  // empty: the fallback under base
        bool ok;
        std::string says;
    };
    std::vector<Case> cases = {
        {mine.string(), true, ""},
        {(base.path / "missing").string(), false, "No such file or directory"},
        {file.string(), false, "is not a folder"},
        {open.string(), false, "is not this user's own folder (others may write to it)"},
        {"", true, ""},  // made, 0700
        {std::string(120, '/') + "r", false, "too long for a unix socket"},
    };
    if (geteuid() == 0) {  // only root can give a folder away
        const fs::path theirs = base.path / "theirs";
        fs::create_directories(theirs);
        fs::permissions(theirs, fs::perms::owner_all);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        cases.push_back({theirs.string(), false, "is not this user's own folder (another user owns it)"});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.runtimeDir);
        const instances::Place p = instances::placeFor(
            ":5", k.runtimeDir.empty() ? nullptr : k.runtimeDir.c_str(), base.path.string());
        std::string why;
        EXPECT_EQ(instances::prepare(p, &why), k.ok) << why;
        EXPECT_NE(why.find(k.says), std::string::npos) << why;
    }
    // The fallback was made private; once opened up, or replaced by a link, it is refused.
    const instances::Place fallback = instances::placeFor(":5", nullptr, base.path.string());
    EXPECT_EQ(fs::status(fallback.folder).permissions(), fs::perms::owner_all);
    fs::permissions(fallback.folder, fs::perms::owner_all | fs::perms::group_exec);
    std::string why;
    EXPECT_FALSE(instances::prepare(fallback, &why));
    EXPECT_NE(why.find("is not a private folder of this user"), std::string::npos) << why;
    fs::remove_all(fallback.folder);
    fs::create_directory_symlink(mine, fallback.folder);
    EXPECT_FALSE(instances::prepare(fallback, &why));
    EXPECT_NE(why.find("is not a private folder of this user"), std::string::npos) << why;
}

// Whatever a copy that ended left at the socket's path, the next claim listens there,
// privately.
TEST(Instances, AClaimReplacesWhatAnEndedCopyLeftBehind) {
    struct Case {
        const char* left;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}},
        {"a socket nobody listens on", [](const std::string& p) { close(boundSocket(p, false)); }},
        {"a socket whose listener ended", [](const std::string& p) { close(boundSocket(p, true)); }},
        {"a plain file", [](const std::string& p) { std::ofstream(p) << "x"; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.left);
        Folder run("stale");
        const instances::Place place = instances::placeFor(":5", run.path.c_str());
        k.make(place.socket);
        std::string why;
        const auto channel = InstanceChannel::claim(place, 2s, &why);
        ASSERT_TRUE(channel) << why;
        const int fd = instances::connectTo(place.socket);
        EXPECT_GE(fd, 0) << "nobody listens after the claim: " << std::strerror(errno);
        if (fd >= 0) close(fd);
        struct stat st {};
        ASSERT_EQ(stat(place.socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A holder that neither answers nor ends (a hung copy) is killed after the patience;
// one that cannot even be reached is reported, and never waited for without end.
TEST(Instances, AClaimEndsAHungHolderAndReportsOneItCannotReach) {
    Folder run("hung");
    const instances::Place place = instances::placeFor(":5", run.path.c_str());

    const pid_t hung = child([&] {
        std::string why;
        return InstanceChannel::claim(place, 1s, &why).release() != nullptr;  // held, never served
    });
    ASSERT_GT(hung, 0);
    std::string why;
    auto channel = InstanceChannel::claim(place, 300ms, &why);
    EXPECT_TRUE(channel) << why;
    const int st = waitStatus(hung);
    EXPECT_TRUE(st != -1 && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "status " << st;
    channel.reset();
    EXPECT_FALSE(fs::exists(place.socket)) << "the socket file outlived its channel";

    // The lock held by a process with no socket: nobody to ask, nobody to end.
    const pid_t holder = child([&] {
        const int fd = open(place.lock.c_str(), O_RDWR | O_CREAT, 0600);
        return fd >= 0 && flock(fd, LOCK_EX) == 0;
    });
    ASSERT_GT(holder, 0);
    EXPECT_FALSE(InstanceChannel::claim(place, 300ms, &why));
    EXPECT_NE(why.find("does not answer on " + place.socket), std::string::npos) << why;
    kill(holder, SIGKILL);
    waitStatus(holder, 0s);
}

// A socket of another user in our place is not talked to. (Needs root to be another user.)
TEST(Instances, TalksOnlyToAListenerOfThisUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    Folder run("foreign");
    fs::permissions(run.path, fs::perms::all);  // the other user may make its socket here
    const std::string path = (run.path / "orvane-:5.sock").string();
    const pid_t other = child([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return false;
        const int fd = boundSocket(path, true);
        return fd >= 0 && chmod(path.c_str(), 0666) == 0;
    });
    ASSERT_GT(other, 0);
    errno = 0;
    EXPECT_EQ(instances::connectTo(path), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(instances::send(path, instances::Command::panel, 1s), instances::Reply::refused);
    kill(other, SIGKILL);
    waitStatus(other, 0s);
    // Once it is gone, nobody listens there.
    EXPECT_EQ(instances::send(path, instances::Command::panel, 1s), instances::Reply::nobody);
}
