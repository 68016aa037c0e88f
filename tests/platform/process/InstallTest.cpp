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

TEST(SingleInstance, NeverListsItself) {
    // Other cases of this test binary may run beside it (ctest -j), so only our own
    // process is known not to be there.
    for (pid_t pid : install::otherCopies()) EXPECT_NE(pid, getpid());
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
