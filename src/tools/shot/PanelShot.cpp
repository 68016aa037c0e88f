/*
 * Draws the control panel once per scene mode and the coach's capsule once per lesson step, saving
 * each as a PNG. For each picture the settings or the coach's model are changed first, then
 * settle() runs the event loop so that the QML view catches up, grab() reads the root item back,
 * and Shooter lays it over a background and writes it. Both windows are shown far outside the
 * desktop. The first failure prints its reason and ends the run, leaving the files already written
 * in place.
 */
#include "tools/shot/PanelShot.h"

#include "core/SceneID.h"
#include "core/Settings.h"
#include "core/ShownValue.h"
#include "panel/Coach.h"
#include "panel/CoachModel.h"
#include "panel/PanelHost.h"
#include "panel/PanelHover.h"
#include "panel/PanelModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSaveFile>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace PanelShot {

namespace {

void say(const std::string& line) { std::fprintf(stderr, "orvane: %s\n", line.c_str()); }

// The shots are taken in the dark appearance, whatever the desktop's is.
QPalette darkPalette() {
    QPalette p;
    const QColor window = QColor::fromRgbF(0.17f, 0.17f, 0.17f), text(0xf2, 0xf2, 0xf2);
    // Active and Inactive get the same colours, so a picture does not depend on whether its window
    // has the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(group, QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(0x2f, 0x81, 0xf7));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
        p.setColor(group, QPalette::Light, QColor(0x55, 0x55, 0x55));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x33, 0x33, 0x33));
        p.setColor(group, QPalette::Dark, QColor(0x22, 0x22, 0x22));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7a));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7a));
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    return p;
}

// Each role is written through a dotted property path such as "palette.window", taking the Active
// colour only. The result of write() is ignored, so a name the root lacks is passed over silently.
void wearPalette(QObject* root, const QPalette& palette) {
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},         {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},             {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},             {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText}, {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText}, {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText}, {"placeholderText", QPalette::PlaceholderText},
        {"light", QPalette::Light},           {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},               {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
    };
    for (const auto& [name, role] : roles)
        QQmlProperty(root, QStringLiteral("palette.") + QLatin1String(name)).write(palette.color(QPalette::Active, role));
}

// Lets the views lay out, load their pictures and draw for `ms` of real time.
void settle(QQuickWindow& window, int ms) {
    QElapsedTimer t;
    t.start();
    // Waits in slices of 20 ms, asking for a new frame before each: 200 ms gives about ten
    // requests. The time is checked only between slices, so the wait can overrun by one slice or
    // by whatever an event handler takes.
    while (t.elapsed() < ms) {
        window.update();
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Grabbing is asynchronous, so a local event loop turns until the result is ready or 5 seconds
// have passed. A missing item, a refused grab and a timeout all give a null image, which shoot()
// reports.
QImage grab(QQuickItem* item) {
    if (!item) return {};
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result) return {};
    QEventLoop loop;
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timeout still pending when the grab succeeds is
    // dropped with it.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return result->image();
}

class Shooter {
public:
    explicit Shooter(std::string dir) : dir_(std::move(dir)) {}

    // `picture` over `background` (none: kept transparent), written whole as
    // dir/name, and its line printed. False, said, when it cannot be written.
    bool shoot(const QImage& picture, const QColor& background, const std::string& name) {
        const std::string path = dir_ + "/" + name;
        if (picture.isNull()) {
            say("cannot draw the screenshot '" + shownValue(path) + "'");
            return false;
        }
        QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // An invalid colour, as from QColor(), stands for no background.
        out.fill(background.isValid() ? background : QColor(Qt::transparent));
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is saved.
            QPainter p(&out);
            p.drawImage(0, 0, picture);
        }
        QSaveFile file(QString::fromStdString(path));
        // QSaveFile puts the data in a temporary file and commit() moves it into place, so a
        // failed write leaves an earlier picture of that name untouched.
        if (!file.open(QIODevice::WriteOnly) || !out.save(&file, "PNG") || !file.commit()) {
            say("cannot write the screenshot '" + shownValue(path) + "': " + file.errorString().toStdString());
            file.cancelWriting();
            return false;
        }
        std::printf("%s %d %d\n", path.c_str(), out.width(), out.height());
        // Flushed per file, so that a reader on a pipe learns of each picture as soon as it is
        // complete.
        std::fflush(stdout);
        return true;
    }

private:
    std::string dir_;
};

}  // namespace

int run(const std::string& dir, Settings& settings) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        say("cannot write screenshots into '" + shownValue(dir) + "': no such folder");
        return 1;
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        say("cannot write screenshots into '" + shownValue(dir) + "': " + std::strerror(errno));
        return 1;
    }
    QGuiApplication::setPalette(darkPalette());
    Shooter shooter(dir);
    const QColor gray = QColor::fromRgbF(0.17f, 0.17f, 0.17f);

    settings.snowing.set(true);
    {
        PanelHover hover;  // no card is hovered
        PanelHost host(settings, hover, PanelActions{[] {}, [] {}, [] {}, [] {}});
        QQuickItem* root = host.root();
        if (!root) {
            say("cannot draw the panel");
            return 1;
        }
        root->setProperty("maxHeight", 100000);  // the whole panel, however tall
        // Controls take their colours from their own palette, which follows the
        // platform's theme rather than the application's: handed down from the root.
        wearPalette(root, darkPalette());
        host.window().setColor(gray);
        host.window().setPosition(-4000, -4000);
        // The window must be shown even though nobody sees it: grabToImage() refuses an item whose
        // window is not visible.
        host.window().show();
        std::vector<std::string> modes;
        for (SceneID s : SceneID::allCases) modes.emplace_back(s.rawValue());
        // Last in the list, so a full run leaves this mode in the settings; a run that fails
        // earlier leaves the mode it was drawing.
        modes.emplace_back("auto");
        for (const std::string& mode : modes) {
            settings.sceneMode.set(mode);
            host.model().refresh();
            settle(host.window(), 400);
            // shoot() has already printed the reason, so returning here keeps the error to one
            // line.
            if (!shooter.shoot(grab(root), gray, "panel_" + mode + ".png")) return 1;
        }
    }

    // Declared before the view, which holds a bare pointer to it, so that it is destroyed after
    // the view.
    CoachModel model;
    QQuickView view;
    view.setColor(Qt::transparent);
    // Initial properties have to be given before setSource(), which creates the root object with
    // them.
    view.setInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(&model)}, {"solid", true}, {"animated", false}});
    view.setSource(QUrl(QStringLiteral("qrc:/orvane/coach/CoachView.qml")));
    if (!view.rootObject()) {
        say("cannot draw the coach's capsule");
        return 1;
    }
    view.resize(640, 72);
    view.setPosition(-4000, -4000);
    view.show();
    auto capsule = [&](const std::string& name) {
        settle(view, 200);
        return shooter.shoot(grab(view.rootObject()), QColor(), name);
    };
    for (SceneID s : {SceneID::fireworks, SceneID::qixi, SceneID::snow}) {
        std::vector<SceneGuide::Gesture> steps;
        if (s.guide().hold) steps.push_back(SceneGuide::Gesture::hold);
        steps.push_back(SceneGuide::Gesture::click);
        // Files are numbered from 1 by position: with a hold lesson, hold is _1 and click is _2;
        // without one, click is _1.
        for (size_t n = 0; n < steps.size(); ++n) {
            model.show(s, steps[n]);
            if (!capsule("coach_" + std::string(s.rawValue()) + "_" + std::to_string(n + 1) + ".png")) return 1;
        }
    }
    model.flash(QString::fromStdString(Coach::pausedText()));
    if (!capsule("coach_paused.png")) return 1;
    return 0;
}

}  // namespace PanelShot
