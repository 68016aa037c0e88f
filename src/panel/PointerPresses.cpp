/*
 * Passes the pointer's position to a callback after a button press anywhere on the display. The
 * constructor opens the X connection and ties its socket to dispatch(), while watch() selects or
 * drops the raw events. Without a display or XInput2, display_ stays null and watch() answers
 * false.
 */
#include "panel/PointerPresses.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

PointerPresses::PointerPresses(std::function<void(QPoint)> onPress) : onPress_(std::move(onPress)) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int event = 0, error = 0, major = 2, minor = 2;
    // Raw events reach every client that asks, whoever holds a grab.
    if (!XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
        XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
}

PointerPresses::~PointerPresses() {
    // Goes first, because it watches the connection's descriptor.
    notifier_.reset();
    if (display_) XCloseDisplay(display_);
}

bool PointerPresses::watch(bool on) {
    if (!display_) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    // With `on` false the mask is empty, which withdraws the selection.
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    // Xlib buffers requests; the event loop only waits for input and would not send this one.
    XFlush(display_);
    watching_ = on;
    return on;
}

void PointerPresses::dispatch() {
    bool pressed = false;
    // Emptied completely, as the notifier does not fire for events Xlib has already read into its
    // queue. Several presses in one batch give one callback.
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.xcookie.type == GenericEvent && e.xcookie.extension == xiOpcode_ &&
            XGetEventData(display_, &e.xcookie)) {
            if (e.xcookie.evtype == XI_RawButtonPress) {
                const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
                pressed = pressed || raw->detail <= 3; // wheel steps are no clicks
            }
            XFreeEventData(display_, &e.xcookie);
        }
    }
    // Presses queued before watch(false) can still arrive here and are dropped.
    if (!pressed || !watching_) return;
    // Raw events carry no place: ask where the pointer is now, a moment later.
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask) && onPress_)
        onPress_(QPoint(x, y));
}
