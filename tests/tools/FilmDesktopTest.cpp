// The drawn desktop of the films: the Dock's layout and frosted platter, the menu
// bar's transparency, the clock of every scene, the blur.
#include "tools/film/FilmDesktop.h"

#include <QGuiApplication>
#include <QIcon>
#include <cmath>
#include <gtest/gtest.h>

using namespace Film;

namespace {

// Drawing text and icons in Qt needs a QGuiApplication, and a process may hold only one. The suite
// therefore reuses an existing instance, and one it creates itself is left alive for the tests
// that follow.
class FilmDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        // The platform plugin is chosen while the application is constructed, so this has to be
        // set first. With "offscreen" no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this function.
        static int argc = 1;
        static char name[] = "film_desktop_test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
};

QImage filled(const QColor& c, int w = 320, int h = 200) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Pixel of a 2x image at a point.
QColor at(const QImage& img, double x, double y) {
    // Callers pass points and the image holds pixels: at 2x, point (10, 10) reads pixel (20, 20).
    // fromRgba keeps the alpha, which the transparency checks depend on; QColor's plain QRgb
    // constructor would drop it.
    return QColor::fromRgba(img.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)));
}

}  // namespace

TEST_F(FilmDesktop, ClockOfEveryScene) {
    struct Case {
        SceneID scene;
        const char* text;
    };
    // The weekdays fit one continuous run of dates, from December 2026 to November 2027, so
    // changing a date means changing its weekday too. The text is compared exactly, including the
    // two spaces before the time and the four-letter "Sept".
    for (const Case& c : {Case{SceneID::snow, "Thu 24 Dec  21:41"}, Case{SceneID::countdown, "Thu 31 Dec  23:59"},
                          Case{SceneID::lunarNewYear, "Sat 6 Feb  20:08"}, Case{SceneID::sakura, "Sat 3 Apr  14:20"},
                          Case{SceneID::rain, "Fri 18 Jun  16:05"}, Case{SceneID::qixi, "Sun 8 Aug  21:30"},
                          Case{SceneID::fireworks, "Sun 1 Aug  20:15"}, Case{SceneID::midAutumn, "Wed 15 Sept  21:10"},
                          Case{SceneID::autumn, "Fri 12 Nov  17:30"}}) {
        EXPECT_EQ(stamp(c.scene), c.text) << c.scene.rawValue();
    }
}

TEST_F(FilmDesktop, DockLayoutWithEveryApplication) {
    const QRectF platter = dockPlatter(1280, 800);
    // Fourteen pitches are thirteen applications plus the trash, with the separator's width
    // between them and 2.5 points of padding at each end.
    EXPECT_NEAR(platter.width(), 2.5 + 14 * dockPitch + dockSep + 2.5, 1e-9);
    EXPECT_DOUBLE_EQ(platter.top(), 720);
    const DockLayout l = dockLayout(std::vector<bool>(13, true), dockRunning(), platter, dockTile, dockPitch, dockSep);
    ASSERT_EQ(l.tiles.size(), 13u);
    // An icon is narrower than its pitch and sits centred in it, so half the difference remains
    // between the trash and the padding.
    EXPECT_NEAR(l.trash.right(), platter.right() - 2.5 - (dockPitch - dockTile) / 2, 1e-9);
    EXPECT_NEAR(l.separatorX, platter.left() + 2.5 + 13 * dockPitch + 14.04, 1e-9);
    EXPECT_DOUBLE_EQ(l.tiles[0].icon.top(), 800 - 75);
    for (const auto& t : l.tiles) {
        // `app` is the index in the application list, not the position among the tiles. The two
        // are equal here only because all thirteen are present.
        EXPECT_EQ(t.dot.has_value(), t.app == 0 || t.app == 8 || t.app == 12) << t.app;
        if (t.dot) {
            EXPECT_NEAR(t.dot->center().x(), t.icon.center().x(), 1e-9);
        }
    }
}

TEST_F(FilmDesktop, MissingApplicationLeavesNoGap) {
    const QRectF platter = dockPlatter(1280, 800);
    std::vector<bool> present(13, true);
    const DockLayout all = dockLayout(present, dockRunning(), platter, dockTile, dockPitch, dockSep);
    // Both layouts get the same platter, so its left edge is a fixed reference. Tiles before the
    // missing one stay put, and those after it move left by one pitch: tile 3 now holds
    // application 4.
    present[3] = false;
    const DockLayout gap = dockLayout(present, dockRunning(), platter, dockTile, dockPitch, dockSep);
    ASSERT_EQ(gap.tiles.size(), 12u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gap.tiles[i].icon, all.tiles[i].icon);
    for (int i = 3; i < 12; ++i) {
        EXPECT_EQ(gap.tiles[i].app, i + 1);
        EXPECT_NEAR(gap.tiles[i].icon.left(), all.tiles[i + 1].icon.left() - dockPitch, 1e-9);
    }
    // The notes dot follows its icon, not its old place.
    EXPECT_NEAR(gap.tiles[7].dot->left(), all.tiles[8].dot->left() - dockPitch, 1e-9);
    EXPECT_NEAR(gap.separatorX, all.separatorX - dockPitch, 1e-9);
    EXPECT_NEAR(gap.trash.left(), all.trash.left() - dockPitch, 1e-9);
}

TEST_F(FilmDesktop, DockIsFrostedWithTheWallpaperAndTransparentElsewhere) {
    const FrameSize size = parseSize("1280x800");
    const QRectF platter = dockPlatter(size.w, size.h);
    // The two renders differ only in their wallpaper, so the opposite colour casts found below
    // must come from it and not from the platter's own tint.
    const QImage red = renderDock(dockApps(), dockRunning(), platter, dockTile, dockPitch, dockSep,
                                  filled(QColor(220, 20, 20)), size);
    const QImage blue = renderDock(dockApps(), dockRunning(), platter, dockTile, dockPitch, dockSep,
                                   filled(QColor(20, 20, 220)), size);
    ASSERT_EQ(red.size(), QSize(2560, 1600));
    // Below the icons the wallpaper shows through, blurred.
    const QColor r = at(red, platter.left() + 100, platter.bottom() - 3);
    const QColor b = at(blue, platter.left() + 100, platter.bottom() - 3);
    EXPECT_GT(r.alpha(), 200);
    EXPECT_GT(r.red(), r.blue() + 60);
    EXPECT_GT(b.blue(), b.red() + 60);
    // Away from the platter and its shadow nothing is drawn.
    for (const QPointF p : {QPointF(10, 10), QPointF(640, 400), QPointF(platter.left() - 40, platter.center().y()),
                            QPointF(platter.right() + 40, platter.center().y()), QPointF(640, platter.top() - 40)})
        EXPECT_EQ(at(red, p.x(), p.y()).alpha(), 0) << p.x() << "," << p.y();
    // The shadow reaches a little beyond the rim.
    EXPECT_GT(at(red, platter.center().x(), platter.top() - 4).alpha(), 0);
}

TEST_F(FilmDesktop, MenuBarIsTransparentBetweenItsItems) {
    const FrameSize size = parseSize("1280x800");
    const QImage bar = renderMenuBar(25, size, SceneID::snow);
    ASSERT_EQ(bar.size(), QSize(2560, 50));
    // Takes the strongest alpha over the bar's full height, with x in points and the right end
    // excluded. A result of 0 therefore means that not one pixel in the range was touched: 560 to
    // 760 covers pixel columns 1120 to 1519.
    auto alphaIn = [&](double x0, double x1) {
        int most = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = static_cast<int>(x0 * scale); x < static_cast<int>(x1 * scale); ++x)
                most = std::max(most, qAlpha(bar.pixel(x, y)));
        return most;
    };
    EXPECT_EQ(alphaIn(560, 760), 0);   // between the menus and the status icons
    EXPECT_GT(alphaIn(15, 40), 200);   // the menu mark
    EXPECT_GT(alphaIn(1150, 1264), 200);  // the clock
    // Texts are white and their shadow dark; nothing else has a colour.
    int whiteish = 0, shaded = 0;
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x) {
            const QRgb p = bar.pixel(x, y);
            // Fully transparent pixels carry no colour to judge. For the others, equal red and
            // blue stand for grey.
            if (!qAlpha(p)) continue;
            EXPECT_EQ(qRed(p), qBlue(p));
            if (qRed(p) > 200) ++whiteish;
            if (qRed(p) < 40 && qAlpha(p) > 10) ++shaded;
        }
    // The grey check would also pass if the text or its shadow were absent, so each must be seen
    // at least once.
    EXPECT_GT(whiteish, 0);
    EXPECT_GT(shaded, 0);
}

TEST_F(FilmDesktop, BlurKeepsFlatImagesFlatAndSpreadsADot) {
    // The four points are two corners and two edge points, where the blur reaches past the image.
    // The comparison is exact, so not even a rounding step is tolerated.
    const QImage flat = blurred(filled(QColor(90, 140, 200), 64, 48), 9);
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(32, 0), QPoint(0, 24)})
        EXPECT_EQ(flat.pixel(p), QColor(90, 140, 200).rgba()) << "edges clamp, they do not fade";

    // An 11 x 11 opaque square, pixels 45 to 55, centred on (50, 50). That symmetry is what lets
    // the alpha 12 pixels to the left and to the right be compared for equality.
    QImage dot = filled(Qt::transparent, 101, 101);
    for (int y = 45; y < 56; ++y)
        for (int x = 45; x < 56; ++x) dot.setPixel(x, y, qRgba(255, 255, 255, 255));
    const QImage soft = blurred(dot, 6);
    EXPECT_LT(qAlpha(soft.pixel(50, 50)), 255);
    EXPECT_GT(qAlpha(soft.pixel(50, 50)), 100);
    EXPECT_EQ(qAlpha(soft.pixel(50 - 12, 50)), qAlpha(soft.pixel(50 + 12, 50)));
    EXPECT_EQ(qAlpha(soft.pixel(0, 0)), 0);
    long before = 0, after = 0;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x) {
            before += qAlpha(dot.pixel(x, y));
            after += qAlpha(soft.pixel(x, y));
        }
    // Blurring moves alpha about without adding or losing any. The square sums to 121 * 255 =
    // 30855, and 3 % of that, about 926, is left for rounding. It lies far enough from the borders
    // that clamping does not disturb the sum.
    EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), before * 0.03);
}

TEST_F(FilmDesktop, PointerTipIsItsHotSpot) {
    const Cursor& c = arrowCursor();
    EXPECT_EQ(c.image.size(), QSize(static_cast<int>(c.size.width() * scale), static_cast<int>(c.size.height() * scale)));
    // Just inside the tip the arrow is drawn; up and left of it nothing is.
    EXPECT_GT(qAlpha(c.image.pixel(static_cast<int>((c.hotSpot.x() + 1) * scale), static_cast<int>((c.hotSpot.y() + 3) * scale))), 200);
    EXPECT_EQ(qAlpha(c.image.pixel(0, 0)), 0);
}

// The Dock's pictures are our own drawings: the same Dock whatever icon themes the
// machine has, each slot showing a picture of its own.
TEST_F(FilmDesktop, DockPicturesDoNotComeFromTheMachine) {
    const FrameSize size = parseSize("1280x800");
    const QRectF platter = dockPlatter(size.w, size.h);
    const QImage wallpaper = filled(QColor(40, 60, 110));
    auto dock = [&] {
        return renderDock(dockApps(), dockRunning(), platter, dockTile, dockPitch, dockSep, wallpaper, size);
    };
    // The icon theme settings belong to the whole process. They are saved here and put back before
    // the first check, so a failure cannot leave them changed for other tests.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({"/usr/share/icons"});
    QIcon::setThemeName("Adwaita");
    const QImage withThemes = dock();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName("no-such-theme");
    const QImage without = dock();
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    EXPECT_TRUE(withThemes == without) << "the Dock changed with the machine's icon themes";

    // Every slot and the trash hold a picture (not the bare platter), and no two
    // applications share one.
    const DockLayout layout =
        dockLayout(std::vector<bool>(13, true), dockRunning(), platter, dockTile, dockPitch, dockSep);
    // Slots are laid out in points, so the rectangle is scaled and then rounded to whole pixels
    // before cropping.
    auto crop = [&](const QRectF& r) {
        return without.copy(
            QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toRect());
    };
    std::vector<QImage> pictures;
    for (const auto& t : layout.tiles)
        pictures.push_back(crop(t.icon));
    pictures.push_back(crop(layout.trash));
    // The platter alone is one tint: a picture differs from it in a good part of its slot.
    const QColor platterColour = at(without, layout.separatorX + 6, platter.center().y());
    for (size_t i = 0; i < pictures.size(); ++i) {
        int differing = 0;
        for (int y = 0; y < pictures[i].height(); y += 2)
            for (int x = 0; x < pictures[i].width(); x += 2)
                if (std::abs(qRed(pictures[i].pixel(x, y)) - platterColour.red()) > 40 ||
                    std::abs(qBlue(pictures[i].pixel(x, y)) - platterColour.blue()) > 40)
                    ++differing;
        // Stepping by 2 in both directions samples a quarter of the pixels, and a fifth of those
        // must differ. A 100 x 100 crop gives 2500 samples, of which more than 500 have to be over
        // 40 levels away in red or blue.
        EXPECT_GT(differing, pictures[i].width() * pictures[i].height() / 4 / 5)
            << "slot " << i << " is empty";
        // Each pair is compared once. The trash is picture 13, so `i < 13` keeps it out: it must
        // not be empty, but it is not compared with the applications.
        for (size_t j = 0; j < i && i < 13; ++j)
            EXPECT_FALSE(pictures[i] == pictures[j]) << i << " and " << j;
    }
}
