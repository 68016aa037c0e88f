// `cmake --install` into a scratch prefix, then the installed program as a user
// runs it: its version, its desktop entry and icon, and a film made from the sample
// pictures it installed (nothing of the build or source tree needed).
#include "support/Shell.h"

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using orvane::test::runShell;

namespace {

// "key=value" lines of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (inGroup && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// One install per test into its own prefix, removed afterwards.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-install-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
        prefix_ = scratch_ / "prefix";
        const auto r = runShell(std::string(CMAKE_COMMAND) + " --install " + ORVANE_BINARY_DIR + " --prefix " +
                                prefix_.string());
        ASSERT_EQ(r.status, 0) << r.out;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }

    fs::path scratch_, prefix_;
};

}  // namespace

TEST_F(Installed, EverythingLandsInTheStandardPlaces) {
    for (const char* file : {
             "bin/orvane",
             "share/applications/orvane.desktop",
             "share/icons/hicolor/scalable/apps/orvane.svg",
             // where the renderer looks: beside the binary, ../share/orvane/render
             "share/orvane/render/moon.jpg",
             "share/orvane/render/milkyway.jpg",
             // the film's sample desktop
             "share/orvane/film/wallpaper.png",
             "share/orvane/film/win_notes.png",
             "share/orvane/film/win_terminal.png",
             // the panel's scene pictures
             "share/orvane/thumbs/snow.jpg",
             "share/orvane/thumbs/countdown.jpg",
         }) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(prefix_ / file));
    }
    EXPECT_EQ(fs::status(prefix_ / "bin/orvane").permissions() & fs::perms::others_exec, fs::perms::others_exec);
}

TEST_F(Installed, ProgramTellsItsVersion) {
    const auto r = runShell((prefix_ / "bin/orvane").string() + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("orvane ") + ORVANE_VERSION + "\n");
}

// A desktop entry that names a program or icon that is not installed shows a broken
// launcher, or none.
TEST_F(Installed, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
    auto entry = desktopEntry(prefix_ / "share/applications/orvane.desktop");
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], "Orvane");
    EXPECT_EQ(entry["Terminal"], "false");
    ASSERT_FALSE(entry["Exec"].empty());
    const std::string program = entry["Exec"].substr(0, entry["Exec"].find(' '));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin" / program)) << "Exec=" << entry["Exec"];
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/icons/hicolor/scalable/apps" / (entry["Icon"] + ".svg")))
        << "Icon=" << entry["Icon"];
    EXPECT_FALSE(entry["Categories"].empty());
}

// The folder brings only its own wallpaper: the window pictures come from the
// installed samples, and the folder's wallpaper wins over the installed one.
TEST_F(Installed, ProgramFilmsWithTheSamplePicturesItInstalled) {
    const fs::path dir = scratch_ / "film";
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    QImage blue(64, 40, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString((dir / "wallpaper.png").string())));

    // A clean environment: nothing of the caller's (DISPLAY, FFMPEG, ORVANE_...) leaks in.
    const std::string env = "env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen HOME=" + (dir / "home").string() +
                            " XDG_CONFIG_HOME=" + (dir / "home").string() + " XDG_RUNTIME_DIR=" +
                            (dir / "runtime").string() + " ORVANE_FILM=" + dir.string() +
                            " ORVANE_FILM_IDLE= ORVANE_FILM_SIZE=320x200 ORVANE_FILM_WARM=0 ORVANE_FILM_SECONDS=2.1 ";
    // From a folder far from the build, so that nothing is found relative to it.
    const auto r = runShell("cd / && " + env + (prefix_ / "bin/orvane").string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(dir.string() + "/film.mp4  2.1 s\n"), std::string::npos) << r.out;
    EXPECT_GT(fs::file_size(dir / "film.mp4"), 0u);

    // The still at 2 s, named after today's scene.
    QImage still;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().ends_with("_02.png")) still.load(QString::fromStdString(e.path().string()));
    ASSERT_FALSE(still.isNull()) << "a still at 2 s";
    ASSERT_EQ(still.size(), QSize(640, 400));
    // Left of the back window and its shadow, below the menu bar: the wallpaper, here
    // and there a flake over it.
    int blueish = 0, all = 0;
    for (int y = 60; y < 120; ++y)
        for (int x = 8; x < 48; ++x, ++all) {
            const QColor c = still.pixelColor(x, y);
            blueish += c.blue() > 160 && c.red() < 120 && c.green() < 120;
        }
    EXPECT_GT(blueish, all * 8 / 10) << "the folder's own wallpaper is filmed";
}
