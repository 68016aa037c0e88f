// The application shell: the launch sequence, the tray icon and the popover host
// under it, the hot key's pause action, the wiring between the settings and the
// music box, screen lock and display sleep, and the first-run welcome.
//
// Launch order: the offer to move off removable media (a successful move ends the
// launch here), the overlay controller, the tray icon, the popover host with the
// panel's four actions, the hot key, the music box's volume, track and play-state
// wiring, one syncMusic(), then the welcome.
//
// Without a controller (no compositing manager, no GL) the tray, the popover host,
// the hot key and the music box still work; the panel then says why there is no
// snow. Without a tray host, the hot key and `orvane --panel` still open the panel.
//
// Other copies on the display are ended before the delegate is made, when main claims
// the display's channel (InstanceChannel); serve() then answers later starts.
#pragma once

#include "app/Controller.h"
#include "panel/PanelActions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GlobalHotKey;
class InstanceChannel;
class MusicBox;
class PanelHost;
class QSystemTrayIcon;
class Settings;
class Subscription;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool install = true;      // offer the move off removable media
        bool controller = true;   // make the overlays and the world
        Controller::Options controllerOptions;
        bool hotKey = true;
        bool tray = true;
        // Delayed work on the main thread (ms, then the work); empty: a Qt timer.
        std::function<void(int, std::function<void()>)> after;
        // The environment; empty: the process's.
        std::function<const char*(const char*)> getenv;
        // Makes the music box; empty: one on the installed audio output.
        std::function<std::unique_ptr<MusicBox>()> makeMusic;
    };

    AppDelegate(Settings& settings, Options options);
    ~AppDelegate() override;

    // The launch sequence; false when it stopped early (a copy was moved and started).
    bool launch();

    // Opens or closes the popover host.
    // `takeKeys` false: the panel opens without taking the keyboard from the window the
    // user is typing in (the panel opening by itself).
    void togglePanel(bool takeKeys = true);
    // Opens the panel when it is closed (the running copy asked by `orvane --panel`).
    void reopen(bool takeKeys = true);
    // Answers the requests of later starts on `channel`: "quit" ends the program,
    // "panel" reopens the panel. The channel must outlive this delegate.
    void serve(InstanceChannel& channel);
    bool panelShown() const;

    // Starts or stops the music box from the current state.
    void syncMusic();
    // The hot key's action: snowing on or off.
    void pause();

    // Screen lock and display sleep, from the session.
    void setLocked(bool locked);
    void setDisplayAsleep(bool asleep);
    bool away() const { return away_; }

    // "奥凡" or "Orvane" in the current language.
    static QString displayName();

    const PanelActions& actions() const { return actions_; }
    // The popover host with the panel (made by launch()).
    PanelHost* panel() { return panel_.get(); }
    Controller* controller() { return controller_.get(); }
    MusicBox& music() { return *music_; }
    QSystemTrayIcon* trayIcon() { return tray_; }
    GlobalHotKey* hotKey() { return hotKey_.get(); }
    // Why there is no controller (empty when there is one).
    const std::string& noOverlayReason() const { return noOverlay_; }

private:
    void after(int ms, std::function<void()> work);
    const char* env(const char* name) const;
    bool offerMove();
    void makeTray();
    void makePopover();
    // Why there is no snow, in the current language; empty when there is snow.
    QString notice() const;
    void wireMusic();
    void welcome();
    void retitle();
    void scheduleMusicTicks();

    Settings& settings_;
    Options options_;
    std::unique_ptr<Controller> controller_;
    std::unique_ptr<MusicBox> music_;
    QSystemTrayIcon* tray_ = nullptr;  // owned by this object (Qt parent)
    std::unique_ptr<PanelHost> panel_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    PanelActions actions_;
    std::vector<Subscription> bag_;
    QTimer musicTimer_;
    bool away_ = false;
    std::string noOverlay_;
};
