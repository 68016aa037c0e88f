// Single instance by executable identity, and the move into ~/Applications.
#include "platform/process/Install.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

pid_t start(const std::string& exe, const char* arg = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(exe.c_str(), exe.c_str(), arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits until `pid` runs `exe` (after fork it still runs the test's own binary).
bool runs(pid_t pid, const std::string& exe) {
    for (int i = 0; i < 400; ++i) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(exe)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SingleInstance, ALaterCopyEndsTheEarlierButNotAnotherProgramOfTheSameName) {
    const std::string helper = ORVANE_COPY_HELPER;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Same file name, different file.
    const std::string impostor = dir.filePath(QString::fromStdString(fs::path(helper).filename().string())).toStdString();
    fs::copy_file(helper, impostor);

    pid_t first = start(helper);
    pid_t other = start(impostor);
    ASSERT_TRUE(runs(first, helper));
    ASSERT_TRUE(runs(other, impostor));

    pid_t later = start(helper, "quit");
    int st = 0;
    ASSERT_EQ(waitpid(later, &st, 0), later);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    ASSERT_EQ(waitpid(first, &st, 0), first);
    EXPECT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGTERM);

    // The impostor runs on.
    EXPECT_EQ(waitpid(other, &st, WNOHANG), 0);
    kill(other, SIGKILL);
    waitpid(other, &st, 0);
}

// Runs `helper` with these arguments and answers what it printed.
std::string helperSays(const std::string& helper, const std::vector<std::string>& args) {
    std::string cmd = "'" + helper + "'";
    for (const auto& a : args) cmd += " " + a;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[64];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// A pid listed a moment ago may be another program by the time it is signalled: the
// copy that was listed turned into something else under the same pid.
TEST(SingleInstance, APidThatIsNoLongerACopyIsNotSignalled) {
    // A program file of this test's own, so that the other tests' copies (which may
    // run at the same time) neither end these nor are ended by them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string helper = dir.filePath("helper").toStdString();
    fs::copy_file(ORVANE_COPY_HELPER, helper);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    pid_t listed = fork();
    if (listed == 0) {
        dup2(in[0], 0);
        close(in[1]);
        execl(helper.c_str(), helper.c_str(), "become", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    ASSERT_TRUE(runs(listed, helper));
    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    close(in[1]);
    bool changed = false;
    for (int i = 0; i < 400 && !changed; ++i) {
        std::error_code ec;
        auto exe = fs::read_symlink("/proc/" + std::to_string(listed) + "/exe", ec);
        changed = !ec && exe != fs::path(helper);
        if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(helperSays(helper, {"end", std::to_string(listed)}), "0\n");
    int st = 0;
    EXPECT_EQ(waitpid(listed, &st, WNOHANG), 0) << "the other program runs on";

    // A real copy is ended.
    pid_t copy = start(helper);
    ASSERT_TRUE(runs(copy, helper));
    EXPECT_EQ(helperSays(helper, {"end", std::to_string(copy)}), "1\n");
    ASSERT_EQ(waitpid(copy, &st, 0), copy);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    // Nothing, ourselves, or no pid at all: never signalled.
    for (const char* pid : {"0", "-1", "999999999"}) EXPECT_EQ(helperSays(helper, {"end", pid}), "0\n") << pid;

    kill(listed, SIGKILL);
    waitpid(listed, &st, 0);
}

TEST(SingleInstance, NeverListsItself) {
    // Other cases of this test binary may run beside it (ctest -j), so only our own
    // process is known not to be there.
    for (pid_t pid : install::otherCopies()) EXPECT_NE(pid, getpid());
}

// The kernel names a running file that was deleted "<path> (deleted)": that text is
// no program path. The file an update put in its place is the program.
TEST(ExecutablePath, ADeletedProgramIsNamedByWhatNowStandsInItsPlace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    std::ofstream(root / "orvane") << "x";
    std::ofstream(root / "replaced") << "x";
    std::ofstream(root / "odd (deleted)") << "x";  // a file really named so
    fs::create_directories(root / "folder");
    struct Case {
        std::string link;
        std::string want;
    };
    for (const Case& c : {
             Case{(root / "orvane").string(), (root / "orvane").string()},
             Case{(root / "replaced").string() + " (deleted)", (root / "replaced").string()},
             Case{(root / "gone").string() + " (deleted)", ""},
             Case{(root / "gone").string(), ""},
             Case{(root / "odd (deleted)").string(), (root / "odd (deleted)").string()},
             Case{(root / "folder").string() + " (deleted)", ""},
             Case{"", ""},
             Case{"relative (deleted)", ""},
         }) {
        EXPECT_EQ(install::liveExecutable(c.link), c.want) << c.link;
    }

    // A real process whose file is replaced while it runs.
    const std::string exe = (root / "copy of helper").string();
    fs::copy_file(ORVANE_COPY_HELPER, exe);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(exe.c_str(), exe.c_str(), "exe", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    ASSERT_TRUE(runs(pid, exe));
    fs::remove(exe);
    std::ofstream(exe) << "the update";
    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    close(in[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_EQ(said, "[" + exe + "]\n");
}

TEST(MoveToApplications, OfferedOnlyFromRemovableMediaOrAnAppImageMount) {
    const std::string home = "/home/ann";
    struct Case {
        const char* exe;
        const char* appImage;
        std::optional<install::MovePlan> want;
    };
    const Case cases[] = {
        {"/media/ann/USB/orvane", nullptr, install::MovePlan{"/media/ann/USB/orvane", "/home/ann/Applications/orvane"}},
        {"/run/media/ann/USB/bin/orvane", nullptr,
         install::MovePlan{"/run/media/ann/USB/bin/orvane", "/home/ann/Applications/orvane"}},
        {"/mnt/stick/orvane", nullptr, install::MovePlan{"/mnt/stick/orvane", "/home/ann/Applications/orvane"}},
        {"/tmp/.mount_OrvanXYZ/usr/bin/orvane", "/home/ann/Downloads/Orvane.AppImage",
         install::MovePlan{"/home/ann/Downloads/Orvane.AppImage", "/home/ann/Applications/Orvane.AppImage"}},
        // Already there.
        {"/tmp/.mount_OrvanXYZ/usr/bin/orvane", "/home/ann/Applications/Orvane.AppImage", std::nullopt},
        // Installed or built programs are left alone.
        {"/usr/bin/orvane", nullptr, std::nullopt},
        {"/home/ann/Applications/orvane", nullptr, std::nullopt},
        {"/home/ann/src/orvane/build/orvane", nullptr, std::nullopt},
        {"/mediafiles/orvane", nullptr, std::nullopt},
        // $APPIMAGE counts only inside an AppImage's mount, and only as an absolute path.
        {"/usr/bin/orvane", "/home/ann/Downloads/Orvane.AppImage", std::nullopt},
        {"/tmp/.mount_OrvanXYZ/usr/bin/orvane", "Orvane.AppImage", std::nullopt},
        {"", nullptr, std::nullopt},
        {"orvane", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = install::movePlan(c.exe, c.appImage, home);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.exe;
        if (got) {
            EXPECT_EQ(got->source, c.want->source) << c.exe;
            EXPECT_EQ(got->destination, c.want->destination) << c.exe;
        }
    }
    EXPECT_FALSE(install::movePlan("/media/x/orvane", nullptr, ""));
}

// A home reached through a symbolic link (/home -> /var/home) names the same folder
// two ways: a program already in it is not offered the move at every start.
TEST(MoveToApplications, NotOfferedForAProgramAlreadyThereUnderAnotherName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "var" / "home" / "ann" / "Applications");
    fs::create_directory_symlink(root / "var" / "home", root / "home");
    const fs::path real = root / "var" / "home" / "ann" / "Applications" / "Orvane.AppImage";
    std::ofstream(real) << "x";
    const std::string home = (root / "home" / "ann").string();
    EXPECT_FALSE(install::movePlan("/tmp/.mount_OrvanXYZ/usr/bin/orvane", real.c_str(), home));
    // Still offered from elsewhere.
    std::ofstream(root / "Orvane.AppImage") << "x";
    auto plan = install::movePlan("/tmp/.mount_OrvanXYZ/usr/bin/orvane", (root / "Orvane.AppImage").c_str(), home);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->destination, home + "/Applications/Orvane.AppImage");
}

// A link left at the destination (to a copy since deleted) is no program: the new
// copy takes its place.
TEST(MoveToApplications, ReplacesALinkLeftAtTheDestination) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::create_directories(root / "Applications");
    std::ofstream(root / "orvane") << "new";
    const install::MovePlan plan{(root / "orvane").string(), (root / "Applications" / "orvane").string()};
    for (const fs::path& target : {root / "nowhere", root / "elsewhere"}) {
        if (target.filename() == "elsewhere") std::ofstream(target) << "someone else's";
        fs::remove(plan.destination);
        fs::create_symlink(target, plan.destination);
        std::string why;
        ASSERT_TRUE(install::moveToApplications(plan, &why)) << target << ": " << why;
        EXPECT_FALSE(fs::is_symlink(plan.destination)) << target;
        EXPECT_EQ(slurp(plan.destination), "new") << target;
    }
    EXPECT_EQ(slurp(root / "elsewhere"), "someone else's");  // what a link pointed at is left alone
    unsetenv("XDG_DATA_HOME");
}

TEST(MoveToApplications, CopiesInPlaceAndTrashesTheOlderCopy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::create_directories(root / "media");
    fs::create_directories(root / "data");
    std::ofstream(root / "media" / "orvane") << "new";
    const install::MovePlan plan{(root / "media" / "orvane").string(), (root / "Applications" / "orvane").string()};

    // First move: the folder is made.
    std::string why;
    ASSERT_TRUE(install::moveToApplications(plan, &why)) << why;
    EXPECT_EQ(slurp(plan.destination), "new");
    EXPECT_TRUE((fs::status(plan.destination).permissions() & fs::perms::owner_exec) != fs::perms::none);

    // Again over an older copy: that one goes to the Trash.
    std::ofstream(plan.destination, std::ios::trunc) << "old";
    ASSERT_TRUE(install::moveToApplications(plan, &why)) << why;
    EXPECT_EQ(slurp(plan.destination), "new");
    EXPECT_EQ(slurp(root / "data" / "Trash" / "files" / "orvane"), "old");
    EXPECT_FALSE(fs::exists(plan.destination + ".part"));

    // A source that is gone fails and leaves the installed copy alone.
    fs::remove(plan.source);
    EXPECT_FALSE(install::moveToApplications(plan, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(slurp(plan.destination), "new");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
