// The power source read from a stand-in /sys/class/power_supply (no battery runs
// here), and the displays' DPMS state on a real X server.
#include "platform/session/PowerSource.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/XSession.h"

namespace fs = std::filesystem;

namespace {

using Supply = std::map<std::string, std::string>;  // file -> content

TEST(PowerSource, SysfsTellsBatteryFromMains) {
    struct Case {
        const char* name;
        std::map<std::string, Supply> supplies;
        bool onBattery;
    };
    const Case cases[] = {
        {"desktop, no supplies", {}, false},
        {"laptop plugged in", {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}}, false},
        {"laptop unplugged", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, true},
        {"full and plugged", {{"ADP1", {{"type", "Mains"}, {"online", "1"}}}, {"BAT1", {{"type", "Battery"}, {"status", "Full"}}}}, false},
        {"on USB-C power", {{"ucsi", {{"type", "USB"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, false},
        {"on a weak power-delivery charger", {{"ucsi", {{"type", "USB"}, {"online", "2"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, false},
        {"charger unplugged, online empty", {{"AC", {{"type", "Mains"}, {"online", ""}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, true},
        {"only a mouse's battery", {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}}, false},
        {"unreadable battery", {{"BAT0", {{"type", "Battery"}}}}, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        for (auto& [name, files] : c.supplies) {
            fs::create_directories(root / name);
            for (auto& [file, text] : files) std::ofstream(root / name / file) << text << "\n";
        }
        EXPECT_EQ(PowerSource::onBatteryFromSysfs(root), c.onBattery) << c.name;
        PowerSource source({.sysfsRoot = root, .useDBus = false});
        EXPECT_EQ(source.onBattery(), c.onBattery) << c.name;
        EXPECT_EQ(source.lowPower(), c.onBattery) << c.name;
    }
    EXPECT_FALSE(PowerSource::onBatteryFromSysfs("/nonexistent/power_supply"));
}

// Xvfb has no DPMS extension: the displays then count as awake, as on any server
// without it (the overlay must not stop for good on such a desktop).
TEST(PowerSource, WithoutDpmsTheDisplaysAreAwake) {
    orvane::test::XSession x({.windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    EXPECT_FALSE(displaysAsleep());
    EXPECT_FALSE(displaysAsleep(":999"));  // no server at all: no crash either
}

}  // namespace
