#include "app/AppDelegate.h"

#include "app/InstanceChannel.h"

#include "audio/MusicBox.h"
#include "core/Lang.h"
#include "core/Settings.h"
#include "panel/PanelHost.h"
#include "panel/PanelHover.h"
#include "panel/PanelModel.h"
#include "platform/hotkey/GlobalHotKey.h"
#include "platform/process/Install.h"
#include "platform/tray/SnowflakeIcon.h"
#include "scenes/Countdown.h"
#include "world/World.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QQuickView>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QString tr3(const char* hans, const char* hant, const char* en) { return QString::fromUtf8(lang::pick(hans, hant, en)); }

}  // namespace

AppDelegate::AppDelegate(Settings& settings, Options options) : settings_(settings), options_(std::move(options)) {
    music_ = options_.makeMusic ? options_.makeMusic() : std::make_unique<MusicBox>();
    musicTimer_.setInterval(100);
    connect(&musicTimer_, &QTimer::timeout, this, [this] {
        music_->tick();
        if (std::isinf(music_->nextWake())) musicTimer_.stop();
    });
}

AppDelegate::~AppDelegate() {
    bag_.clear();
    panel_.reset();
}

void AppDelegate::after(int ms, std::function<void()> work) {
    if (options_.after) options_.after(ms, std::move(work));
    else QTimer::singleShot(ms, this, std::move(work));
}

const char* AppDelegate::env(const char* name) const {
    return options_.getenv ? options_.getenv(name) : std::getenv(name);
}

QString AppDelegate::displayName() { return lang::isChinese() ? QStringLiteral("奥凡") : QStringLiteral("Orvane"); }

bool AppDelegate::launch() {
    // 1. The move off removable media. (2. Other copies on this display were ended
    // when main claimed the display's channel, before the application was made.)
    if (options_.install && offerMove()) return false;

    // 3. The world and its overlays.
    if (options_.controller) {
        if (const char* hold = env("ORVANE_HOLD_AFTER")) {
            std::string bad;
            options_.controllerOptions.holdAfter = Controller::parseHoldAfter(hold, &bad);
            if (!options_.controllerOptions.holdAfter) std::fprintf(stderr, "orvane: %s; the world runs on\n", bad.c_str());
        }
        std::string why;
        controller_ = Controller::create(settings_, options_.controllerOptions, &why);
        if (!controller_) {
            noOverlay_ = why;
            if (why == Controller::kNoCompositor)
                std::fprintf(stderr,
                             "orvane: no compositing manager is running, so the snow cannot be drawn see-through; "
                             "start one (picom, for example) and run orvane again. The tray icon, the panel and "
                             "Ctrl+Alt+Super+S still work.\n");
            else std::fprintf(stderr, "orvane: no snow overlay: %s\n", why.c_str());
        }
    }

    // 4. The main menu's editing keys: Qt's widgets bring their own.

    // 5-11. Tray icon, popover host and the panel's actions.
    actions_.shake = [this] {
        if (controller_) controller_->world().shakeAll();
    };
    actions_.countdown = [this] {
        if (!controller_) return;
        Countdown& c = controller_->world().countdown();
        if (c.active && !c.running) c.rehearseAt = c.clock + 0.6;
    };
    actions_.nextTrack = [this] {
        const int64_t songs = int64_t(MusicBox::songs().size());
        settings_.track.set(((settings_.track() + 1) % songs + songs) % songs);
        // Locked or not: the user asked for it.
        if (settings_.music() && settings_.snowing() && settings_.chosenScene().hasLights()) {
            music_->play(int(settings_.track()));
            scheduleMusicTicks();
        }
    };
    actions_.quit = [] { QCoreApplication::quit(); };
    if (options_.tray) makeTray();
    makePopover();

    // 12. The hot key.
    if (options_.hotKey) {
        hotKey_ = std::make_unique<GlobalHotKey>();
        hotKey_->registerAction([this] { pause(); });
    }

    // 13-19. Music.
    wireMusic();
    syncMusic();

    // 20-22. The first-run welcome.
    welcome();
    return true;
}

bool AppDelegate::offerMove() {
    const char* home = env("HOME");
    const auto plan = install::movePlan(install::executablePath(), env("APPIMAGE"), home ? home : "");
    if (!plan) return false;
    QMessageBox offer;
    offer.setIcon(QMessageBox::Question);
    offer.setText(tr3("把奥凡移到「应用程序」文件夹？", "把奥凡移到「應用程式」檔案夾？", "Move Orvane to Applications?"));
    offer.setInformativeText(tr3("它现在是从安装盘里直接打开的。移过去以后，推出安装盘也能继续用。",
                                 "它現在是從安裝碟裡直接打開的。移過去以後，退出安裝碟也能繼續用。",
                                 "It is running straight from the disk image. Once moved, it keeps working after "
                                 "you eject the image."));
    QPushButton* move = offer.addButton(tr3("移到应用程序", "移到應用程式", "Move to Applications"),
                                        QMessageBox::AcceptRole);
    offer.addButton(tr3("不用了", "不用了", "Not Now"), QMessageBox::RejectRole);
    offer.exec();
    if (offer.clickedButton() != reinterpret_cast<QAbstractButton*>(move)) return false;
    std::string why;
    if (install::moveToApplications(*plan, &why) &&
        QProcess::startDetached(QString::fromStdString(plan->destination), {})) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        return true;
    }
    if (!why.empty()) std::fprintf(stderr, "orvane: move to ~/Applications failed: %s\n", why.c_str());
    QMessageBox failed;
    failed.setIcon(QMessageBox::Warning);
    failed.setText(tr3("没能移过去", "沒能移過去", "Couldn\u2019t move it"));
    failed.setInformativeText(tr3("请把安装盘里的奥凡拖到「应用程序」文件夹，再从那里打开。",
                                  "請把安裝碟裡的奥凡拖到「應用程式」檔案夾，再從那裡打開。",
                                  "Drag Orvane from the disk image into Applications, then open it from there."));
    failed.exec();
    return false;
}

void AppDelegate::makeTray() {
    tray_ = new QSystemTrayIcon(snowflake::icon(), this);
    retitle();
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    // Shown even without a tray host: one that appears later takes the icon.
    tray_->show();
}

void AppDelegate::retitle() {
    if (tray_) tray_->setToolTip(displayName());
}

QString AppDelegate::notice() const {
    if (noOverlay_ == Controller::kNoCompositor)
        return tr3("没有合成管理器，雪画不出来。请先启动一个（比如 picom）。",
                   "沒有合成管理器，雪畫不出來。請先啟動一個（比如 picom）。",
                   "No compositing manager is running, so there is no snow. Start one (picom, for "
                   "example) and run Orvane again.");
    if (!noOverlay_.empty())  // the reason itself is for the log; say which it was
        return tr3("雪画不出来：", "雪畫不出來：", "There is no snow: ") + QString::fromStdString(noOverlay_);
    return {};
}

void AppDelegate::makePopover() {
    panel_ = std::make_unique<PanelHost>(settings_, PanelHover::shared(), actions_);
    panel_->model().setNotice(notice());
    panel_->onShown = [this] {
        if (!controller_) return;
        // The panel stays above the snow.
        controller_->display().keepAbove(panel_->window().winId());
        controller_->display().raiseKeptAbove();
    };
}

bool AppDelegate::panelShown() const { return panel_ && panel_->shown(); }

void AppDelegate::togglePanel(bool takeKeys) {
    if (!panel_) return;
    if (panel_->shown()) {
        panel_->hide();
        return;
    }
    // The click on the icon that just closed the panel (it took the focus) closes it.
    if (panel_->justClosed()) return;
    // Under the tray icon when the tray says where it is; else at the pointer.
    QRect anchor = tray_ ? tray_->geometry() : QRect();
    if (!anchor.isValid() || anchor.isEmpty()) anchor = QRect(QCursor::pos(), QSize(1, 1));
    panel_->showAt(anchor, takeKeys);
}

void AppDelegate::serve(InstanceChannel& channel) {
    channel.serve(this, [] { QCoreApplication::quit(); }, [this] { reopen(); });
}

void AppDelegate::reopen(bool takeKeys) {
    if (!panelShown()) togglePanel(takeKeys);
}

void AppDelegate::pause() {
    settings_.snowing.set(!settings_.snowing());
    // Pausing says so above the Dock for a moment; resuming says nothing.
    if (!settings_.snowing() && controller_) controller_->coach().flash(Coach::pausedText());
}

void AppDelegate::wireMusic() {
    // 13, 17: the volume, now and at every change, under the synthesiser's lock.
    bag_.push_back(settings_.volume.subscribe([this](const double& v) { music_->setVolume(float(v)); }));
    // 14: the box moving on by itself updates the setting.
    music_->onTrackChange = [this](int track) {
        QTimer::singleShot(0, this, [this, track] { settings_.track.set(track); });
    };
    // 15: later changes of these post syncMusic(), run after the change is complete.
    auto later = [this](auto& setting) {
        auto first = std::make_shared<bool>(true);
        bag_.push_back(setting.subscribe([this, first](const auto&) {
            if (std::exchange(*first, false)) return;  // the current value
            QTimer::singleShot(0, this, [this] { syncMusic(); });
        }));
    };
    later(settings_.music);
    later(settings_.sceneMode);
    later(settings_.snowing);
    // 18: the language retitles the tray icon and rewrites the panel's notice.
    auto firstLang = std::make_shared<bool>(true);
    bag_.push_back(settings_.language.subscribe([this, firstLang](const std::string&) {
        if (std::exchange(*firstLang, false)) return;
        QTimer::singleShot(0, this, [this] {
            retitle();
            if (panel_) panel_->model().setNotice(notice());
        });
    }));
}

void AppDelegate::syncMusic() {
    const bool wanted =
        settings_.music() && settings_.snowing() && !away_ && settings_.chosenScene().hasLights();
    if (wanted) {
        if (!music_->playing()) music_->play(int(settings_.track()));
    } else if (music_->playing()) {
        music_->stop();
    }
    scheduleMusicTicks();
}

void AppDelegate::scheduleMusicTicks() {
    if (!std::isinf(music_->nextWake()) && !musicTimer_.isActive()) musicTimer_.start();
}

void AppDelegate::setLocked(bool locked) {
    away_ = locked;
    syncMusic();
}

void AppDelegate::setDisplayAsleep(bool asleep) {
    away_ = asleep;
    if (controller_) controller_->setScreensAwake(!asleep);
    syncMusic();
}

void AppDelegate::welcome() {
    SettingsStore& store = settings_.store();
    int delayMs = 0;
    // A boolean like every other: a value that does not read as true is a first launch.
    const auto welcomed = store.read("welcomed");
    if (welcomed && (*welcomed == "true" || *welcomed == "1")) {
        if (!env("ORVANE_OPEN_PANEL")) return;
        delayMs = 1200;
    } else {
        if (controller_) controller_->world().firstSnowAt = controller_->world().time;  // the welcome snowfall
        delayMs = 14000;
    }
    store.write("welcomed", "true");
    // The welcome opens by itself: whatever the user is typing keeps going where it went.
    after(delayMs, [this] { reopen(false); });
}
