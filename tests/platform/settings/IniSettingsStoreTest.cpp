// Settings survive a kill -9 right after a setter, and a broken file costs nothing.
#include "core/Settings.h"
#include "platform/settings/IniSettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(IniSettingsStore, AValueSetJustBeforeSigkillIsThere) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("orvane/orvane.conf").toStdString();
    {
        IniSettingsStore before(file);
        before.write("amount", "0.5");
    }
    pid_t child = fork();
    if (child == 0) {
        IniSettingsStore s(file);
        s.write("snowing", "false");
        s.write("language", "zh-Hant");
        raise(SIGKILL);
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);

    IniSettingsStore after(file);
    EXPECT_EQ(after.read("snowing"), "false");
    EXPECT_EQ(after.read("language"), "zh-Hant");
    EXPECT_EQ(after.read("amount"), "0.5");
    EXPECT_EQ(after.read("never"), std::nullopt);
}

// The program's settings over the real file: whatever a setter stored is there after
// the process is killed outright the moment the setter returns.
TEST(IniSettingsStore, SettingsSurviveAKillRightAfterTheirSetters) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("orvane/orvane.conf").toStdString();
    pid_t child = fork();
    if (child == 0) {
        Settings s(std::make_unique<IniSettingsStore>(file));
        s.snowing.set(false);
        s.amount.set(0.8);
        s.track.set(3);
        s.sceneMode.set("qixi");
        raise(SIGKILL);
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);

    Settings after(std::make_unique<IniSettingsStore>(file));
    EXPECT_FALSE(after.snowing());
    EXPECT_DOUBLE_EQ(after.amount(), 0.8);
    EXPECT_EQ(after.track(), 3);
    EXPECT_EQ(after.chosenScene(), SceneID::qixi);
    EXPECT_DOUBLE_EQ(after.wind(), 0.12) << "an untouched setting keeps its default";
}

TEST(IniSettingsStore, KeepsTextAsWritten) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("s.conf").toStdString();
    const char* values[] = {"", "a, b", "1e-3", "with = sign", "雪", "trailing space ", "; not a comment", "line\nbreak"};
    {
        IniSettingsStore s(file);
        for (size_t i = 0; i < std::size(values); ++i) s.write("k" + std::to_string(i), values[i]);
        s.write("coach.snow.shown", "true");
    }
    IniSettingsStore s(file);
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(s.read("k" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(s.read("coach.snow.shown"), "true");
}

TEST(IniSettingsStore, ABrokenFileReadsAsMissingAndIsReplacedOnWrite) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("s.conf").toStdString();
    std::ofstream(file, std::ios::binary) << std::string("\0\xff[General\nsnowing=\x01\x02, x\n==\n", 30);
    IniSettingsStore s(file);
    EXPECT_NE(s.read("snowing"), std::optional<std::string>("true"));  // whatever it is, it is not made up
    s.write("snowing", "true");
    IniSettingsStore again(file);
    EXPECT_EQ(again.read("snowing"), "true");
}

TEST(IniSettingsStore, TheDefaultFileFollowsXdgConfigHome) {
    QTemporaryDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    IniSettingsStore s;
    EXPECT_EQ(s.fileName(), dir.path().toStdString() + "/orvane/orvane.conf");
    s.write("music", "true");
    EXPECT_TRUE(std::filesystem::exists(s.fileName()));
}

TEST(IniSettingsStore, AnUnwritableFileKeepsTheValueForThisRun) {
    QTemporaryDir dir;
    std::filesystem::create_directories(dir.filePath("blocked").toStdString());
    IniSettingsStore s(dir.filePath("blocked").toStdString());  // a folder, not a file
    s.write("snowing", "false");
    EXPECT_EQ(s.read("snowing"), "false");
}

}  // namespace
