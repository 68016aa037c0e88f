// The application shell without a desktop (Qt's offscreen platform, a music box on
// an offline output): the first-run welcome and its timings, the delayed opening,
// the panel's next-melody action, and the settings-to-music wiring.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "audio/MusicBox.h"
#include "core/Lang.h"
#include "core/Settings.h"
#include "panel/PanelHost.h"
#include "panel/PanelModel.h"

#include <QApplication>
#include <QQuickItem>
#include <QSystemTrayIcon>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, std::string>;

// One QApplication serves the whole test process: the first call builds it and nothing deletes it.
// argc and argv are static because Qt keeps referring to them for as long as the application
// lives.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = [] {
        // Must come before the constructor, which chooses the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A delegate over in-memory settings, with its delayed work held for the test to run.
struct Shell {
    // Member order matters: members are destroyed from the last up, so the delegate goes first,
    // while the settings it was given and the env and pending its callbacks use still exist.
    std::unique_ptr<Settings> settings;
    std::map<std::string, std::string> env;
    struct Pending {
        int ms;
        std::function<void()> work;
    };
    std::vector<Pending> pending;
    std::unique_ptr<AppDelegate> delegate;

    // The callbacks below hold this, so a Shell must stay where it was built. tweak runs after the
    // defaults are set and before the delegate is made, so it can override any of them.
    explicit Shell(std::map<std::string, std::string> stored = {}, std::map<std::string, std::string> environment = {},
                   std::function<void(AppDelegate::Options&)> tweak = {})
        : env(std::move(environment)) {
        app();
        auto store = std::make_unique<MemorySettingsStore>();
        // Written before Settings takes the store, so the delegate starts on these values as if an
        // earlier run had saved them.
        for (auto& [k, v] : stored) store->write(k, v);
        settings = std::make_unique<Settings>(std::move(store));
        AppDelegate::Options o;
        o.install = false;
        o.controller = false;
        o.hotKey = false;
        // Keeps the delay and the work instead of starting a timer, so a test can check the
        // milliseconds and run the work without waiting.
        o.after = [this](int ms, std::function<void()> work) { pending.push_back({ms, std::move(work)}); };
        o.getenv = [this](const char* name) -> const char* {
            auto it = env.find(name);
            // Null for an unset name, as with the C getenv. The pointer leads into env, so it
            // holds only while that entry is unchanged.
            return it == env.end() ? nullptr : it->second.c_str();
        };
        o.makeMusic = [] {
            MusicBox::Options m;
            m.output = offlineOutputs(48000, [](OfflineOutput&) {});
            return std::make_unique<MusicBox>(m);
        };
        if (tweak) tweak(o);
        delegate = std::make_unique<AppDelegate>(*settings, o);
    }
    void runPending() {
        // The queue is emptied first: work that asks for another delay while running then lands in
        // pending for the next call and does not disturb this loop.
        auto due = std::move(pending);
        pending.clear();
        for (auto& p : due) p.work();
    }
};

}  // namespace

TEST(AppDelegate, WelcomeOpensThePanelOnlyOnTheFirstLaunchOrWhenAsked) {
    struct Case {
        const char* welcomed;  // the stored value; null: none
        bool openPanel;
        std::optional<int> delayMs;  // none: the panel is never opened by itself
    };
    const Case cases[] = {
        {nullptr, false, 14000},
        {nullptr, true, 14000},  // a first launch stays a first launch
        {"true", false, std::nullopt},
        {"true", true, 1200},
        {"1", false, std::nullopt},
        {"false", false, 14000},  // stored, but not welcomed
        {"false", true, 14000},
        {"maybe", false, 14000},  // unreadable: the default, not welcomed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "welcomed " << (k.welcomed ? k.welcomed : "(none)") << ", ORVANE_OPEN_PANEL "
                                        << k.openPanel);
        std::map<std::string, std::string> stored, env;
        if (k.welcomed) stored["welcomed"] = k.welcomed;
        if (k.openPanel) env["ORVANE_OPEN_PANEL"] = "1";
        Shell s(stored, env);
        ASSERT_TRUE(s.delegate->launch());
        // launch() marks the welcome as done: "false", "maybe" and no value all end as "true". A
        // stored "1" already means true and must keep its spelling.
        const bool alreadyTrue = k.welcomed && std::string(k.welcomed) == "1";  // left as it is
        EXPECT_EQ(s.settings->store().read("welcomed"), std::optional<std::string>(alreadyTrue ? "1" : "true"));
        EXPECT_FALSE(s.delegate->panelShown()) << "nothing opens before the delay";
        // With no delay expected nothing may even be queued, which rules out a late opening as
        // well.
        if (!k.delayMs) {
            EXPECT_TRUE(s.pending.empty());
            continue;
        }
        // pending[0] is read next, so a wrong count must end the test here. runPending then takes
        // the place of the wait.
        ASSERT_EQ(s.pending.size(), 1u);
        EXPECT_EQ(s.pending[0].ms, *k.delayMs);
        s.runPending();
        EXPECT_TRUE(s.delegate->panelShown());
    }
}

TEST(AppDelegate, DelayedOpeningLeavesAPanelTheUserOpenedOpen) {
    Shell s(Values{{"welcomed", "true"}}, Values{{"ORVANE_OPEN_PANEL", ""}});
    ASSERT_TRUE(s.delegate->launch());
    // The user's opening comes between launch and the delayed work, so that work would meet a
    // panel already shown; if it toggled, the panel would close.
    s.delegate->togglePanel();
    ASSERT_TRUE(s.delegate->panelShown());
    s.runPending();
    EXPECT_TRUE(s.delegate->panelShown()) << "the delayed opening must not close it";

    // Asking the running copy for the panel (orvane --panel) opens, never closes.
    s.delegate->reopen();
    EXPECT_TRUE(s.delegate->panelShown());
    // Closed once, so that the next reopen is tested from the hidden state too.
    s.delegate->togglePanel();
    EXPECT_FALSE(s.delegate->panelShown());
    s.delegate->reopen();
    EXPECT_TRUE(s.delegate->panelShown());
}

TEST(AppDelegate, NextTrackWrapsAndPlaysOnlyWhenMusicSnowingAndLightsHold) {
    // The wrap case follows the length of the song list, so adding a song needs no change here.
    const int64_t songs = int64_t(MusicBox::songs().size());
    struct Case {
        int64_t track;
        bool music, snowing;
        const char* scene;
        bool locked;
        int64_t next;
        bool plays;
    };
    const Case cases[] = {
        {songs - 1, true, true, "snow", false, 0, true},  // after the last song, the first
        {0, true, true, "snow", false, 1, true},
        {1, true, true, "snow", true, 2, true},           // locked: the user asked, so it plays
        {2, false, true, "snow", false, 3, false},
        {2, true, false, "snow", false, 3, false},
        {2, true, true, "sakura", false, 3, false},       // a scene without lights
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "track " << k.track << " scene " << k.scene);
        Shell s(Values{{"welcomed", "true"}, {"sceneMode", k.scene}});
        ASSERT_TRUE(s.delegate->launch());
        s.settings->track.set(k.track);
        s.settings->snowing.set(k.snowing);
        s.delegate->setLocked(k.locked);
        s.settings->music.set(k.music);
        // Music started by the set-up is stopped, so playing() afterwards answers for nextTrack
        // alone.
        if (s.delegate->music().playing()) s.delegate->music().stop();
        s.delegate->actions().nextTrack();
        EXPECT_EQ(s.settings->track(), k.next);
        EXPECT_EQ(s.delegate->music().playing(), k.plays);
        if (k.plays) {
            EXPECT_EQ(s.delegate->music().current(), int(k.next));
        }
    }
}

TEST(AppDelegate, MusicFollowsTheSettingsLockAndSleep) {
    Shell s(Values{{"welcomed", "true"}, {"sceneMode", "snow"}});
    ASSERT_TRUE(s.delegate->launch());
    MusicBox& box = s.delegate->music();
    EXPECT_FALSE(box.playing()) << "music is off by default";

    s.settings->music.set(true);
    EXPECT_FALSE(box.playing()) << "the change is applied after it is complete, not inside it";
    // One turn of the event loop applies the setting. The lock and display calls below act at once
    // and need none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.playing());

    s.delegate->setLocked(true);
    EXPECT_FALSE(box.playing());
    s.delegate->setLocked(false);
    EXPECT_TRUE(box.playing());
    s.delegate->setDisplayAsleep(true);
    EXPECT_FALSE(box.playing());
    s.delegate->setDisplayAsleep(false);
    EXPECT_TRUE(box.playing());

    // The hot key's pause stops the music with the scene.
    s.delegate->pause();
    EXPECT_FALSE(s.settings->snowing());
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.playing());
    // pause() works as a switch: the first call turned snowing off, this one turns it on again,
    // and the music follows after the event loop's turn.
    s.delegate->pause();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.playing());

    // A scene without lights silences it.
    s.settings->sceneMode.set("rain");
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.playing());
}

TEST(AppDelegate, VolumeReachesTheSynthesiserAtOnceEvenWhenSilent) {
    Shell s(Values{{"welcomed", "true"}, {"volume", "0.3"}});
    ASSERT_TRUE(s.delegate->launch());
    auto volume = [&] {
        // The level is read under the synthesiser's own lock, and the returned copy is made before
        // the guard lets go.
        std::lock_guard<std::mutex> held(s.delegate->music().synth.lock);
        return s.delegate->music().synth.volume;
    };
    EXPECT_FLOAT_EQ(volume(), 0.3f);
    ASSERT_FALSE(s.delegate->music().playing());
    s.settings->volume.set(0.8);
    // There is no event loop turn in between: unlike the music switch, the volume must not wait
    // for one, and 0.8 arrives though nothing plays.
    EXPECT_FLOAT_EQ(volume(), 0.8f);
}

TEST(AppDelegate, BoxMovingOnByItselfUpdatesTheTrackSetting) {
    Shell s(Values{{"welcomed", "true"}});
    ASSERT_TRUE(s.delegate->launch());
    ASSERT_TRUE(s.delegate->music().onTrackChange);
    // Calls the box's callback directly, as if it had moved on to song 2, so no song has to be
    // played through.
    s.delegate->music().onTrackChange(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.settings->track(), 2);
}

TEST(AppDelegate, LanguageRetitlesTheTrayIcon) {
    Shell s(Values{{"welcomed", "true"}, {"language", "en"}});
    ASSERT_TRUE(s.delegate->launch());
    ASSERT_NE(s.delegate->trayIcon(), nullptr);
    EXPECT_EQ(s.delegate->trayIcon()->toolTip(), "Orvane");
    s.settings->language.set("hans");
    QCoreApplication::processEvents();
    EXPECT_EQ(s.delegate->trayIcon()->toolTip(), QString::fromUtf8("奥凡"));
    s.settings->language.set("en");
}

// Without overlays the panel tells why; only a missing compositing manager is
// reported as one.
TEST(AppDelegate, WithoutOverlaysThePanelSaysWhy) {
    Shell s(Values{{"welcomed", "true"}, {"language", "en"}}, {}, [](AppDelegate::Options& o) {
        // Turns the controller on against a display that cannot be opened, so launch() succeeds
        // but no controller exists.
        o.controller = true;
        o.controllerOptions.display = ":9999";  // no such display
        o.controllerOptions.sound = false;
    });
    ASSERT_TRUE(s.delegate->launch());
    EXPECT_EQ(s.delegate->controller(), nullptr);
    ASSERT_FALSE(s.delegate->noOverlayReason().empty());
    EXPECT_NE(s.delegate->noOverlayReason(), Controller::kNoCompositor);
    ASSERT_NE(s.delegate->panel(), nullptr);
    const QString text = s.delegate->panel()->model().notice();
    EXPECT_TRUE(text.contains(QString::fromStdString(s.delegate->noOverlayReason()))) << text.toStdString();
    EXPECT_FALSE(text.contains("compositing")) << text.toStdString();
    s.settings->language.set("en");
}

// The panel's Quit ends the program's event loop, through the delegate's action.
TEST(AppDelegate, QuitInThePanelEndsTheProgram) {
    Shell s(Values{{"welcomed", "true"}, {"language", "en"}});
    ASSERT_TRUE(s.delegate->launch());
    s.delegate->togglePanel();
    ASSERT_TRUE(s.delegate->panelShown());
    // Runs only once exec() below has started the loop; a quit before that would have no loop to
    // end.
    QTimer::singleShot(0, [&] {
        QQuickItem* root = s.delegate->panel()->root();
        QQuickItem* quit = nullptr;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* i) {
            for (QQuickItem* c : i->childItems()) {
                if (c->objectName() == "quit") quit = c;
                look(c);
            }
        };
        look(root);
        // Without the item the loop is left to the 5 s timer, whose exit code 7 fails the test
        // instead of letting it hang.
        if (!quit) return;
        QMetaObject::invokeMethod(quit, "clicked");
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });  // Quit did nothing
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
