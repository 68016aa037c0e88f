// The snowflake at tray sizes: drawn, inside its square, centred, mirror-symmetric.
#include "platform/tray/SnowflakeIcon.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SnowflakeIcon, DrawnCentredAndInsideAtEverySize) {
    for (int px : {16, 22, 32, 64}) {
        QImage img = snowflake::image(px, Qt::white);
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

TEST(SnowflakeIcon, TheIconCarriesTheTraySizes) {
    QIcon icon = snowflake::icon();
    for (int px : {16, 22, 32, 64}) EXPECT_EQ(icon.pixmap(px, px).size(), QSize(px, px)) << px;
    EXPECT_TRUE(snowflake::image(0).isNull() || snowflake::image(0).width() == 0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
