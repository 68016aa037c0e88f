// The cards' pictures: the installed folder before the source tree's, a missing or
// unreadable picture as a black frame, a picture read once and kept.
#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"
#include "panel/SceneThumbs.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItemGrabResult>
#include <QTemporaryDir>

using orvane::test::PanelRig;

namespace {

void writePicture(const QString& path, QColor colour) {
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "JPG"));
}

// Two folders standing in for the installed and the source tree's pictures.
struct Folders {
    QTemporaryDir installed, development;
    SceneThumbs::Folders saved = SceneThumbs::folders();
    Folders() { SceneThumbs::setFolders({installed.path(), development.path()}); }
    ~Folders() { SceneThumbs::setFolders(saved); }
};

QColor centreOf(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(SceneThumbs, InstalledPicturesWinAndAreReadOnce) {
    orvane::test::panelApp();
    Folders f;
    EXPECT_FALSE(SceneThumbs::image(SceneID::rain)) << "no picture anywhere";
    writePicture(f.development.filePath("rain.jpg"), Qt::blue);
    ASSERT_TRUE(SceneThumbs::image(SceneID::rain)) << "a picture added later is found";
    EXPECT_EQ(centreOf(*SceneThumbs::image(SceneID::rain)).blue() > 200, true);

    writePicture(f.installed.filePath("snow.jpg"), Qt::red);
    writePicture(f.development.filePath("snow.jpg"), Qt::green);
    const auto snow = SceneThumbs::image(SceneID::snow);
    ASSERT_TRUE(snow);
    EXPECT_GT(centreOf(*snow).red(), 200) << "the installed picture wins";
    QFile::remove(f.installed.filePath("snow.jpg"));
    EXPECT_TRUE(SceneThumbs::image(SceneID::snow)) << "kept once read";

    // A file that is no picture gives none, and the source tree's is not asked then.
    QFile junk(f.installed.filePath("qixi.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    writePicture(f.development.filePath("qixi.jpg"), Qt::green);
    EXPECT_FALSE(SceneThumbs::image(SceneID::qixi));
}

TEST(SceneThumbs, CardsWithoutAReadablePictureShowABlackFrame) {
    Folders f;
    writePicture(f.development.filePath("sakura.jpg"), QColor(255, 180, 200));
    QFile junk(f.development.filePath("autumn.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\xff\xd8 broken");
    junk.close();
    PanelRig rig({{"language", "en"}, {"sceneMode", "rain"}});

    auto centre = [&](const char* scene) {
        QQuickItem* thumb = PanelRig::inside(rig.item(QString("card_") + scene), "thumb");
        const QImage image = PanelRig::grab(thumb);
        EXPECT_FALSE(image.isNull());
        return image.isNull() ? QColor(Qt::white) : centreOf(image);
    };
    const QColor sakura = centre("sakura");
    EXPECT_GT(sakura.red(), 200) << "the picture shows";
    for (const char* scene : {"autumn", "snow"}) {
        SCOPED_TRACE(scene);
        const QColor c = centre(scene);
        EXPECT_LT(c.red() + c.green() + c.blue(), 30) << "a black frame";
        EXPECT_FALSE(PanelRig::shown(PanelRig::inside(rig.item(QString("card_") + scene), "picture")));
    }
}

TEST(SceneThumbs, ACardsPictureFillsItsRoundedFrameByCropping) {
    // Red bands at the left and right of a picture wider than the frame, blue between.
    QImage wide(320, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < wide.height(); ++y)
        for (int x : {0, 1, 2, 3, 316, 317, 318, 319}) wide.setPixel(x, y, qRgb(255, 0, 0));
    PanelRig rig({{"language", "en"}, {"sceneMode", "rain"}}); // Qt's image code needs the application
    const QImage framed = SceneThumbs::framed(wide, QSize(90, 56), 6);
    ASSERT_EQ(framed.size(), QSize(90, 56));
    for (const QPoint corner : {QPoint(0, 0), QPoint(89, 0), QPoint(0, 55), QPoint(89, 55)})
        EXPECT_EQ(qAlpha(framed.pixel(corner)), 0) << "cut to the rounded frame";
    // Opaque and the picture's own middle along every edge but the corners: cropped, not
    // stretched or letterboxed (no red bands, no empty line).
    for (int x = 7; x < 83; ++x)
        for (int y : {0, 55}) {
            const QRgb p = framed.pixel(x, y);
            EXPECT_EQ(qAlpha(p), 255) << x << "," << y;
            EXPECT_LT(qRed(p), 40) << x << "," << y;
        }
    for (int y = 7; y < 49; ++y)
        for (int x : {0, 89}) EXPECT_LT(qRed(framed.pixel(x, y)), 40) << x << "," << y;
}
