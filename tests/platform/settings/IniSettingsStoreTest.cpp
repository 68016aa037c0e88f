// Settings survive a kill -9 right after a setter, and a damaged file is never lost:
// what parsed loads, the file as it was is kept beside it.
#include "platform/settings/IniSettingsStore.h"
#include "core/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace std::string_literals;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

TEST(IniSettingsStore, KeepsTextAsWrittenAndReadsItsOwnFileWhole) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("s.conf").toStdString();
    // Quotes, backslashes and control characters are escaped by the writer: its own
    // file must never look damaged when read back.
    const char* values[] = {"",
                            "a, b",
                            "1e-3",
                            "with = sign",
                            "雪",
                            "trailing space ",
                            "; not a comment",
                            "line\nbreak",
                            "quote\"inside",
                            "\"",
                            "back\\slash",
                            "tab\there",
                            "\x01 control",
                            "a;b",
                            "[x]"};
    {
        IniSettingsStore s(file);
        for (size_t i = 0; i < std::size(values); ++i)
            s.write("k" + std::to_string(i), values[i]);
        s.write("coach.snow.shown", "true");
    }
    testing::internal::CaptureStderr();
    IniSettingsStore s(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(s.read("k" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(s.read("coach.snow.shown"), "true");
    EXPECT_FALSE(std::filesystem::exists(file + ".broken"));
}

// A damaged file: the keys that parse load, the file as it was is kept beside it
// before anything is written over it, and one line says what was lost and where the
// copy is.
TEST(IniSettingsStore, ADamagedFileIsKeptAndEveryReadableKeyLoads) {
    using Reads = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Case {
        const char* what;
        std::string bytes;
        Reads reads;
        std::string lost; // what the line on stderr says was lost
    };
    const Case cases[] = {
        {"a stray quote swallows the lines after it",
         "amount=0.5\nwind=\"0.3\nsnowing=false\nvolume=0.2\n",
         {{"amount", "0.5"}, {"wind", std::nullopt}, {"snowing", "false"}, {"volume", "0.2"}},
         ": line 2 could not be read, the rest loads"},
        {"a stray quote in a note",
         "# wind was \"0.3\nsnowing=false\nvolume=0.2\n",
         {{"snowing", "false"}, {"volume", "0.2"}},
         ": line 1 could not be read, the rest loads"},
        {"binary junk between the keys",
         "amount=0.5\n\0\xff\x01junk\x7f\nsnowing=false\n"s,
         {{"amount", "0.5"}, {"snowing", "false"}},
         ": line 2 could not be read, the rest loads"},
        {"control bytes in a value",
         "snowing=false\x01\x02\nvolume=0.3\n",
         {{"snowing", std::nullopt}, {"volume", "0.3"}},
         ": line 1 could not be read, the rest loads"},
        {"broken UTF-8 in a value",
         "language=\xc3\x28\nmusic=true\n",
         {{"language", std::nullopt}, {"music", "true"}},
         ": line 1 could not be read, the rest loads"},
        {"a backslash at the end runs into the next line",
         "wind=0.3\\\nsnowing=false\r\n",
         {{"wind", std::nullopt}, {"snowing", "false"}},
         ": line 1 could not be read, the rest loads"},
        {"CRLF lines, two of them lost",
         "[General]\r\namount=0.5\r\n=1\r\nwind=\"0.3\r\nsnowing=false\r\n",
         {{"amount", "0.5"}, {"wind", std::nullopt}, {"snowing", "false"}},
         ": lines 3 and 4 could not be read, the rest loads"},
        {"nothing but junk",
         "\0\xff[General\nsnowing=\x01\x02, x\n==\n"s,
         {{"snowing", std::nullopt}},
         " could not be read, defaults apply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string file = dir.filePath("orvane.conf").toStdString();
        std::ofstream(file, std::ios::binary) << c.bytes;

        testing::internal::CaptureStderr();
        {
            IniSettingsStore s(file);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane: settings file " + file + c.lost +
                                                                  "; the file as it was is kept in " + file +
                                                                  ".broken\n");
            for (const auto& [key, value] : c.reads)
                EXPECT_EQ(s.read(key), value) << key;
            EXPECT_EQ(contents(file + ".broken"), c.bytes);
            s.write("sound", "true");
        }
        // The next run reads a whole file, with the kept keys and the new one, and says nothing.
        testing::internal::CaptureStderr();
        IniSettingsStore again(file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (const auto& [key, value] : c.reads)
            EXPECT_EQ(again.read(key), value) << key;
        EXPECT_EQ(again.read("sound"), "true");
        EXPECT_EQ(contents(file + ".broken"), c.bytes);
    }
}

// Lines that carry no value (comments, a note, a header without its bracket) lose
// nothing: the values load, nothing is said, nothing is copied or rewritten.
TEST(IniSettingsStore, LinesWithoutAValueCostNothingAndSayNothing) {
    const std::string files[] = {
        "amount=0.5\nodd line\nsnowing=false\n",
        "[General\namount=0.5\nsnowing=false\n",
        "; a \"quote in a comment\namount=0.5\n  ; indented \"too\nsnowing=false\n",
        "amount=0.5 ; was \"0.3\nsnowing=false",
        "\xef\xbb\xbf"
        "amount=0.5\r\n\r\n\tsnowing = false \r\n",
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes);
        QTemporaryDir dir;
        const std::string file = dir.filePath("orvane.conf").toStdString();
        std::ofstream(file, std::ios::binary) << bytes;
        testing::internal::CaptureStderr();
        IniSettingsStore s(file);
        EXPECT_EQ(s.read("amount"), "0.5");
        EXPECT_EQ(s.read("snowing"), "false");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(contents(file), bytes);
        EXPECT_FALSE(std::filesystem::exists(file + ".broken"));
    }
}

TEST(IniSettingsStore, AnEarlierCopyIsNeverReplaced) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("orvane.conf").toStdString();
    const std::string damaged = "amount=0.5\nwind=\"0.3\n";
    std::ofstream(file + ".broken", std::ios::binary) << "an older copy";

    std::ofstream(file, std::ios::binary) << damaged;
    testing::internal::CaptureStderr();
    { IniSettingsStore s(file); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: settings file " + file +
                  ": line 2 could not be read, the rest loads; the file as it was is kept in " + file +
                  ".broken.1\n");
    EXPECT_EQ(contents(file + ".broken"), "an older copy");
    EXPECT_EQ(contents(file + ".broken.1"), damaged);

    // The same damage again is already kept: no third copy.
    std::ofstream(file, std::ios::binary) << damaged;
    testing::internal::CaptureStderr();
    { IniSettingsStore s(file); }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kept in " + file + ".broken.1\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".broken.2"));
}

// With no name left for a copy, the damaged file is never written over: what parsed
// is used for this run only.
TEST(IniSettingsStore, ADamagedFileThatCannotBeKeptIsLeftAsItIs) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("orvane.conf").toStdString();
    std::ofstream(file + ".broken", std::ios::binary) << "taken";
    for (int i = 1; i < 100; ++i)
        std::ofstream(file + ".broken." + std::to_string(i), std::ios::binary) << "taken";
    const std::string damaged = "amount=0.5\nwind=\"0.3\nsnowing=false\n";
    std::ofstream(file, std::ios::binary) << damaged;

    testing::internal::CaptureStderr();
    IniSettingsStore s(file);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": line 2 could not be read, the rest loads; no copy could be kept"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("changes are not saved\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(s.read("amount"), "0.5");
    EXPECT_EQ(s.read("snowing"), "false");
    s.write("snowing", "true");
    EXPECT_EQ(s.read("snowing"), "true");
    EXPECT_EQ(contents(file), damaged);
}

// QSettings remembers only the first problem it met, so an odd line read earlier
// must not hide a write that fails later.
TEST(IniSettingsStore, AFailedWriteIsReportedAfterAnOddLine) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("orvane.conf").toStdString();
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the write fails" : "the write lands");
        std::filesystem::remove_all(file);
        std::filesystem::remove(file + ".broken");
        std::ofstream(file, std::ios::binary) << "amount=0.5\nodd line\n";
        IniSettingsStore s(file);
        EXPECT_EQ(s.read("amount"), "0.5"); // QSettings meets the odd line here
        if (blocked) {
            std::filesystem::remove(file);
            std::filesystem::create_directory(file); // nothing can be written there now
        }
        testing::internal::CaptureStderr();
        s.write("music", "true");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  blocked ? "orvane: settings file " + file +
                                " cannot be written (it is a folder); changes last for this run\n"
                          : "orvane: settings file " + file +
                                ": line 2 is a comment or note that saving drops; the file as it was is kept in " +
                                file + ".broken\n");
        EXPECT_EQ(s.read("music"), "true");
    }
}

TEST(IniSettingsStore, TheDefaultFileFollowsXdgConfigHome) {
    QTemporaryDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    IniSettingsStore s;
    EXPECT_EQ(s.fileName(), dir.path().toStdString() + "/orvane/orvane.conf");
    s.write("music", "true");
    EXPECT_TRUE(std::filesystem::exists(s.fileName()));
}

TEST(IniSettingsStore, AnUnreadableFileIsLeftAloneAndKeepsTheValueForThisRun) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath("blocked").toStdString();
    std::filesystem::create_directories(folder);
    testing::internal::CaptureStderr();
    IniSettingsStore s(folder); // a folder, not a file
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: settings file " + folder +
                  " cannot be read (it is a folder); it is left as it is, defaults apply and changes are not "
                  "saved\n");
    s.write("snowing", "false");
    EXPECT_EQ(s.read("snowing"), "false");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Comments and notes load without a word, but the first write would drop them: the
// file as it was is kept first, once, and one line says where.
TEST(IniSettingsStore, CommentsAndNotesAreKeptBeforeTheFirstWrite) {
    struct Case {
        std::string bytes;
        std::string lines;  // what the line on stderr names
    };
    const Case cases[] = {
        {"; my notes\namount=0.5\n", "line 1 is a comment or note"},
        {"amount=0.5\nremember: less wind at night\n# and this\n", "lines 2 and 3 are comments or notes"},
        {"[General]\namount=0.5\n\n[Other]\n", ""},  // headers and blank lines carry nothing to lose
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        QTemporaryDir dir;
        const std::string file = dir.filePath("orvane.conf").toStdString();
        std::ofstream(file, std::ios::binary) << c.bytes;
        IniSettingsStore s(file);
        testing::internal::CaptureStderr();
        s.write("wind", "0.3");
        s.write("music", "true");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.lines.empty() ? ""
                                  : "orvane: settings file " + file + ": " + c.lines +
                                        " that saving drops; the file as it was is kept in " + file + ".broken\n");
        EXPECT_EQ(std::filesystem::exists(file + ".broken"), !c.lines.empty());
        if (!c.lines.empty()) {
            EXPECT_EQ(contents(file + ".broken"), c.bytes);
        }
        IniSettingsStore again(file);
        EXPECT_EQ(again.read("amount"), "0.5");
        EXPECT_EQ(again.read("wind"), "0.3");
        EXPECT_EQ(again.read("music"), "true");
    }
}

// Only a file of this user's own is written: never through a link to something that
// is not a settings file, nor a file another user owns, nor a read-only one (for root
// too). Its settings still load, and changes last for the run.
TEST(IniSettingsStore, WritesOnlyAFileOfThisUsersOwn) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        // Makes the settings file at `file` in `dir`; answers the file whose bytes
        // must not change (empty: the write goes through).
        std::function<std::string(const std::string& dir, const std::string& file)> make;
        std::string says;  // in the line on stderr; empty: nothing is said
        bool needsRoot = false;
    };
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/nonexistent:/bin/false\n";
    const Case cases[] = {
        {"a link to a password file",
         [&](const std::string& dir, const std::string& file) {
             std::ofstream(dir + "/passwd") << passwd;
             std::filesystem::create_symlink(dir + "/passwd", file);
             return dir + "/passwd";
         },
         "is never written (it is a link to a file that is not a settings file)"},
        {"a link to a settings file, as dotfile managers make",
         [](const std::string& dir, const std::string& file) {
             std::ofstream(dir + "/kept.conf") << "[General]\namount=0.5\n";
             std::filesystem::create_symlink(dir + "/kept.conf", file);
             return std::string();
         },
         ""},
        {"a link to nothing",
         [](const std::string& dir, const std::string& file) {
             std::filesystem::create_symlink(dir + "/elsewhere", file);
             return dir + "/elsewhere";
         },
         "is never written (it is a link to nothing)"},
        {"a read-only file",
         [](const std::string&, const std::string& file) {
             std::ofstream(file) << "amount=0.5\n";
             chmod(file.c_str(), 0444);
             return file;
         },
         "is never written (it is read-only)"},
        {"a file another user owns",
         [](const std::string&, const std::string& file) {
             std::ofstream(file) << "amount=0.5\n";
             EXPECT_EQ(chown(file.c_str(), 65534, 65534), 0);
             return file;
         },
         "is never written (another user owns it)", true},
        {"a link another user made, to a file of ours",
         [](const std::string& dir, const std::string& file) {
             std::ofstream(dir + "/ours.conf") << "amount=0.5\n";
             std::filesystem::create_symlink(dir + "/ours.conf", file);
             EXPECT_EQ(lchown(file.c_str(), 65534, 65534), 0);
             return dir + "/ours.conf";
         },
         "is never written (it is a link that another user made)", true},
        {"a pipe, that would wait for a writer",
         [](const std::string&, const std::string& file) {
             EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
             return std::string();
         },
         "cannot be read (it is not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.what);
            continue;
        }
        QTemporaryDir dir;
        const std::string file = dir.filePath("orvane.conf").toStdString();
        const std::string guarded = c.make(dir.path().toStdString(), file);
        const std::string before = guarded.empty() ? "" : contents(guarded);
        const bool existed = guarded.empty() || std::filesystem::exists(guarded);

        testing::internal::CaptureStderr();
        {
            IniSettingsStore s(file);
            s.write("snowing", "false");
            EXPECT_EQ(s.read("snowing"), "false") << "a change lasts for the run";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.says.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("orvane: settings file " + file + " " + c.says), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        if (guarded.empty()) {
            if (std::filesystem::is_regular_file(file)) {
                EXPECT_TRUE(std::filesystem::is_symlink(file)) << "a link stays a link";
                EXPECT_EQ(IniSettingsStore(file).read("snowing"), "false");
            }
            continue;
        }
        EXPECT_EQ(std::filesystem::exists(guarded), existed);
        if (existed) {
            EXPECT_EQ(contents(guarded), before) << "written over";
        }
        EXPECT_FALSE(std::filesystem::exists(file + ".broken")) << "nothing to keep: nothing was written";
    }
}

// Without HOME and XDG_CONFIG_HOME the settings stay in the user's own home, named by
// the password database, never in a folder that other users share.
TEST(IniSettingsStore, WithoutHomeTheSettingsStayInTheUsersOwnHome) {
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    const std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const passwd* pw = getpwuid(geteuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    const std::string expected = std::string(pw->pw_dir) + "/.config/orvane/orvane.conf";
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "(unset)");
        unsetenv("XDG_CONFIG_HOME");
        if (home) setenv("HOME", home, 1);
        else unsetenv("HOME");
        EXPECT_EQ(IniSettingsStore::defaultFile(), expected);
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (!savedXdg.empty()) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

} // namespace
