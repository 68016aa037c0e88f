// What the session tells the shell: the screen locked or the machine asleep (the
// music stops), the displays asleep (nothing is drawn), and the power state (30
// frames per second on battery or in the power-saver profile).
//
// Lock and sleep arrive as D-Bus signals; the displays' DPMS state and the power
// source have no signal here and are read every few seconds (one small read each,
// also while the scene is paused).
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class SessionWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string powerRoot;       // empty: /sys/class/power_supply
        bool dbus = true;            // false: no lock signals, no UPower or power profiles
        bool dpms = true;            // read the displays' DPMS state
        int pollMs = 5000;           // how often power and DPMS are read
    };
    SessionWatch();
    explicit SessionWatch(Options options);
    ~SessionWatch() override;

    bool onBattery() const { return battery_; }
    bool powerSaver() const { return saver_; }
    bool displaysAsleep() const { return asleep_; }
    bool away() const;

    // Reads the power source and DPMS now, signalling what changed.
    void poll();

Q_SIGNALS:
    void awayChanged(bool away);
    void displaysAsleepChanged(bool asleep);
    void powerChanged(bool onBattery, bool powerSaver);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    Options o_;
    QTimer timer_;
    bool battery_ = false, saver_ = false, asleep_ = false;
};
