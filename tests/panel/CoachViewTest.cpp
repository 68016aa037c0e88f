// The capsule as Qt Quick draws it, headless (the offscreen platform draws with the
// software scene graph): where it sits in its 640 x 72 view, what a notice leaves out,
// one line however long the text. ORVANE_COACH_SHOTS=<folder> also writes every
// step and the notice in the three languages as PNG files, to look at.
#include "core/Lang.h"
#include "panel/Coach.h"
#include "panel/CoachModel.h"
#include "panel/CoachPanel.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QGuiApplication& app() {
    static int argc = 1;
    static char arg0[] = "coach_view_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

// The view over a model, drawn once, with its alpha.
QImage render(CoachModel& model, bool solid) {
    app();
    QQuickView view;
    view.setColor(Qt::transparent);
    view.setInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(&model)}, {"solid", solid}, {"animated", false}});
    view.setSource(QUrl(QStringLiteral("qrc:/orvane/coach/CoachView.qml")));
    EXPECT_EQ(view.status(), QQuickView::Ready);
    if (!view.rootObject()) return {};
    view.resize(640, 72);
    view.show();
    QSharedPointer<QQuickItemGrabResult> grab = view.rootObject()->grabToImage();
    if (!grab) return {};
    QEventLoop loop;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return grab->image().convertToFormat(QImage::Format_ARGB32);
}

// The capsule's own pixels: its fill is at least 82 % opaque, its shadow at most 30 %.
bool capsule(const QImage& img, int x, int y) {
    return qAlpha(img.pixel(x, y)) >= 180;
}

int capsuleWidth(const QImage& img, int row = 40) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += capsule(img, x, row);
    return n;
}

// The key cap's fill (white at 16 % over the dark fill): pixels of that even grey.
int keyCapPixels(const QImage& img) {
    int n = 0;
    for (int y = 22; y < 58; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qAlpha(p) >= 200 && qRed(p) >= 64 && qRed(p) <= 74 && qRed(p) == qBlue(p);
        }
    return n;
}

// Bright (text) pixels in columns [x0, x1) of the capsule's rows.
int brightPixels(const QImage& img, int x0, int x1) {
    int n = 0;
    for (int y = 22; y < 58; ++y)
        for (int x = x0; x < x1; ++x)
            n += qRed(img.pixel(x, y)) > 160 && qAlpha(img.pixel(x, y)) > 200;
    return n;
}

class CoachViewTest : public ::testing::Test {
protected:
    void TearDown() override { lang::setChosen(std::nullopt); }
};

} // namespace

TEST_F(CoachViewTest, TheCapsuleIs36PointsHighCentredWithItsBottom14PointsUp) {
    lang::setChosen(Lang::en);
    CoachModel m;
    m.show(SceneID::rain, SceneGuide::Gesture::click);
    const QImage img = render(m, true);
    ASSERT_EQ(img.size(), QSize(640, 72));
    int top = -1, bottom = -1;
    for (int y = 0; y < 72; ++y)
        if (capsule(img, 320, y)) {
            if (top < 0) top = y;
            bottom = y;
        }
    // Rows 22 to 57; the top row holds only the half-point border as drawn.
    EXPECT_GE(top, 22);
    EXPECT_LE(top, 23);
    EXPECT_EQ(bottom, 57);
    int left = -1, right = -1;
    for (int x = 0; x < 640; ++x)
        if (capsule(img, x, 40)) {
            if (left < 0) left = x;
            right = x;
        }
    EXPECT_NEAR(left + right, 639, 2) << "centred";
    EXPECT_EQ(qAlpha(img.pixel(320, 2)), 0) << "clear above the shadow";
    EXPECT_EQ(qAlpha(img.pixel(2, 40)), 0) << "clear beside the capsule";
    EXPECT_GT(qAlpha(img.pixel(320, 60)), 0) << "the shadow falls below";
}

TEST_F(CoachViewTest, ANoticeIsItsTextAloneAndALongTextStaysOnOneLine) {
    lang::setChosen(Lang::en);
    CoachModel m;
    m.show(SceneID::rain, SceneGuide::Gesture::click);
    const QImage stepImage = render(m, true);
    const int step = capsuleWidth(stepImage);
    EXPECT_GT(keyCapPixels(stepImage), 250);
    m.flash(m.text());
    const QImage noticeImage = render(m, true);
    const int notice = capsuleWidth(noticeImage);
    EXPECT_LT(keyCapPixels(noticeImage), 60) << "only the text's own edges";
    // "Hold", the key cap, "and click" and the divider, with their spacing.
    EXPECT_GT(step - notice, 100) << step << " vs " << notice;
    EXPECT_GT(notice, 120);

    m.flash(QString(300, QChar('W')));
    const QImage longText = render(m, true);
    EXPECT_GE(capsuleWidth(longText), 636) << "as wide as the view (its round ends aside)";
    EXPECT_EQ(qAlpha(longText.pixel(320, 10)), 0)
        << "still one line: nothing above the capsule but its shadow";
    EXPECT_GT(brightPixels(longText, 560, 620), 20);
    EXPECT_EQ(brightPixels(longText, 626, 640), 0) << "the text is cut short inside the capsule's padding";
}

TEST_F(CoachViewTest, ShotsInEachLanguage) {
    const char* dir = std::getenv("ORVANE_COACH_SHOTS");
    if (!dir) GTEST_SKIP() << "ORVANE_COACH_SHOTS is not set";
    for (Lang l : {Lang::hans, Lang::hant, Lang::en}) {
        lang::setChosen(l);
        const std::string tag(lang::rawValue(l));
        CoachModel m;
        for (SceneID s : {SceneID::fireworks, SceneID::qixi, SceneID::snow}) {
            int n = 0;
            for (auto g : {SceneGuide::Gesture::hold, SceneGuide::Gesture::click}) {
                if (g == SceneGuide::Gesture::hold && !s.guide().hold) continue;
                m.show(s, g);
                ++n;
                for (bool solid : {true, false}) {
                    const QString file =
                        QString("%1/coach_%2_%3_%4%5.png")
                            .arg(dir, QString::fromStdString(tag),
                                 QString::fromUtf8(s.rawValue().data(), int(s.rawValue().size())))
                            .arg(n)
                            .arg(solid ? "" : "_window");
                    EXPECT_TRUE(render(m, solid).save(file));
                }
            }
        }
        m.flash(QString::fromStdString(Coach::pausedTextNow()));
        EXPECT_TRUE(
            render(m, true).save(QString("%1/coach_%2_paused.png").arg(dir, QString::fromStdString(tag))));
    }
}

// The window's fades, on the offscreen platform: it rises 8 points while it fades in,
// glides when presented again, and a presentation during a fade-out keeps it up.
TEST_F(CoachViewTest, ThePanelRisesFadesAndStaysWhenPresentedDuringItsFadeOut) {
    app();
    CoachModel m;
    m.flash(QStringLiteral("x"));
    CoachPanel panel(m);
    QQuickView& w = panel.window();
    auto settle = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i)
            settle(10);
        return done();
    };

    EXPECT_FALSE(w.isVisible()) << "nothing on screen before the first presentation";
    panel.present(500, 700);
    EXPECT_TRUE(panel.shown());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.position(), QPoint(500 - 320, 700 - 58 + 8)) << "starts 8 points below its place";
    EXPECT_LT(w.opacity(), 0.5);
    ASSERT_TRUE(until([&] { return w.opacity() >= 0.999 && w.position() == QPoint(180, 642); }));

    panel.present(600, 700); // shown already: glides, no jump down
    settle(30);
    EXPECT_EQ(w.position().y(), 642);
    ASSERT_TRUE(until([&] { return w.position() == QPoint(280, 642); }));

    panel.dismiss();
    EXPECT_FALSE(panel.shown());
    settle(150);
    EXPECT_LT(w.opacity(), 0.999);
    panel.present(600, 700); // during the fade-out
    EXPECT_EQ(w.position(), QPoint(280, 650)) << "jumps 8 points below and rises again";
    settle(900); // past the fade-out's end
    EXPECT_TRUE(w.isVisible()) << "the fade-out's order-out did not happen";
    EXPECT_GE(w.opacity(), 0.999);

    panel.dismiss();
    panel.dismiss(); // not shown: nothing happens
    EXPECT_TRUE(until([&] { return !w.isVisible(); })) << "off the screen after its fade";
}
