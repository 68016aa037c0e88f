/*
 * Answers polled questions about power: battery use, the power-saver profile and whether the
 * displays sleep. The first two ask D-Bus, and the battery one falls back to sysfs when no valid
 * reply comes; nothing is cached, so repeated reads cost fresh calls. The display state comes over
 * an X connection opened on the first read and kept for later ones.
 */
#include "platform/session/PowerSource.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <dirent.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>

namespace {

// A file that cannot be opened gives an empty string, which matches none of the values the callers
// look for.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// A property over the system bus, or an invalid variant when the service is not there.
QVariant systemProperty(const char* service, const char* path, const char* iface, const char* name) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {};
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
    m << QString(iface) << QString(name);
    // Blocks the calling thread for up to 500 ms; powerSaver() may ask twice, so about a second.
    QDBusReply<QDBusVariant> r = bus.call(m, QDBus::Block, 500);
    if (!r.isValid()) return {};
    return r.value().variant();
}

}  // namespace

PowerSource::PowerSource() : PowerSource(Options{}) {}
PowerSource::PowerSource(Options o) : o_(std::move(o)) {}

bool PowerSource::onBatteryFromSysfs(const std::string& root) {
    DIR* d = opendir(root.c_str());
    if (!d) return false;
    // Directory order is arbitrary, so both facts are gathered over the whole loop before
    // deciding: a battery discharging beside a charger with online=1 gives false, whichever is
    // read first.
    bool pluggedIn = false, discharging = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string dir = root + "/" + e->d_name;
        std::string type = firstLine(dir + "/type");
        if (type == "Mains" || type == "USB") {
            // 1 is a fixed supply, 2 a programmable one (USB power delivery).
            const std::string online = firstLine(dir + "/online");
            if (!online.empty() && online != "0") pluggedIn = true;
        } else if (type == "Battery") {
            // A peripheral's battery (a mouse) says scope=Device; it powers nothing here.
            if (firstLine(dir + "/scope") == "Device") continue;
            if (firstLine(dir + "/status") == "Discharging") discharging = true;
        }
    }
    closedir(d);
    return !pluggedIn && discharging;
}

bool PowerSource::onBattery() const {
    if (o_.useDBus) {
        QVariant v = systemProperty("org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.UPower",
                                    "OnBattery");
        if (v.isValid()) return v.toBool();
    }
    return onBatteryFromSysfs(o_.sysfsRoot);
}

bool PowerSource::powerSaver() const {
    if (!o_.useDBus) return false;
    // The daemon's newer name first, then its older one.
    QVariant v = systemProperty("org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
                                "org.freedesktop.UPower.PowerProfiles", "ActiveProfile");
    if (!v.isValid())
        v = systemProperty("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                           "ActiveProfile");
    return v.isValid() && v.toString() == "power-saver";
}

// Null asks for the default display; hasDisplay_ keeps that apart from an empty name.
DisplayPower::DisplayPower(const char* display) : display_(display ? display : ""), hasDisplay_(display) {}

DisplayPower::~DisplayPower() {
    if (c_) xcb_disconnect(c_);
}

bool DisplayPower::asleep() {
    if (c_ && xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        c_ = nullptr;
    }
    // xcb_connect() never returns null: a failed attempt leaves an error object in c_, which the
    // next call disconnects and replaces.
    if (!c_) c_ = xcb_connect(hasDisplay_ ? display_.c_str() : nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return false;
    // This reply belongs to xcb's cache and must not be freed, unlike the info reply below.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_dpms_id);
    if (!ext || !ext->present) return false;
    bool asleep = false;
    if (auto* r = xcb_dpms_info_reply(c_, xcb_dpms_info(c_), nullptr)) {
        // With DPMS disabled (state 0) the power level means nothing, so the displays count as
        // awake.
        asleep = r->state && r->power_level != XCB_DPMS_DPMS_MODE_ON;
        free(r);
    }
    return asleep;
}

bool displaysAsleep(const char* display) { return DisplayPower(display).asleep(); }
