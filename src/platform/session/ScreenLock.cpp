/*
 * Folds screen saver, session lock and sleep signals from D-Bus into one away state. Both
 * constructors subscribe through watch(), and from then on the slots run as signals arrive. Each
 * slot passes its news to set(), which stores the locked and sleeping flags and emits
 * awayChanged() only when the combined answer flips.
 */
#include "platform/session/ScreenLock.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <unistd.h>

namespace {
// Desktops announce their screen savers under these names; each sends ActiveChanged(bool).
struct Saver {
    const char* service;
    const char* path;
    const char* interface;
};
// Signals are matched by object path as well as interface, so one interface found at two paths
// needs an entry for each.
constexpr Saver savers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"},
};
constexpr const char* login1 = "org.freedesktop.login1";
} // namespace

ScreenLock::ScreenLock(QObject* parent) : QObject(parent) {
    watch(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

ScreenLock::ScreenLock(const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent) {
    watch(sessionBus, systemBus);
}

void ScreenLock::watch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus) {
    if (sessionBus.isConnected()) {
        // connect() is not const, so it needs a copy; the copy refers to the same underlying
        // connection.
        QDBusConnection bus = sessionBus;
        // An empty service name takes the signal from whoever owns the name now or later.
        for (const Saver& s : savers)
            bus.connect(QString(), s.path, s.interface, "ActiveChanged", this, SLOT(screenSaverActive(bool)));
    }
    if (systemBus.isConnected()) {
        QDBusConnection bus = systemBus;
        bus.connect(login1, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                    SLOT(prepareForSleep(bool)));
        // Lock and Unlock come from our own session's object.
        QDBusInterface manager(login1, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", bus);
        // Blocks construction until logind answers. An error reply, as for a process outside a
        // login session, skips Lock and Unlock but keeps the sleep signal.
        const QDBusReply<QDBusObjectPath> session =
            manager.isValid() ? manager.call("GetSessionByPID", static_cast<quint32>(getpid()))
                              : QDBusReply<QDBusObjectPath>();
        if (session.isValid()) {
            const QString path = session.value().path();
            bus.connect(login1, path, "org.freedesktop.login1.Session", "Lock", this, SLOT(sessionLocked()));
            bus.connect(login1, path, "org.freedesktop.login1.Session", "Unlock", this, SLOT(sessionUnlocked()));
        }
    }
}

// Each slot changes one flag and hands the other back as it stands, so waking from sleep does not
// clear a lock.
void ScreenLock::screenSaverActive(bool active) { set(active, sleeping_); }
void ScreenLock::sessionLocked() { set(true, sleeping_); }
void ScreenLock::sessionUnlocked() { set(false, sleeping_); }
void ScreenLock::prepareForSleep(bool sleeping) { set(locked_, sleeping); }

void ScreenLock::set(bool locked, bool sleeping) {
    const bool wasAway = away();
    locked_ = locked;
    sleeping_ = sleeping;
    // Both flags are stored before this, so receivers see the new state. A screen saver signal
    // followed by Lock sets locked_ to true twice but emits at most once.
    if (away() != wasAway) Q_EMIT awayChanged(away());
}
