// Every pointer button press on the display, wherever it lands, reported with the
// pointer's place, without taking the press from the window it was aimed at (XInput2
// raw events on a connection of our own, read through a socket notifier on the main
// thread's event loop). Used to close the panel on a click outside it while leaving
// the click to its target. Off until watch(true); nothing happens without a display.
#pragma once

#include <QPoint>

#include <functional>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

class PointerPresses {
public:
    explicit PointerPresses(std::function<void(QPoint)> onPress);
    ~PointerPresses();
    PointerPresses(const PointerPresses&) = delete;
    PointerPresses& operator=(const PointerPresses&) = delete;

    // Starts or stops listening. Answers whether presses are being reported.
    bool watch(bool on);

private:
    void dispatch();

    _XDisplay* display_ = nullptr;
    int xiOpcode_ = 0;
    bool watching_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(QPoint)> onPress_;
};
