// The icon layers as the program renders them under ORVANE_ICON_OUT: their size,
// transparency and colours, how they stack, the same bytes on every run, and one
// clear line when the folder cannot be made or written.
#include "ProcessRun.h"
#include "tools/icon/IconRender.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using filmtest::Outcome;
using filmtest::runProcess;
using filmtest::slurp;

namespace {

class IconRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-icon-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::permissions(root_, fs::perms::all);  // reachable by the unprivileged run
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Outcome icons(const std::string& dir, bool unprivileged = false) {
        return runProcess({ORVANE_EXE}, {{"ORVANE_ICON_OUT", dir}, {"HOME", root_.string()}}, root_, unprivileged);
    }
    fs::path root_;
};

struct Bulb {
    int x, y;  // the lamp's centre, in pixels
    int channel;  // its strongest colour: 0 red, 1 green, 2 blue (-1 warm white)
};

// Where the seven lamps stand, from the front layer's own records.
std::vector<Bulb> lamps() {
    std::vector<Bulb> out;
    const IconRender::Layer front = IconRender::front();
    for (const SpriteGPU& s : front.sprites) {
        const float c[3] = {s.c.x, s.c.y, s.c.z};
        int strongest = 0;
        for (int k = 1; k < 3; ++k)
            if (c[k] > c[strongest]) strongest = k;
        // Warm white and amber are both reddest; only pure hues are told apart.
        const bool clear = c[strongest] - std::max({c[(strongest + 1) % 3], c[(strongest + 2) % 3]}) > 0.3f;
        out.push_back({int(s.a.x), int(s.a.y), clear ? strongest : -1});
    }
    return out;
}

int channel(QRgb p, int k) { return k == 0 ? qRed(p) : k == 1 ? qGreen(p) : qBlue(p); }

}  // namespace

TEST_F(IconRun, RendersThreeLayersThatStack) {
    // A folder that is not there yet, its parents neither, named with a trailing slash.
    const fs::path dir = root_ / "a" / "b";
    const Outcome o = icons(dir.string() + "/");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out + o.err, "");

    QImage man(QString::fromStdString((dir / "man.png").string()));
    QImage front(QString::fromStdString((dir / "front.png").string()));
    QImage glow(QString::fromStdString((dir / "glow.png").string()));
    for (const QImage* img : {&man, &front, &glow}) {
        ASSERT_FALSE(img->isNull());
        EXPECT_EQ(img->size(), QSize(1024, 1024));
    }
    man = man.convertToFormat(QImage::Format_ARGB32);
    front = front.convertToFormat(QImage::Format_ARGB32);
    glow = glow.convertToFormat(QImage::Format_ARGB32);

    // The snowman: alone in the middle, transparent around him, his feet near y 902.
    int x0 = 1024, x1 = -1, y0 = 1024, y1 = -1;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            if (qAlpha(man.pixel(x, y)) > 128) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GE(x1, 0) << "no snowman";
    EXPECT_NEAR((x0 + x1) / 2, 512, 120);
    EXPECT_NEAR(y1, 902, 30);
    EXPECT_GT(y1 - y0, 350) << "a snowman of a good size, hat included";
    EXPECT_LT(y1 - y0, 900);
    EXPECT_EQ(qAlpha(man.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(man.pixel(1018, 1018)), 0);

    // The snow front: its top follows the heights across the whole width, clear above.
    const std::vector<float> h = IconRender::frontHeights();
    const std::vector<Bulb> bulbs = lamps();
    for (int x = 4; x < 1024; x += 61) {
        SCOPED_TRACE("column " + std::to_string(x));
        bool nearBulb = false;
        for (const Bulb& b : bulbs) nearBulb |= std::abs(b.x - x) < 24;
        if (nearBulb) continue;
        const int top = int(std::lround(968 - h[size_t(x)]));
        EXPECT_EQ(qAlpha(front.pixel(x, top - 6)), 0);
        EXPECT_EQ(qAlpha(front.pixel(x, top + 6)), 255);
        EXPECT_EQ(qAlpha(front.pixel(x, 960)), 255);
        EXPECT_EQ(qAlpha(front.pixel(x, 1000)), 0) << "nothing under the base line";
        EXPECT_GT(qRed(front.pixel(x, top + 6)), 150) << "snow is light";
    }

    // The glow: opaque everywhere, black away from the lights.
    for (int y = 0; y < 1024; y += 3)
        for (int x = 0; x < 1024; x += 3)
            ASSERT_EQ(qAlpha(glow.pixel(x, y)), 255) << x << "," << y;
    for (QPoint p : {QPoint(2, 2), QPoint(1021, 2), QPoint(512, 100), QPoint(2, 1021), QPoint(512, 1021)})
        EXPECT_EQ(glow.pixel(p) & 0xffffff, 0u) << p.x() << "," << p.y();

    // Seven lamps of their colours, each with its own light behind it in the glow.
    ASSERT_EQ(bulbs.size(), 7u);
    EXPECT_EQ(bulbs[3].x, 512) << "the middle lamp stands before the snowman";
    for (const Bulb& b : bulbs) {
        SCOPED_TRACE("lamp at " + std::to_string(b.x));
        const QRgb lamp = front.pixel(b.x, b.y), light = glow.pixel(b.x, b.y);
        EXPECT_EQ(qAlpha(lamp), 255);
        EXPECT_GT(qGray(light), 60);
        EXPECT_GT(qGray(light), qGray(glow.pixel(b.x, b.y - 120)));
        if (b.channel < 0) continue;
        for (int k = 0; k < 3; ++k)
            if (k != b.channel) {
                EXPECT_GT(channel(lamp, b.channel), channel(lamp, k));
                EXPECT_GT(channel(light, b.channel), channel(light, k));
            }
    }
    // The sixth and seventh take up the colours of the first two.
    EXPECT_EQ(IconRender::front().sprites[5].c, IconRender::front().sprites[0].c);
    EXPECT_EQ(IconRender::front().sprites[6].c, IconRender::front().sprites[1].c);

    // A second run gives the same files, byte for byte.
    const fs::path again = root_ / "again";
    ASSERT_EQ(icons(again.string()).status, 0);
    for (const char* name : {"man.png", "front.png", "glow.png"})
        EXPECT_TRUE(slurp(dir / name) == slurp(again / name)) << name;
}

TEST_F(IconRun, FailsWithOneLineWhenTheFolderCannotBeUsed) {
    std::ofstream(root_ / "file") << "x";
    fs::create_directories(root_ / "shut");
    fs::permissions(root_ / "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    struct Case {
        std::string dir;
        bool unprivileged;
        std::string says;
    };
    const Case cases[] = {
        {(root_ / "file" / "icons").string(), false,
         "orvane: cannot make the icon folder '" + (root_ / "file" / "icons").string() + "': Not a directory\n"},
        {(root_ / "shut").string(), true,
         "orvane: cannot write the icon layer '" + (root_ / "shut" / "man.png").string() + "': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        const Outcome o = icons(c.dir, c.unprivileged);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind(c.says, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "shut")) << "nothing half written stays behind";
}
