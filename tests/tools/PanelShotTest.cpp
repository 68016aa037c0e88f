// The screenshot tool as the program runs it under ORVANE_PANEL_SHOT, always on a
// scratch home (it writes the settings it finds): every file at its size and in
// order, the stored language followed, the settings it leaves, and one clear line
// when the folder cannot be written.
#include "ProcessRun.h"
#include "platform/settings/IniSettingsStore.h"

#include <QImage>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filmtest::Outcome;
using filmtest::runProcess;
using filmtest::slurp;

namespace {

// Each test seeds a scratch settings file with store(), runs the program through shots(), and then
// judges its exit status, printed lines, picture files and the settings read back with stored().
// All of this lies under one root_ folder that SetUp makes and TearDown removes, so nothing
// carries over between tests. Within a test the home is shared by successive runs, so a later run
// starts from the settings the earlier one left. TearDown also checks that the settings file of
// the user running the tests was neither created, removed nor changed.
class PanelShotRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-shot-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::permissions(root_, fs::perms::all);  // reachable by the unprivileged run
        fs::create_directories(home());
        fs::create_directories(root_ / "runtime");
        // A runtime folder open to others can make Qt print a warning, and the failure test
        // compares stderr to the letter.
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        // Whatever settings file this test itself would use stays as it is.
        const std::string own = IniSettingsStore::defaultFile();
        ownFile_ = own;
        // Left empty when there was no file, which lets TearDown tell "absent before" from
        // "present but empty".
        if (!own.empty() && fs::exists(own)) ownBefore_ = slurp(own);
    }
    void TearDown() override {
        if (!ownFile_.empty()) {
            EXPECT_EQ(fs::exists(ownFile_), ownBefore_.has_value()) << ownFile_;
            if (ownBefore_) {
                EXPECT_EQ(slurp(ownFile_), *ownBefore_) << ownFile_;
            }
        }
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path home() const { return root_ / "home"; }
    // The scratch home and runtime folder become those of the unprivileged user.
    void handToNobody() {
        // 65534 is the id runProcess switches to. Giving files away takes root, so the assertion
        // fails for an ordinary user. The iterator does not list the folder itself, hence the
        // separate chown, and lchown changes a link rather than its target.
        for (const fs::path& p : {home(), root_ / "runtime"}) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            for (const auto& e : fs::recursive_directory_iterator(p))
                ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        }
    }
    // Must match where the child looks with XDG_CONFIG_HOME set to home(), or store() would seed a
    // file the program never reads.
    std::string settingsFile() const { return (home() / "orvane" / "orvane.conf").string(); }
    void store(const std::string& key, const std::string& value) { IniSettingsStore(settingsFile()).write(key, value); }
    std::optional<std::string> stored(const std::string& key) const { return IniSettingsStore(settingsFile()).read(key); }

    Outcome shots(const fs::path& dir, bool unprivileged = false) {
        // The child's output files go straight into root_, beside the picture folders and not in
        // them, so they cannot disturb the check that a folder stayed empty. Each run overwrites
        // them, but the Outcome already holds their text.
        const Outcome o = runProcess({ORVANE_EXE},
                                     {{"ORVANE_PANEL_SHOT", dir.string()},
                                      {"HOME", home().string()},
                                      {"XDG_CONFIG_HOME", home().string()},
                                      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}},
                                     root_, unprivileged);
        return o;
    }

    fs::path root_;
    std::string ownFile_;
    std::optional<std::string> ownBefore_;
};

// A final newline adds no entry: "a\nb\n" gives two lines. A blank line in between does count, and
// would upset the one-line-per-file check.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The order matters, since the n-th printed line is compared with the n-th name, and the "coach_"
// prefix decides which picture checks apply.
const std::vector<std::string> kFiles = {
    "panel_snow.png",        "panel_countdown.png", "panel_lunarNewYear.png", "panel_sakura.png",
    "panel_rain.png",        "panel_qixi.png",      "panel_fireworks.png",    "panel_midAutumn.png",
    "panel_autumn.png",      "panel_auto.png",      "coach_fireworks_1.png",  "coach_fireworks_2.png",
    "coach_qixi_1.png",      "coach_qixi_2.png",    "coach_snow_1.png",       "coach_paused.png"};

}  // namespace

TEST_F(PanelShotRun, ShootsEveryPanelAndCapsuleInTheStoredLanguage) {
    store("language", "en");
    // This and the next value differ from what the run is expected to leave, so the checks at the
    // end prove that it wrote them.
    store("sceneMode", "rain");
    store("snowing", "false");
    const fs::path en = root_ / "en";
    fs::create_directories(en);
    const Outcome o = shots(en);
    ASSERT_EQ(o.status, 0) << o.err;

    // One line per file, in order: its path, width and height.
    const std::vector<std::string> said = lines(o.out);
    // Stops here on a mismatch, because the loop indexes said by the position in kFiles.
    ASSERT_EQ(said.size(), kFiles.size()) << o.out;
    int panelWidth = -1;
    std::set<int> panelHeights;
    for (size_t i = 0; i < kFiles.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        const fs::path file = en / kFiles[i];
        // A missing or unreadable file stays a null image through the conversion, so the assertion
        // below still catches it.
        const QImage img = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(said[i], file.string() + " " + std::to_string(img.width()) + " " + std::to_string(img.height()));
        if (kFiles[i].rfind("coach_", 0) == 0) {
            EXPECT_EQ(img.size(), QSize(640, 72));
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "clear around the capsule";
            EXPECT_GE(qAlpha(img.pixel(320, 36)), 200) << "the capsule in the middle";
        } else {
            // The first panel sets the width that the later ones must share; -1 means none
            // measured yet.
            if (panelWidth < 0) panelWidth = img.width();
            EXPECT_EQ(img.width(), panelWidth);
            EXPECT_GT(img.height(), 300);
            panelHeights.insert(img.height());
            const QRgb corner = img.pixel(0, img.height() - 1);
            EXPECT_EQ(qAlpha(corner), 255);
            EXPECT_NEAR(qGray(corner), 43, 3) << "over dark gray";
            // Light words on the dark panel: the name at its top left.
            int lightest = 0;
            // Takes the brightest pixel of an 88 x 26 box; bare background would give only about
            // 43.
            for (int y = 10; y < 36; ++y)
                for (int x = 12; x < 100; ++x) lightest = std::max(lightest, qGray(img.pixel(x, y)));
            EXPECT_GT(lightest, 200) << "the panel's name reads on the dark gray";
        }
    }
    EXPECT_GT(panelHeights.size(), 1u) << "each scene's panel is as tall as what it shows";
    EXPECT_GE(panelWidth, 300);

    // The settings as it leaves them.
    EXPECT_EQ(stored("sceneMode"), "auto");
    EXPECT_EQ(stored("snowing"), "true");
    EXPECT_EQ(stored("language"), "en");

    // Another language, other words.
    store("language", "hant");
    const fs::path hant = root_ / "hant";
    fs::create_directories(hant);
    ASSERT_EQ(shots(hant).status, 0);
    // The bytes are compared inside EXPECT_FALSE so that a failure prints the file's name and not
    // two whole pictures.
    for (const char* name : {"coach_paused.png", "coach_snow_1.png", "panel_snow.png"})
        EXPECT_FALSE(slurp(en / name) == slurp(hant / name)) << name;
}

TEST_F(PanelShotRun, FailsWithOneLineWhenTheFolderCannotBeWritten) {
    store("sceneMode", "rain");
    fs::create_directories(root_ / "shut");
    // Mode 0555: the folder can be listed and entered but not written. Root passes over such bits,
    // which is why this case runs unprivileged.
    fs::permissions(root_ / "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        fs::path dir;
        bool unprivileged;
        std::string says;
    };
    // The unprivileged case comes last because it gives the scratch home away to another user.
    const Case cases[] = {
        {root_ / "missing", false, "orvane: cannot write screenshots into '" + (root_ / "missing").string() + "': no such folder\n"},
        {root_ / "shut", true, "orvane: cannot write screenshots into '" + (root_ / "shut").string() + "': Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // Without this the child could not use its own home, and might fail for a reason other
        // than the shut folder.
        if (c.unprivileged) handToNobody();
        const Outcome o = shots(c.dir, c.unprivileged);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        // The whole of stderr is compared, newline included, so one extra warning fails the test.
        EXPECT_EQ(o.err, c.says);
    }
    EXPECT_TRUE(fs::is_empty(root_ / "shut"));
    EXPECT_EQ(stored("sceneMode"), "rain") << "a run that cannot write changes no setting";
}
