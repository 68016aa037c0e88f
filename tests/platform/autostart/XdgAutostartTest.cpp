// The autostart entry read and written in a throw-away configuration folder.
#include "platform/autostart/XdgAutostart.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a failed
// comparison in the caller, not as an exception.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XdgAutostart, SwitchesTheEntryOnAndOff) {
    QTemporaryDir dir;
    // This folder does not exist yet, so switching on has to make both it and the `autostart`
    // folder inside it.
    const std::string config = dir.filePath("config").toStdString();
    XdgAutostart item(config, "/opt/orvane/orvane");
    EXPECT_EQ(item.path(), config + "/autostart/orvane.desktop");
    EXPECT_FALSE(item.enabled());

    item.setEnabled(true);  // the folder is made
    EXPECT_TRUE(item.enabled());
    std::string text = slurp(item.path());
    // `rfind` with position 0 can match only at the very start, so this demands that the group
    // header is the first line, with nothing before it.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The newlines on both sides pin the whole line: a key that merely ends in `Exec`, or a path
    // with something after it, would not match.
    EXPECT_NE(text.find("\nExec=/opt/orvane/orvane\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(config + "/autostart"), fs::directory_iterator()), 1);

    item.setEnabled(true);  // again: still one entry
    EXPECT_TRUE(item.enabled());
    item.setEnabled(false);
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(fs::exists(item.path()));
    item.setEnabled(false);  // nothing to remove: fine
    EXPECT_FALSE(item.enabled());
}

TEST(XdgAutostart, AnEntrySwitchedOffByTheDesktopReadsAsOff) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString();
    XdgAutostart item(config, "/usr/bin/orvane");
    // The test writes the entry by hand and never calls `setEnabled`, and an `ofstream` does not
    // make folders, so the folder has to be there first.
    fs::create_directories(config + "/autostart");
    struct Case {
        const char* body;
        bool enabled;
    };
    // What counts is the file's presence and its switches: an entry without either switch is on,
    // even an empty one, and spaces around the `=` make no difference.
    for (const Case& c : {
             Case{"[Desktop Entry]\nExec=orvane\n", true},
             Case{"[Desktop Entry]\nExec=orvane\nHidden=true\n", false},
             Case{"[Desktop Entry]\nExec=orvane\nHidden = true\n", false},
             Case{"[Desktop Entry]\nExec=orvane\nHidden=false\n", true},
             Case{"[Desktop Entry]\nExec=orvane\nX-GNOME-Autostart-enabled=false\n", false},
             Case{"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
             // Keys of another group do not count.
             Case{"[Desktop Entry]\nExec=orvane\n[Desktop Action x]\nHidden=true\n", true},
             Case{"", true},
         }) {
        // The temporary stream is closed at the end of this statement, so the body is on disk
        // before `enabled()` reads it. Truncating keeps a longer body from the case before from
        // showing through.
        std::ofstream(item.path(), std::ios::trunc) << c.body;
        EXPECT_EQ(item.enabled(), c.enabled) << c.body;
    }
}

TEST(XdgAutostart, ExecQuotesPathsThatNeedIt) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up. In `a$b` the quoting puts one backslash before the `$`, and
    // the entry's own string escaping doubles it, so the file holds two. A backslash in the path
    // becomes two by quoting and then four. A `%` is doubled because a single one starts a field
    // code, but that alone calls for no quotes.
    for (const Case& c : {
             Case{"/usr/bin/orvane", "/usr/bin/orvane"},
             Case{"/home/ann/My Apps/orvane", "\"/home/ann/My Apps/orvane\""},
             Case{"/home/ann/a$b/orvane", "\"/home/ann/a\\\\$b/orvane\""},
             Case{"/home/ann/q\"t/orvane", "\"/home/ann/q\\\\\"t/orvane\""},
             Case{"/home/ann/back\\slash", "\"/home/ann/back\\\\\\\\slash\""},
             Case{"/home/ann/100%/orvane", "/home/ann/100%%/orvane"},
         }) {
        EXPECT_EQ(XdgAutostart::execValue(c.path), c.exec) << c.path;
    }
}

// A path the entry cannot hold is refused (and logged): the item stays off rather
// than pointing the desktop at a broken entry. Newlines and UTF-8 are fine.
TEST(XdgAutostart, APathAnEntryCannotHoldLeavesItOff) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString();
    struct Case {
        std::string path;
        bool fits;
    };
    // The literal with `\x01` is split in two because a hex escape would otherwise take the
    // following `b` as another digit. The last case is the first one's three-byte character
    // without its final byte.
    for (const Case& c : {
             Case{"/opt/\xe9\x9b\xaa/orvane", true},
             Case{"/opt/new\nline/orvane", true},
             Case{"/opt/tab\there/orvane", true},
             Case{std::string("/opt/a\x01" "b/orvane"), false},
             Case{"/opt/del\x7f/orvane", false},
             Case{"/opt/\xff/orvane", false},
             Case{"/opt/\xc0\xaf/orvane", false},           // an overlong '/'
             Case{"/opt/\xed\xa0\x80/orvane", false},       // a lone surrogate
             Case{"/opt/\xe9\x9b", false},                   // cut short
         }) {
        // The static check and the object have to agree: a path that `fitsEntry` turns down must
        // also leave no file behind after `setEnabled(true)`.
        EXPECT_EQ(XdgAutostart::fitsEntry(c.path), c.fits) << c.path;
        XdgAutostart item(config, c.path);
        item.setEnabled(true);
        EXPECT_EQ(item.enabled(), c.fits) << c.path;
        EXPECT_EQ(fs::exists(item.path()), c.fits) << c.path;
        // All cases share one configuration folder and so one entry file. Left in place, the entry
        // of the tab case would make the refused path after it read as on.
        item.setEnabled(false);
    }
    // The line break becomes a backslash and an `n` in the file, so the Exec value stays on one
    // line; it also forces the quotes.
    EXPECT_EQ(XdgAutostart::execValue("/opt/new\nline/orvane"), "\"/opt/new\\nline/orvane\"");
}

// The entry as a desktop reads it: GLib's launcher starts the program from a folder
// whose name is full of characters the Exec line must quote and escape.
TEST(XdgAutostart, ADesktopLauncherStartsTheProgramFromAnAwkwardPath) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // After C++ unescaping the name holds one backslash and a real line break.
    const fs::path folder = root / "a $HOME \"q\" 'it' `b` \\ ~ & ; * ? # ( ) < > |\nline";
    fs::create_directories(folder);
    const fs::path program = folder / "orvane";
    // The script writes the marker next to itself, going by `$0`, so the marker turns up in the
    // folder only if the whole path came through the launcher unchanged.
    std::ofstream(program) << "#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n";
    // A file made by `ofstream` has no execute permission, and the launcher could not start it
    // without.
    fs::permissions(program, fs::perms::owner_all);
    XdgAutostart item((root / "config").string(), program.string());
    item.setEnabled(true);
    ASSERT_TRUE(item.enabled());
    QProcess gio;
    gio.start("gio", {"launch", QString::fromStdString(item.path())});
    ASSERT_TRUE(gio.waitForFinished(10000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // The launcher may exit before the script has written its marker, so the test looks for it up
    // to 200 times, 10 ms apart: about two seconds.
    for (int i = 0; i < 200 && !fs::exists(folder / "marker"); ++i) QThread::msleep(10);
    EXPECT_TRUE(fs::exists(folder / "marker")) << slurp(item.path());
}

TEST(XdgAutostart, FollowsXdgConfigHomeAndIgnoresARelativeOne) {
    QTemporaryDir dir;
    const std::string abs = dir.path().toStdString();
    // HOME is moved too, so that the fallback below, and the entry really written there, stay
    // inside the temporary folder. Both variables stay set for the rest of the process; the test
    // that follows passes its folder explicitly.
    setenv("HOME", (abs + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (abs + "/xdg").c_str(), 1);
    EXPECT_EQ(XdgAutostart().path(), abs + "/xdg/autostart/orvane.desktop");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(XdgAutostart().path(), abs + "/home/.config/autostart/orvane.desktop");

    // The real entry points at this very executable.
    XdgAutostart self;
    self.setEnabled(true);
    EXPECT_TRUE(self.enabled());
    // The expected path goes through `execValue` as well, so the check holds even when the test
    // binary lies in a folder that needs quoting.
    EXPECT_NE(slurp(self.path()).find("Exec=" + XdgAutostart::execValue(fs::read_symlink("/proc/self/exe"))),
              std::string::npos);
}

TEST(XdgAutostart, AnUnwritableFolderLeavesItOffWithoutThrowing) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString();
    // A plain file in the folder's place makes the failure certain even for root, whom permission
    // bits would not stop.
    std::ofstream(config + "/autostart") << "a file where the folder should be";
    XdgAutostart item(config, "/usr/bin/orvane");
    item.setEnabled(true);
    EXPECT_FALSE(item.enabled());

    // A folder where the entry should be: it cannot be written over, and it is no entry.
    QTemporaryDir other;
    XdgAutostart blocked(other.path().toStdString(), "/usr/bin/orvane");
    // This makes a directory named like the entry file itself, so existence alone must not count
    // as enabled.
    fs::create_directories(blocked.path());
    blocked.setEnabled(true);
    EXPECT_FALSE(blocked.enabled());
    EXPECT_TRUE(fs::is_directory(blocked.path()));
}

}  // namespace
