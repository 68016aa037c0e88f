/*
 * Checks that screen saver signals on D-Bus turn into the lock's away state and its awayChanged
 * signal. Each test gets its own bus daemon and a named connection to it, which the ScreenLock
 * under test listens on. A separate dbus-send process emits the signals, and the spy's wait runs
 * the event loop in which they arrive.
 */
#include "platform/session/ScreenLock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// A private session bus for the length of one test, and signals sent into it by the
// stock dbus-send, as a desktop's screen saver would.
class ScreenLockOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        int argc = 1;
        static char name[] = "screenlock-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);

        // With --nofork the daemon stays this QProcess's own child, so kill() in TearDown reaches
        // it; --print-address puts the address on the output read below.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is missing";
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "screenlock-test"));
        ASSERT_TRUE(bus_->isConnected());
    }
    void TearDown() override {
        bus_.reset();
        // Qt keeps connections by name: left registered, this one would be handed to the next
        // test, still tied to the killed daemon.
        QDBusConnection::disconnectFromBus("screenlock-test");
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    // `member` is the interface and signal name joined by a dot. A failed assertion here leaves
    // only this helper, not the calling test.
    void send(const QString& path, const QString& member, const QString& arg = {}) {
        QStringList args{"--bus=" + address_, "--type=signal", path, member};
        if (!arg.isEmpty()) args << arg;
        ASSERT_EQ(QProcess::execute("dbus-send", args), 0);
    }

    QCoreApplication* app_ = nullptr;
    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
};
} // namespace

TEST_F(ScreenLockOnPrivateBus, ScreenSaverActivityMakesTheUserAwayAndBack) {
    ScreenLock lock(*bus_, QDBusConnection(QString()));
    QSignalSpy spy(&lock, &ScreenLock::awayChanged);

    send("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged", "boolean:true");
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_TRUE(lock.locked());
    // Taking the entry also empties the spy, so the later count starts from zero.
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());

    // The same state again reports nothing; the other desktops' names count too.
    send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true");
    send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:false");
    ASSERT_TRUE(spy.wait(3000));
    // Had the repeated true been reported, the first entry would be true or the count 2.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.takeFirst().at(0).toBool());
    EXPECT_FALSE(lock.away());
}

TEST_F(ScreenLockOnPrivateBus, UnrelatedSignalsAreIgnoredAndMissingBusesAreHarmless) {
    ScreenLock lock(*bus_, QDBusConnection(QString()));
    QSignalSpy spy(&lock, &ScreenLock::awayChanged);
    send("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.WakeUpScreen");
    send("/org/example/Other", "org.example.Other.ActiveChanged", "boolean:true");
    // Passing means waiting out the full 300 ms.
    EXPECT_FALSE(spy.wait(300));
    EXPECT_FALSE(lock.away());

    ScreenLock nowhere{QDBusConnection(QString()), QDBusConnection(QString())};
    EXPECT_FALSE(nowhere.away());
}
