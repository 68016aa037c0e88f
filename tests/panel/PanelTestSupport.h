// A real QML panel over in-memory settings on Qt's offscreen platform, with its
// actions counted, and helpers to find, click and read its items.
#pragma once

#include "core/Lang.h"
#include "core/Settings.h"
#include "panel/PanelHost.h"
#include "panel/PanelHover.h"
#include "panel/PanelModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace orvane::test {

inline QGuiApplication& panelApp() {
    static int argc = 1;
    static char arg0[] = "panel-test";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* a = [] {
        // A desktop-sized screen (the plugin's own is 800 x 600), so that the panel gets
        // the room it would on most screens.
        static QTemporaryFile config(QDir::tempPath() + "/orvane-offscreen-XXXXXX.json");
        if (config.open()) {
            config.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 1024,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            config.flush();
            qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toUtf8());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

// The autostart entry, as the system would report it.
struct FakeLogin final : LoginItem {
    bool on = false;
    bool enabled() const override { return on; }
    void setEnabled(bool v) override { on = v; }
};

struct PanelRig {
    using Values = std::map<std::string, std::string>;
    std::unique_ptr<Settings> settings;
    FakeLogin* login = nullptr;
    PanelHover hover;
    int shakes = 0, countdowns = 0, nexts = 0, quits = 0;
    std::unique_ptr<PanelHost> host;

    // 17 December: the calendar's scene is snow.
    explicit PanelRig(Values stored = {{"language", "en"}},
                      std::chrono::year_month_day today = std::chrono::year{2026} / 12 / 17) {
        panelApp();
        auto store = std::make_unique<MemorySettingsStore>();
        for (auto& [k, v] : stored)
            store->write(k, v);
        auto item = std::make_unique<FakeLogin>();
        login = item.get();
        settings = std::make_unique<Settings>(std::move(store), std::move(item));
        PanelActions actions{[this] { ++shakes; }, [this] { ++countdowns; }, [this] { ++nexts; },
                             [this] { ++quits; }};
        host = std::make_unique<PanelHost>(*settings, hover, actions);
        host->model().setDate(today);
        host->showAt(QRect(600, 0, 24, 24));
        settle();
    }
    ~PanelRig() {
        host.reset();
        lang::setChosen(std::nullopt); // the language is process-wide
    }

    QQuickItem* root() const { return host->root(); }
    QQuickWindow& window() { return host->window(); }

    // Lets bindings run, the layouts settle (they are polished as a frame is drawn) and
    // the window follow the panel's size.
    void settle() {
        for (int frame = 0; frame < 2; ++frame) {
            QCoreApplication::processEvents();
            QSignalSpy drawn(&window(), &QQuickWindow::afterRendering);
            window().update();
            drawn.wait(500);
        }
        if (!QTest::qWaitFor(
                [this] { return !root() || window().height() == int(std::ceil(root()->height())); }, 1000))
            ADD_FAILURE() << "the window did not follow the panel's size";
    }

    // By name anywhere in the window, popups (the language menu) included.
    QQuickItem* item(const QString& name) const { return inside(host->window().contentItem(), name); }
    // An item inside another, by name, along the visual tree (a repeater's items and a
    // menu's entries are not the QObject children of what shows them).
    static QQuickItem* inside(QQuickItem* outer, const QString& name) {
        if (!outer) return nullptr;
        for (QQuickItem* child : outer->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = inside(child, name)) return found;
        }
        return nullptr;
    }
    static void allItems(QQuickItem* outer, QList<QQuickItem*>& out) {
        for (QQuickItem* child : outer->childItems()) {
            out << child;
            allItems(child, out);
        }
    }
    // Shown on screen: its own visibility and every ancestor's.
    static bool shown(QQuickItem* i) { return i && i->isVisible() && i->opacity() > 0; }

    void clickAt(QQuickItem* i, QPointF local) {
        if (!i) {
            ADD_FAILURE() << "no such item";
            return;
        }
        const QPointF p = i->mapToScene(local);
        QTest::mouseClick(&window(), Qt::LeftButton, {}, p.toPoint());
        settle();
    }
    void click(QQuickItem* i) { clickAt(i, i ? QPointF(i->width() / 2, i->height() / 2) : QPointF()); }
    // Renders `i` and answers the picture.
    static QImage grab(QQuickItem* i) {
        auto result = i->grabToImage();
        if (!result) return {};
        bool ready = false;
        QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
        if (!QTest::qWaitFor([&] { return ready; }, 5000)) return {};
        return result->image();
    }
    // The text of every shown text item, in tree order.
    QStringList texts() const {
        QStringList out;
        QList<QQuickItem*> items;
        allItems(root(), items);
        for (QQuickItem* i : items)
            if (i->inherits("QQuickText") && shown(i)) {
                const QString t = i->property("text").toString();
                if (!t.isEmpty()) out << t;
            }
        return out;
    }
};

} // namespace orvane::test
