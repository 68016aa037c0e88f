// The autostart entry read and written in a throw-away configuration folder.
#include "platform/autostart/XdgAutostart.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XdgAutostart, SwitchesTheEntryOnAndOff) {
    QTemporaryDir dir;
    const std::string config = dir.filePath("config").toStdString();
    XdgAutostart item(config, "/opt/orvane/orvane");
    EXPECT_EQ(item.path(), config + "/autostart/orvane.desktop");
    EXPECT_FALSE(item.enabled());

    item.setEnabled(true);  // the folder is made
    EXPECT_TRUE(item.enabled());
    std::string text = slurp(item.path());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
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
    fs::create_directories(config + "/autostart");
    struct Case {
        const char* body;
        bool enabled;
    };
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
        std::ofstream(item.path(), std::ios::trunc) << c.body;
        EXPECT_EQ(item.enabled(), c.enabled) << c.body;
    }
}

TEST(XdgAutostart, ExecQuotesPathsThatNeedIt) {
    struct Case {
        const char* path;
        const char* exec;
    };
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

TEST(XdgAutostart, FollowsXdgConfigHomeAndIgnoresARelativeOne) {
    QTemporaryDir dir;
    const std::string abs = dir.path().toStdString();
    setenv("HOME", (abs + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (abs + "/xdg").c_str(), 1);
    EXPECT_EQ(XdgAutostart().path(), abs + "/xdg/autostart/orvane.desktop");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(XdgAutostart().path(), abs + "/home/.config/autostart/orvane.desktop");

    // The real entry points at this very executable.
    XdgAutostart self;
    self.setEnabled(true);
    EXPECT_TRUE(self.enabled());
    EXPECT_NE(slurp(self.path()).find("Exec=" + XdgAutostart::execValue(fs::read_symlink("/proc/self/exe"))),
              std::string::npos);
}

TEST(XdgAutostart, AnUnwritableFolderLeavesItOffWithoutThrowing) {
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString();
    std::ofstream(config + "/autostart") << "a file where the folder should be";
    XdgAutostart item(config, "/usr/bin/orvane");
    item.setEnabled(true);
    EXPECT_FALSE(item.enabled());
}

}  // namespace
