// The snowflake at tray sizes: drawn, inside its square, centred, mirror-symmetric.
#include "platform/tray/SnowflakeIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SnowflakeIcon, DrawnCentredAndInsideAtEverySize) {
    for (int px : {16, 22, 32, 64}) {
        QImage img = snowflake::image(px, Qt::white, Qt::transparent);
        ASSERT_EQ(img.size(), QSize(px, px));
        double sum = 0, sx = 0, sy = 0, maxReach = 0;
        int asymmetric = 0;
        for (int y = 0; y < px; ++y) {
            for (int x = 0; x < px; ++x) {
                int a = qAlpha(img.pixel(x, y));
                // The tips end 0.9 points inside the square: at most a trace of smoothing
                // reaches the outermost pixels.
                if (x == 0 || y == 0 || x == px - 1 || y == px - 1) {
                    EXPECT_LT(a, 32) << px << " at " << x << "," << y;
                }
                // The first arm points up, so the flake mirrors left to right.
                if (std::abs(a - qAlpha(img.pixel(px - 1 - x, y))) > 40) ++asymmetric;
                if (a == 0) continue;
                EXPECT_EQ(qRed(img.pixel(x, y)), a) << "white, premultiplied";
                sum += a;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
                maxReach = std::max(maxReach, std::hypot(x + 0.5 - px / 2.0, y + 0.5 - px / 2.0));
            }
        }
        ASSERT_GT(sum, 0) << px;
        EXPECT_NEAR(sx / sum, px / 2.0, 0.1) << px;
        // Six arms around the middle pull the weight to it vertically too.
        EXPECT_NEAR(sy / sum, px / 2.0, 0.15 * px / 16) << px;
        EXPECT_EQ(asymmetric, 0) << px;
        // Tips 7.4 points out plus half a stroke, in pixels, plus one pixel of smoothing.
        EXPECT_LE(maxReach, (7.4 + 0.675) * px / snowflake::kPoints + 1.5) << px;
        EXPECT_GE(maxReach, 7.4 * px / snowflake::kPoints - 1.0) << px;
    }
}

// Trays come light and dark (tint2 and i3bar are black, Xfce's panel dark grey,
// lxpanel light): the tray's flake must stand out from every one of them. On each
// background, a good share of the icon's pixels differ from it by half the range.
TEST(SnowflakeIcon, TheTrayFlakeReadsOnLightAndDarkPanels) {
    for (int px : {16, 22, 24, 32}) {
        const QImage flake = snowflake::image(px);
        for (QColor panel : {QColor(0, 0, 0), QColor(43, 43, 43), QColor(60, 64, 72), QColor(237, 237, 237),
                             QColor(255, 255, 255)}) {
            QImage on(px, px, QImage::Format_ARGB32_Premultiplied);
            on.fill(panel);
            QPainter p(&on);
            p.drawImage(0, 0, flake);
            p.end();
            int standsOut = 0;
            for (int y = 0; y < px; ++y)
                for (int x = 0; x < px; ++x)
                    if (std::abs(qGray(on.pixel(x, y)) - qGray(panel.rgb())) >= 128) ++standsOut;
            EXPECT_GE(standsOut, px * px / 12) << px << " px on " << panel.name().toStdString();
        }
        // The rim keeps inside the square.
        for (int i = 0; i < px; ++i)
            for (QPoint edge : {QPoint(i, 0), QPoint(0, i), QPoint(i, px - 1), QPoint(px - 1, i)})
                EXPECT_LT(qAlpha(flake.pixel(edge)), 40) << px << " at " << edge.x() << "," << edge.y();
    }
}

TEST(SnowflakeIcon, TheIconCarriesTheTraySizes) {
    QIcon icon = snowflake::icon();
    for (int px : {16, 22, 32, 64}) EXPECT_EQ(icon.pixmap(px, px).size(), QSize(px, px)) << px;
    EXPECT_TRUE(snowflake::image(0).isNull() || snowflake::image(0).width() == 0);
}

// Whatever size and screen scale a tray asks for, the flake is drawn for it, never a
// neighbouring size stretched (which smears the strokes).
TEST(SnowflakeIcon, EverySizeAndScaleIsDrawnSharp) {
    QIcon icon = snowflake::icon(Qt::white);
    struct Case {
        int logical;
        qreal scale;
    };
    for (Case c : {Case{20, 1}, Case{28, 1}, Case{44, 1}, Case{22, 2}, Case{24, 1.5}, Case{16, 3}}) {
        const int device = int(c.logical * c.scale);
        QPixmap pm = icon.pixmap(QSize(c.logical, c.logical), c.scale);
        EXPECT_EQ(pm.devicePixelRatio(), c.scale) << c.logical << "@" << c.scale;
        QImage got = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(got.size(), QSize(device, device)) << c.logical << "@" << c.scale;
        QImage want = snowflake::image(device, Qt::white);
        int differ = 0;
        for (int y = 0; y < device; ++y)
            for (int x = 0; x < device; ++x)
                if (std::abs(qAlpha(got.pixel(x, y)) - qAlpha(want.pixel(x, y))) > 2) ++differ;
        EXPECT_EQ(differ, 0) << c.logical << "@" << c.scale;
    }
    // A tray slot that is not square gets the square flake in its middle.
    QImage wide = icon.pixmap(QSize(40, 24)).toImage();
    ASSERT_EQ(wide.size(), QSize(40, 24));
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(qAlpha(wide.pixel(0, y)), 0);
        EXPECT_EQ(qAlpha(wide.pixel(39, y)), 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
