// The hot key grabbed on a real X server and pressed with xdotool.
#include "platform/hotkey/GlobalHotKey.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/XSession.h"

using orvane::test::XSession;

namespace {

// QCoreApplication keeps references to `argc` and `argv`, so they must live as long as it does;
// hence the statics. The first call builds the one application the process may have, which is why
// each test calls this before making a hot key.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// Runs the event loop until `done` holds or a short deadline passes.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(3)) {
    // Each poll lets Qt handle waiting events before the condition is tested, so an action run by
    // them counts at once.
    return XSession::waitFor([&] {
        app().processEvents(QEventLoop::AllEvents, 5);
        return done();
    }, deadline);
}

// Lets pending events in for a moment and answers nothing: to see that nothing more came.
void settle() {
    // The condition never holds, so the wait lasts its full 150 ms; its result is of no interest.
    XSession::waitFor([] {
        app().processEvents(QEventLoop::AllEvents, 5);
        return false;
    }, std::chrono::milliseconds(150));
}

TEST(GlobalHotKey, FiresOncePerPressWithAnyLockKeyAndOnlyTheLastActionRuns) {
    app();
    XSession x({.windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    // Declared after the session, so it is destroyed first, while the server is still running.
    GlobalHotKey key;
    int first = 0, second = 0;
    ASSERT_TRUE(key.registerAction([&] { ++first; })) << key.error();

    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    ASSERT_TRUE(spinUntil([&] { return first == 1; }));
    // Not the chord: nothing.
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+s"}));
    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+d"}));
    // Checked at once, the count would still be 1 even if a wrong press were on its way.
    settle();
    EXPECT_EQ(first, 1);

    // A second registration replaces the action and keeps the grab.
    ASSERT_TRUE(key.registerAction([&] { ++second; }));
    // No lock is switched off again, so the last pass has Num Lock and Caps Lock on together. X
    // matches a grab's modifiers exactly, lock bits included, so each combination needs its own
    // proof.
    for (const char* lock : {"", "Num_Lock", "Caps_Lock"}) {
        if (*lock) {
            ASSERT_TRUE(x.xdotool({"key", lock}));  // toggles the lock on
        }
        int before = second;
        ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
        EXPECT_TRUE(spinUntil([&] { return second == before + 1; })) << "with " << lock;
    }
    // `spinUntil` stops as soon as the count fits; a press that fired twice would show only after
    // this pause. Three passes must give exactly 3.
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
}

TEST(GlobalHotKey, ASecondHolderIsToldCleanlyAndTheFirstKeepsWorking) {
    app();
    XSession x({.windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    // Two holders in one process stand in for two programs: X refuses a key combination that
    // another client has already grabbed.
    GlobalHotKey owner, late;
    int owned = 0, stolen = 0;
    ASSERT_TRUE(owner.registerAction([&] { ++owned; }));
    EXPECT_FALSE(late.registerAction([&] { ++stolen; }));
    EXPECT_FALSE(late.grabbed());
    EXPECT_NE(late.error().find("held by another program"), std::string::npos) << late.error();

    ASSERT_TRUE(x.xdotool({"key", "ctrl+alt+super+s"}));
    EXPECT_TRUE(spinUntil([&] { return owned == 1; }));
    settle();
    EXPECT_EQ(stolen, 0);
}

TEST(GlobalHotKey, NoDisplayIsAFailureNotACrash) {
    app();
    // Construction alone reports nothing here; the failure is read from `registerAction` and
    // `error()`.
    GlobalHotKey key(":999");
    EXPECT_FALSE(key.registerAction([] {}));
    EXPECT_FALSE(key.error().empty());
}

TEST(GlobalHotKey, AServerThatGoesAwayIsLetGoOf) {
    app();
    // Held by pointer so that the server can be ended while the hot key still exists.
    auto x = std::make_unique<XSession>(orvane::test::XSessionOptions{.windowManager = false});
    ASSERT_TRUE(x->ok()) << x->error();
    GlobalHotKey key;
    ASSERT_TRUE(key.registerAction([] {}));
    EXPECT_TRUE(key.listening());
    x.reset();  // the server ends
    // The loss is noticed while the event loop runs, so the state and the message are checked only
    // after this wait.
    EXPECT_TRUE(spinUntil([&] { return !key.listening(); }));
    EXPECT_FALSE(key.grabbed());
    EXPECT_NE(key.error().find("X connection"), std::string::npos) << key.error();
}

// The repeat filter over event sequences, both ways a server reports auto-repeat.
TEST(GlobalHotKey, AutoRepeatCountsAsOnePress) {
    app();
    XSession x({.windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    GlobalHotKey key;
    ASSERT_TRUE(key.registerAction([] {}));
    // Key codes depend on the server's keyboard map, so the chord is taken from the registered
    // key, although the events below are fed to `classify` by hand.
    const uint8_t k = key.keycode();
    const uint16_t m = key.modifiers();
    using S = GlobalHotKey::Seen;
    struct Event {
        bool press;
        uint32_t time;
        S want;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // A press is a repeat if the key is still down, as at 40 in the first case, or if it carries
    // the same time as the release before it, as at 40 in the second. A press at 200 after a
    // release at 80 is new. The filter's state runs on between cases, so the first has to end with
    // a release.
    for (const Case& c : {
             Case{"detectable repeat", {{true, 10, S::press}, {true, 40, S::repeat}, {true, 70, S::repeat},
                                        {false, 80, S::release}, {true, 200, S::press},
                                        {false, 220, S::release}}},
             Case{"release/press pairs", {{true, 10, S::press}, {false, 40, S::release}, {true, 40, S::repeat},
                                          {false, 70, S::release}, {true, 70, S::repeat}, {false, 90, S::release},
                                          {true, 300, S::press}}},
         }) {
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            EXPECT_EQ(key.classify(e.press, k, m, e.time), e.want) << c.name << " event " << i;
        }
    }
    // The key is still down from the press at 300, yet a different key or modifier set is `other`,
    // not a repeat.
    EXPECT_EQ(key.classify(true, uint8_t(k + 1), m, 500), S::other);
    EXPECT_EQ(key.classify(true, k, uint16_t(m | 1u), 600), S::other);   // with Shift
    EXPECT_EQ(key.classify(true, k, uint16_t(m & ~4u), 700), S::other);  // without Ctrl
}

}  // namespace
