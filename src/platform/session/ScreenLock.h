// Whether the user is away: the screen locked (logind's Lock/Unlock, or the desktop's
// screen saver switching on) or the machine going to sleep. The music box stops and
// the overlay pauses while away.
#pragma once

#include <QDBusConnection>
#include <QObject>

class ScreenLock : public QObject {
    Q_OBJECT
public:
    // Listens on the given buses; the defaults are the session and system buses.
    // A bus that is not there is skipped: nothing is ever reported from it.
    explicit ScreenLock(QObject* parent = nullptr);
    ScreenLock(const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent = nullptr);

    bool locked() const { return locked_; }
    bool sleeping() const { return sleeping_; }
    bool away() const { return locked_ || sleeping_; }

Q_SIGNALS:
    void awayChanged(bool away);

private Q_SLOTS:
    void screenSaverActive(bool active);
    void sessionLocked();
    void sessionUnlocked();
    void prepareForSleep(bool sleeping);

private:
    void watch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);
    void set(bool locked, bool sleeping);

    bool locked_ = false;
    bool sleeping_ = false;
};
