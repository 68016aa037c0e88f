#include "platform/hotkey/GlobalHotKey.h"

#include <QSocketNotifier>
#include <QTimer>
#include <syslog.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/x11/X11Desktop.h"

namespace {

constexpr uint32_t kKeysymS = 0x73;  // 's'
constexpr uint8_t kFallbackKeycode = 39;  // where S sits on evdev keymaps

void logProblem(const std::string& what) {
    std::fprintf(stderr, "orvane: %s\n", what.c_str());
    syslog(LOG_WARNING, "%s", what.c_str());
}

// The keycode whose unshifted keysym is 's' on the current keymap.
uint8_t keycodeOfS(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    uint8_t first = setup->min_keycode;
    uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    auto* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    uint8_t found = 0;
    if (r) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        int n = xcb_get_keyboard_mapping_keysyms_length(r);
        for (int i = 0; r->keysyms_per_keycode && i < n; i += r->keysyms_per_keycode) {
            if (syms[i] == kKeysymS) {
                found = uint8_t(first + i / r->keysyms_per_keycode);
                break;
            }
        }
        free(r);
    }
    return found ? found : kFallbackKeycode;
}

}  // namespace

GlobalHotKey::GlobalHotKey(const char* display) {
    c_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c_)) {
        error_ = "no X display for the hot key";
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
}

GlobalHotKey::~GlobalHotKey() {
    notifier_.reset();
    if (c_) xcb_disconnect(c_);
}

bool GlobalHotKey::registerAction(std::function<void()> action) {
    action_ = std::move(action);
    if (!tried_) {
        tried_ = true;
        if (xcb_connection_has_error(c_)) {
            logProblem("hot key Ctrl+Alt+Super+S unavailable: " + error_);
            return false;
        }
        if (!grab()) logProblem(error_);
    }
    return grabbed_;
}

bool GlobalHotKey::grab() {
    ModifierBits bits = readModifierBits(c_);
    keycode_ = keycodeOfS(c_);
    mods_ = uint16_t(XCB_MOD_MASK_CONTROL | bits.alt | bits.super);
    lockBits_ = uint16_t(XCB_MOD_MASK_LOCK | bits.numLock);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;

    // The grab is exact about modifiers: take it with every lock combination.
    std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (bits.numLock) variants.insert(variants.end(), {bits.numLock, uint16_t(bits.numLock | XCB_MOD_MASK_LOCK)});
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t v : variants)
        cookies.push_back(xcb_grab_key_checked(c_, 1, root, uint16_t(mods_ | v), keycode_, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool failed = false;
    for (auto k : cookies) {
        if (xcb_generic_error_t* e = xcb_request_check(c_, k)) {
            failed = true;
            free(e);
        }
    }
    if (failed) {
        // Another program holds the shortcut (BadAccess): let go of what we got.
        for (uint16_t v : variants) xcb_ungrab_key(c_, keycode_, root, uint16_t(mods_ | v));
        xcb_flush(c_);
        error_ = "hot key Ctrl+Alt+Super+S is held by another program; go on without it";
        grabbed_ = false;
        return false;
    }
    xcb_flush(c_);
    grabbed_ = true;
    error_.clear();
    dispatch();  // events the checks may have queued
    return true;
}

GlobalHotKey::Seen GlobalHotKey::classify(bool press, uint8_t keycode, uint16_t state, uint32_t time) {
    if (keycode != keycode_ || (state & ~lockBits_ & 0xFF) != mods_) {
        // A release may come with other modifiers already let go: still ends the hold.
        if (!press && keycode == keycode_) {
            held_ = false;
            lastRelease_ = time;
            released_ = true;
            return Seen::release;
        }
        return Seen::other;
    }
    if (!press) {
        held_ = false;
        lastRelease_ = time;
        released_ = true;
        return Seen::release;
    }
    // Auto-repeat shows either as presses without releases (detectable repeat) or as
    // a release and a press with the same time stamp.
    bool repeat = held_ || (released_ && time == lastRelease_);
    held_ = true;
    return repeat ? Seen::repeat : Seen::press;
}

bool GlobalHotKey::listening() const { return notifier_ && notifier_->isEnabled(); }

void GlobalHotKey::dispatch() {
    if (!c_) return;
    if (xcb_connection_has_error(c_)) {
        // The server went away: its socket stays readable at end of file, so stop
        // watching it instead of waking the loop again and again.
        if (notifier_ && notifier_->isEnabled()) {
            notifier_->setEnabled(false);
            grabbed_ = false;
            error_ = "hot key Ctrl+Alt+Super+S lost: the X connection broke";
            logProblem(error_);
        }
        return;
    }
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        uint8_t type = e->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
            if (classify(type == XCB_KEY_PRESS, k->detail, k->state, k->time) == Seen::press && action_) {
                // Posted, so it runs after this event has been handled.
                auto action = action_;
                QTimer::singleShot(0, notifier_.get(), [action] { action(); });
            }
        }
        free(e);
    }
    if (xcb_connection_has_error(c_)) dispatch();  // lost while reading
}
