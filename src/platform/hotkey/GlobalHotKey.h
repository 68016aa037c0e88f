// The one system-wide shortcut, Ctrl+Alt+Super+S, that pauses and resumes the scene
// from anywhere.
//
// It lives on an X connection of its own (not Qt's), read through a socket notifier
// on the main thread's event loop: the grab, its errors and its events stay apart
// from the rest of the program and work whatever Qt platform plugin runs. The key is
// grabbed on the root window with every Caps Lock / Num Lock variant; a grab held by
// another program is reported, logged, and nothing else happens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

class GlobalHotKey {
public:
    // Connects to `display` (null: $DISPLAY). Nothing is grabbed yet.
    explicit GlobalHotKey(const char* display = nullptr);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Sets the action run on each press (replacing any earlier one) and grabs the key
    // on first use. The action runs on the main thread, after the key event has been
    // handled. Answers whether the key is held by us; on failure error() says why
    // and the failure has been logged.
    bool registerAction(std::function<void()> action);

    bool grabbed() const { return grabbed_; }
    // Whether key events are still being read: false once the X connection is lost
    // (its socket would otherwise wake the event loop for ever).
    bool listening() const;
    const std::string& error() const { return error_; }

    // What one key event means, given the last release's time: the repeat filter.
    // Public for tests; `press` false is a release.
    enum class Seen { press, repeat, release, other };
    Seen classify(bool press, uint8_t keycode, uint16_t state, uint32_t time);

    // Reads and handles every queued event (the socket notifier calls it).
    void dispatch();

    // The key and modifiers in use (after the first registration).
    uint8_t keycode() const { return keycode_; }
    uint16_t modifiers() const { return mods_; }

private:
    bool grab();

    xcb_connection_t* c_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> action_;
    std::string error_;
    bool grabbed_ = false;
    bool tried_ = false;
    uint8_t keycode_ = 0;
    uint16_t mods_ = 0;       // Ctrl | Alt's bit | Super's bit
    uint16_t lockBits_ = 0;   // Lock | NumLock's bit: ignored when matching
    bool held_ = false;
    uint32_t lastRelease_ = 0;
    bool released_ = false;
};
