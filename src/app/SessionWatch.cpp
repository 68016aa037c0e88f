/*
 * Turns two kinds of source into change signals: the lock object's signal is passed straight on,
 * while a timer polls power and display state and compares each reading with the last. The getters
 * serve the stored polled values, so they are at most one interval old.
 */
#include "app/SessionWatch.h"

#include "platform/session/PowerSource.h"
#include "platform/session/ScreenLock.h"

struct SessionWatch::Impl {
    std::unique_ptr<PowerSource> power;
    std::unique_ptr<ScreenLock> lock;
    DisplayPower displays;
};

SessionWatch::SessionWatch() : SessionWatch(Options{}) {}

SessionWatch::SessionWatch(Options options) : d_(std::make_unique<Impl>()), o_(std::move(options)) {
    PowerSource::Options po;
    if (!o_.powerRoot.empty()) po.sysfsRoot = o_.powerRoot;
    po.useDBus = o_.dbus;
    d_->power = std::make_unique<PowerSource>(po);
    if (o_.dbus) {
        d_->lock = std::make_unique<ScreenLock>();
        connect(d_->lock.get(), &ScreenLock::awayChanged, this, &SessionWatch::awayChanged);
    }
    timer_.setInterval(o_.pollMs);
    connect(&timer_, &QTimer::timeout, this, &SessionWatch::poll);
    timer_.start();
    // Nobody can be connected yet, so this first reading reaches listeners only through the
    // getters.
    poll();
}

SessionWatch::~SessionWatch() = default;

bool SessionWatch::away() const {
    // Without D-Bus there is no lock object, and the answer stays false.
    return d_->lock && d_->lock->away();
}

void SessionWatch::poll() {
    const bool battery = d_->power->onBattery();
    const bool saver = o_.dbus && d_->power->powerSaver();
    if (battery != battery_ || saver != saver_) {
        battery_ = battery;
        saver_ = saver;
        Q_EMIT powerChanged(battery_, saver_);
    }
    if (o_.dpms) {
        const bool asleep = d_->displays.asleep();
        if (asleep != asleep_) {
            asleep_ = asleep;
            Q_EMIT displaysAsleepChanged(asleep_);
        }
    }
}
