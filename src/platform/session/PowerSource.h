// Whether the computer runs on battery or in power-saver mode: the overlay then draws
// at 30 frames per second. Read from UPower and power-profiles-daemon over the system
// bus; without UPower, from /sys/class/power_supply (whose root tests can point at a
// folder of their own, since no battery runs here).
#pragma once

#include <string>

struct xcb_connection_t;

class PowerSource {
public:
    struct Options {
        std::string sysfsRoot = "/sys/class/power_supply";
        bool useDBus = true;  // false: sysfs only, and no power-saver reading
    };
    PowerSource();
    explicit PowerSource(Options o);

    bool onBattery() const;
    // power-profiles-daemon's ActiveProfile is "power-saver".
    bool powerSaver() const;
    // Either of the two: the frame rate drops.
    bool lowPower() const { return onBattery() || powerSaver(); }

    // The sysfs rule alone: a mains or USB supply online (fixed or programmable) means
    // plugged in, even while a weak charger lets the battery drain; else a
    // battery that reports "Discharging" means on battery; anything else (a desktop
    // with no battery, unreadable files) means not on battery.
    static bool onBatteryFromSysfs(const std::string& root);

private:
    Options o_;
};

// The displays' power state from the X server's DPMS extension: true while they are
// in standby, suspend or off. False when the server has no DPMS or it is disabled.
// Keeps one connection for repeated reads (the state is polled), and opens a new one
// only after the old one broke.
class DisplayPower {
public:
    explicit DisplayPower(const char* display = nullptr);
    ~DisplayPower();
    DisplayPower(const DisplayPower&) = delete;
    DisplayPower& operator=(const DisplayPower&) = delete;

    bool asleep();

private:
    std::string display_;
    bool hasDisplay_ = false;
    xcb_connection_t* c_ = nullptr;
};

// One reading on a connection of its own.
bool displaysAsleep(const char* display = nullptr);
