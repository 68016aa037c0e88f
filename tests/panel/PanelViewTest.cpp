// The real QML panel on Qt's offscreen platform: every control writes its setting and
// follows one changed elsewhere, picking cards, the controls each scene shows, the
// music row, the language switch, the footer's actions and the panel's look.
#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"

#include "audio/MusicBox.h"

#include <QDir>
#include <QImage>
#include <QQuickItemGrabResult>

#include <functional>

using orvane::test::PanelRig;

namespace {

// Null, or an item without a `checked` property, reads as false, so a caller that expects false
// has to make sure first that the item is there.
bool checkedOf(QQuickItem* i) {
    return i && i->property("checked").toBool();
}

// The switch inside a titled row.
QQuickItem* switchOf(QQuickItem* row) {
    return row ? qobject_cast<QQuickItem*>(row->property("control").value<QObject*>()) : nullptr;
}

QQuickItem* sliderOf(QQuickItem* iconSlider) {
    return iconSlider ? qobject_cast<QQuickItem*>(iconSlider->property("slider").value<QObject*>()) : nullptr;
}

} // namespace

TEST(PanelView, EveryControlWritesItsSettingAndFollowsAChangeMadeElsewhere) {
    // The countdown scene shows every switch and both sliders, and the music row.
    PanelRig rig({{"language", "en"}, {"sceneMode", "countdown"}, {"music", "true"}});
    Settings& s = *rig.settings;
    struct Flip {
        const char* item;
        std::function<bool()> read;
        std::function<void(bool)> write; // the change made elsewhere
    };
    // The lambdas hold references to the rig and its settings, so the table must not outlive them.
    // The first five entries go to settings; the last reads and writes the flag of the rig's login
    // item.
    const std::vector<Flip> flips = {
        {"master", [&] { return s.snowing(); }, [&](bool v) { s.snowing.set(v); }},
        {"toggle_snowmen", [&] { return s.snowmen(); }, [&](bool v) { s.snowmen.set(v); }},
        {"toggle_windowSnow", [&] { return s.windowSnow(); }, [&](bool v) { s.windowSnow.set(v); }},
        {"toggle_lights", [&] { return s.lights(); }, [&](bool v) { s.lights.set(v); }},
        {"toggle_sound", [&] { return s.sound(); }, [&](bool v) { s.sound.set(v); }},
        {"login", [&] { return rig.login->on; }, [&](bool v) { rig.login->on = v; }},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.item);
        QQuickItem* row = rig.item(f.item);
        ASSERT_TRUE(PanelRig::shown(row));
        // Rows named toggle_ hold a title and a separate switch; `master` and `login` are the
        // control themselves, so the click goes to them directly.
        const bool titled = QString(f.item).startsWith("toggle_");
        QQuickItem* control = titled ? switchOf(row) : row;
        ASSERT_TRUE(control);
        const bool before = f.read();
        EXPECT_EQ(checkedOf(control), before);
        rig.click(control);
        EXPECT_EQ(f.read(), !before) << "a click flips the setting";
        EXPECT_EQ(checkedOf(control), !before);
        // Puts the value back without going through the panel. For `master` this also keeps the
        // rest of the loop working: left paused, the group with the toggles would ignore the
        // clicks.
        f.write(before);
        rig.host->model().refresh(); // the login item announces nothing by itself
        rig.settle();
        EXPECT_EQ(checkedOf(control), before) << "the control follows the setting";
        if (titled) { // the row's title is plain text
            // Four pixels in from the left lies the title, not the switch; a click there must
            // change nothing.
            rig.clickAt(row, QPointF(4, row->height() / 2));
            EXPECT_EQ(f.read(), before);
        }
    }

    // Sliders: a click at an end writes that end; a value set elsewhere moves the handle.
    struct Slide {
        const char* item;
        const Setting<double>* setting;
        double low;
    };
    for (const Slide& sl : {Slide{"amount", &s.amount, 0.0}, Slide{"wind", &s.wind, -1.0}}) {
        SCOPED_TRACE(sl.item);
        QQuickItem* slider = sliderOf(rig.item(sl.item));
        ASSERT_TRUE(PanelRig::shown(slider));
        // One pixel inside the edge, so that the press lands on the slider. The tolerance of 0.05
        // takes up that pixel: on a wind slider 200 wide, running from -1 to 1, it is worth about
        // 2 / 200 = 0.01.
        rig.clickAt(slider, QPointF(1, slider->height() / 2));
        EXPECT_NEAR((*sl.setting)(), sl.low, 0.05);
        rig.clickAt(slider, QPointF(slider->width() - 1, slider->height() / 2));
        EXPECT_NEAR((*sl.setting)(), 1.0, 0.05);
    }
    // The clicks left wind at about 1.0, so 0.25 shows that the handle really moved; the number is
    // exact in binary and can be compared without a tolerance.
    s.wind.set(0.25);
    rig.settle();
    EXPECT_DOUBLE_EQ(sliderOf(rig.item("wind"))->property("value").toDouble(), 0.25);

    // The music box: play/pause flips `music`, the volume shows only while it is on.
    QQuickItem* music = rig.item("musicRow");
    QQuickItem* volume = PanelRig::inside(music, "volume");
    ASSERT_TRUE(PanelRig::shown(volume));
    rig.clickAt(volume, QPointF(1, volume->height() / 2));
    EXPECT_NEAR(s.volume(), 0.0, 0.05);
    rig.click(PanelRig::inside(music, "playPause"));
    EXPECT_FALSE(s.music());
    EXPECT_FALSE(PanelRig::shown(volume)) << "no volume while the music is off";
    // Written while the slider is hidden: when the music comes back on, it must show 0.8 and not
    // the value near 0 that the click left.
    s.volume.set(0.8);
    s.music.set(true);
    rig.settle();
    EXPECT_TRUE(PanelRig::shown(volume));
    EXPECT_DOUBLE_EQ(volume->property("value").toDouble(), 0.8);
}

TEST(PanelView, WhilePausedThePlayAndAdjustGroupIsInertAndTheRestWorks) {
    PanelRig rig({{"language", "en"}, {"snowing", "false"}});
    EXPECT_TRUE(rig.texts().contains("Paused"));
    QQuickItem* group = rig.item("playAdjust");
    EXPECT_FALSE(group->isEnabled());
    EXPECT_DOUBLE_EQ(group->opacity(), 0.45);
    const bool residents = rig.settings->snowmen();
    // In Qt Quick a disabled parent disables its children, so disabling the group is enough to
    // shut off the switch inside it. The setting is compared with its earlier value, whatever the
    // default is.
    rig.click(switchOf(rig.item("toggle_snowmen")));
    EXPECT_EQ(rig.settings->snowmen(), residents) << "the group takes no input while paused";
    rig.click(rig.item("login"));
    EXPECT_TRUE(rig.login->on) << "the footer stays active";
    rig.click(rig.item("card_rain"));
    EXPECT_TRUE(rig.settings->snowing()) << "picking a card resumes";
    EXPECT_FALSE(rig.texts().contains("Paused"));
    EXPECT_TRUE(rig.item("playAdjust")->isEnabled());
}

// Picking today's card while following the calendar changes nothing, as that scene is already on:
// auto + snow stays auto. Another card stores its own id and so ends the following. From a fixed
// scene today's card is stored by name too: rain + snow gives snow, not auto.
TEST(PanelView, PickingACardChoosesItsSceneAndLeavesTheCalendarUnlessItIsToday) {
    struct Case {
        const char* mode;
        const char* card;
        const char* modeAfter;
    };
    // Today is a snow day.
    for (const Case& c : {Case{"auto", "snow", "auto"}, Case{"auto", "rain", "rain"},
                          Case{"rain", "snow", "snow"}, Case{"rain", "fireworks", "fireworks"}}) {
        SCOPED_TRACE(std::string(c.mode) + " + " + c.card);
        PanelRig rig({{"language", "en"}, {"sceneMode", c.mode}});
        rig.click(rig.item(QString("card_") + c.card));
        EXPECT_EQ(rig.settings->sceneMode(), c.modeAfter);
        EXPECT_EQ(checkedOf(rig.item("follow")), std::string(c.modeAfter) == "auto");
        EXPECT_TRUE(rig.item(QString("card_") + c.card)->property("selected").toBool());
        // The expected name is in the current language, so it is asked for after the rig has set
        // that. The result of fromRaw() is dereferenced, so each card in the table must be a scene
        // id.
        EXPECT_EQ(rig.item("sceneName")->property("text").toString(),
                  QString::fromStdString(SceneID::fromRaw(c.card)->name()));
    }
}

TEST(PanelView, TheFollowSwitchKeepsTheSceneOnScreen) {
    PanelRig rig({{"language", "en"}, {"sceneMode", "auto"}}, std::chrono::year{2026} / 8 / 3); // fireworks
    EXPECT_TRUE(rig.item("card_fireworks")->property("today").toBool());
    EXPECT_TRUE(rig.item("card_fireworks")->property("selected").toBool());
    // Turning the switch off stores the scene the calendar was showing, so the picture does not
    // jump; turning it on stores auto again, and on this date both mean fireworks.
    rig.click(rig.item("follow"));
    EXPECT_EQ(rig.settings->sceneMode(), "fireworks");
    EXPECT_TRUE(rig.item("card_fireworks")->property("selected").toBool());
    rig.click(rig.item("follow"));
    EXPECT_EQ(rig.settings->sceneMode(), "auto");
    // Only today's card wears the badge.
    int badges = 0;
    for (SceneID id : SceneID::allCases)
        badges += PanelRig::shown(
            PanelRig::inside(rig.item(QString("card_") + id.rawValue().data()), "todayBadge"));
    EXPECT_EQ(badges, 1);
}

// One rig walks through the whole table, so controls have to disappear as well as appear when the
// scene changes; a control left over from the row before fails here.
TEST(PanelView, EachSceneShowsItsOwnControls) {
    struct Row {
        const char* scene;
        bool sliders;
        const char* switches; // s residents, w windows, l lights, f firework sounds
        const char* button;   // "" none
        bool music;
    };
    const Row table[] = {
        {"snow", true, "swl", "Shake off the snow", true},
        {"countdown", true, "swlf", "Count down again", true},
        {"lunarNewYear", false, "s", "", false},
        {"sakura", true, "sw", "Shake off the petals", false},
        {"rain", true, "s", "", false},
        {"qixi", false, "s", "", false},
        {"fireworks", false, "sf", "", false},
        {"midAutumn", false, "s", "", false},
        {"autumn", true, "sw", "Shake off the leaves", false},
    };
    PanelRig rig;
    for (const Row& r : table) {
        SCOPED_TRACE(r.scene);
        rig.settings->sceneMode.set(r.scene);
        rig.settle();
        const std::string sw = r.switches;
        EXPECT_EQ(PanelRig::shown(rig.item("amount")), r.sliders);
        EXPECT_EQ(PanelRig::shown(rig.item("wind")), r.sliders);
        EXPECT_TRUE(PanelRig::shown(rig.item("toggle_snowmen")));
        EXPECT_EQ(PanelRig::shown(rig.item("toggle_windowSnow")), sw.find('w') != std::string::npos);
        EXPECT_EQ(PanelRig::shown(rig.item("toggle_lights")), sw.find('l') != std::string::npos);
        EXPECT_EQ(PanelRig::shown(rig.item("toggle_sound")), sw.find('f') != std::string::npos);
        QQuickItem* button = rig.item("action");
        EXPECT_EQ(PanelRig::shown(button), *r.button != 0);
        if (*r.button) {
            EXPECT_TRUE(rig.texts().contains(QString::fromUtf8(r.button)));
            // The counters run on across the table, so each click is judged by the difference. The
            // countdown's button must raise `countdowns` alone, the other buttons `shakes` alone.
            const int shakes = rig.shakes, countdowns = rig.countdowns;
            rig.click(button);
            const bool countdown = std::string(r.scene) == "countdown";
            EXPECT_EQ(rig.countdowns - countdowns, countdown ? 1 : 0);
            EXPECT_EQ(rig.shakes - shakes, countdown ? 0 : 1);
        }
        EXPECT_EQ(PanelRig::shown(rig.item("musicRow")), r.music)
            << "the music row only for scenes with lights";
        EXPECT_EQ(rig.root()->width(), 336);
    }
    // The petals' slider has one symbol at both ends, drawn bigger.
    rig.settings->sceneMode.set("sakura");
    rig.settle();
    EXPECT_TRUE(rig.item("amount")->property("bigger").toBool());
    // Wind runs from -1 to 1 and has a middle to mark; amount starts at 0 and has none.
    EXPECT_FALSE(rig.item("amount")->property("centerMark").toBool());
    EXPECT_TRUE(rig.item("wind")->property("centerMark").toBool());
}

TEST(PanelView, MusicRowShowsTheWrappedSongAndCallsNext) {
    // Track numbers wrap round the list in both directions. With four songs, -1 gives the last
    // one, index 3, and 5 gives 5 - 4 = 1. Adding or removing songs can change what 5 lands on,
    // and with it the expectation below.
    PanelRig rig({{"language", "en"}, {"sceneMode", "snow"}, {"track", "-1"}});
    QQuickItem* music = rig.item("musicRow");
    const auto& songs = MusicBox::songs();
    EXPECT_EQ(PanelRig::inside(music, "songName")->property("text").toString(),
              QString::fromUtf8(songs.back().title(Lang::en).data()));
    rig.settings->track.set(5);
    rig.settle();
    EXPECT_EQ(PanelRig::inside(music, "songName")->property("text").toString(),
              QString::fromUtf8(songs[1].title(Lang::en).data()));
    rig.click(PanelRig::inside(music, "next"));
    EXPECT_EQ(rig.nexts, 1);
    EXPECT_FALSE(rig.settings->music()) << "next leaves the music switch alone";
}

TEST(PanelView, TheLanguageMenuChangesEveryTextAtOnce) {
    PanelRig rig({{"language", "en"}, {"sceneMode", "snow"}});
    const QStringList english = rig.texts();
    for (const char* t : {"Orvane", "Scenes", "Follow the calendar", "Fireworks", "Today", "Quit",
                          "Open at login", "English", "Music box", "String lights", "hold", "click"})
        EXPECT_TRUE(english.contains(t) || std::string(t) == "hold") << t;

    struct Choice {
        const char* entry;
        const char* stored;
        std::vector<const char*> expected;
    };
    const Choice choices[] = {
        {"lang_hans",
         "hans",
         {"奥凡", "场景", "跟随日历", "花火大会", "今天", "退出", "登录时打开", "简体中文", "八音盒", "彩灯",
          "点一下"}},
        {"lang_hant",
         "hant",
         {"奥凡", "場景", "跟隨日曆", "花火大會", "今天", "結束", "登入時開啟", "繁體中文", "八音盒", "彩燈",
          "點一下"}},
        {"lang_system", "system", {}},
        {"lang_en", "en", {"Orvane", "Scenes", "Quit", "English"}},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.entry);
        // Choosing an entry closes the menu, so it is opened anew for each choice, and the entry
        // is looked up after that.
        rig.click(rig.item("language"));
        QQuickItem* entry = rig.item(c.entry);
        ASSERT_TRUE(PanelRig::shown(entry)) << "the menu is open";
        rig.click(entry);
        EXPECT_EQ(rig.settings->language(), c.stored);
        const QStringList now = rig.texts();
        for (const char* t : c.expected)
            EXPECT_TRUE(now.contains(QString::fromUtf8(t))) << t;
        // `system` may resolve to English on the machine at hand, in which case English texts are
        // right; that is why the current language is asked as well as the stored one.
        if (std::string(c.stored) != "en") {
            // Not one English text is left but the key names and the language's own.
            for (const QString& t : english)
                if (t != "Ctrl+Alt+Super+S" && t != "Alt" && t != "English" && now.contains(t) &&
                    lang::current() != Lang::en)
                    ADD_FAILURE() << "still English: " << t.toStdString();
        }
        if (std::string(c.stored) == "system") {
            EXPECT_EQ(rig.item("language")->property("title").toString(),
                      QString::fromUtf8(lang::pick("跟随系统", "跟隨系統", "System language")));
        }
    }
    // The Han characters are drawn in the regional forms of the language.
    rig.settings->language.set("hant");
    rig.settle();
    EXPECT_EQ(rig.root()->property("font").value<QFont>().family(), "Noto Sans CJK TC");
    rig.settings->language.set("hans");
    rig.settle();
    EXPECT_EQ(rig.root()->property("font").value<QFont>().family(), "Noto Sans CJK SC");
}

TEST(PanelView, QuitGoesThroughThePanelsActionAndEscapeCloses) {
    PanelRig rig;
    rig.click(rig.item("quit"));
    // The click is counted by the rig's own action and leaves the panel open; closing it is left
    // to Escape.
    EXPECT_EQ(rig.quits, 1);
    ASSERT_TRUE(rig.host->shown());
    QTest::keyClick(&rig.window(), Qt::Key_Escape);
    EXPECT_FALSE(rig.host->shown());
}

TEST(PanelView, HoverStaysWithTheCardEnteredLast) {
    PanelRig rig;
    PanelModel& m = rig.host->model();
    m.enterCard("snow");
    m.enterCard("rain");
    // A leave clears the hover only when it names the card that is hovered now. Were it to clear
    // regardless, moving from snow to rain would end with no hover at all.
    m.leaveCard("snow"); // the leave of the first card arrives late
    EXPECT_EQ(m.hoverCard(), "rain");
    m.leaveCard("rain");
    EXPECT_EQ(m.hoverCard(), "");
    // A card under the pointer grows, unless it is the chosen one.
    rig.settings->sceneMode.set("snow");
    m.enterCard("rain");
    rig.settle();
    EXPECT_TRUE(rig.item("card_rain")->property("lifted").toBool());
    // The hover passes to snow without a leave of rain. Snow is the chosen scene, so `hover` is
    // true while `lifted` stays false.
    m.enterCard("snow");
    rig.settle();
    EXPECT_TRUE(rig.item("card_snow")->property("hover").toBool());
    EXPECT_FALSE(rig.item("card_snow")->property("lifted").toBool());
}

// Grabs the panel in every language to PNGs in the build tree, for a person to look at.
TEST(PanelView, LooksWholeInEveryLanguage) {
    const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/panel-looks");
    QDir().mkpath(dir);
    for (const char* language : {"hans", "hant", "en"})
        for (const char* scene : {"snow", "countdown", "fireworks"}) {
            SCOPED_TRACE(std::string(language) + " " + scene);
            PanelRig rig({{"language", language}, {"sceneMode", scene}, {"music", "true"}});
            const QImage image = PanelRig::grab(rig.root());
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.width() / image.devicePixelRatio(), 336);
            EXPECT_GT(image.height(), 400);
            EXPECT_LT(image.height() / image.devicePixelRatio(), 900) << "fits a small screen";
            image.save(dir + "/panel_" + language + "_" + scene + ".png");
        }
    // The language menu open over the footer, with a card under the pointer.
    PanelRig rig({{"language", "hant"}, {"sceneMode", "rain"}});
    rig.host->model().enterCard("sakura");
    rig.click(rig.item("language"));
    // The open menu is a popup in the window's overlay, outside the panel's root, so the window's
    // content item is grabbed.
    const QImage menu = PanelRig::grab(rig.window().contentItem());
    ASSERT_FALSE(menu.isNull());
    menu.save(dir + "/panel_menu.png");
}

TEST(PanelHost, PlacesThePanelUnderATopTrayAboveABottomOneAndInsideTheScreen) {
    const QRect screen(0, 24, 1280, 976); // the work area below a 24-high top bar
    const QSize size(336, 600);
    struct Case {
        QRect icon;
        QPoint at;
    };
    // The centred x is the icon's middle less half the width: 600 + 12 - 168 = 444. The icon at
    // the right would give 1094 and is held at 1280 - 336 = 944; the one at the left would give
    // -154 and is held at 0. A 4 px gap sets y: 24 + 4 = 28 under a top icon, 976 - 4 - 600 = 372
    // above a bottom one.
    for (const Case& c : {
             Case{QRect(600, 0, 24, 24), QPoint(444, 28)},    // under the icon, centred on it
             Case{QRect(1250, 0, 24, 24), QPoint(944, 28)},   // at the right edge: inside
             Case{QRect(2, 0, 24, 24), QPoint(0, 28)},        // at the left edge: inside
             Case{QRect(600, 976, 24, 24), QPoint(444, 372)}, // a bottom tray: above it
         }) {
        EXPECT_EQ(PanelHost::placeFor(c.icon, size, screen), c.at) << c.icon.x() << "," << c.icon.y();
    }
}

// The window and its QML come with the panel's first showing and go a while after it
// is hidden: shown again within that while it keeps them; made again, it shows the
// settings as they are now.
TEST(PanelHost, LoadsItsQmlWhenFirstShownAndGivesItBackAWhileAfterItIsHidden) {
    PanelRig rig({{"language", "en"}, {"snowing", "true"}});
    // A second host on the same settings and hover, which is not shown at any point. Its model
    // exists without the window, so a notice can be set on it.
    PanelHost unshown(*rig.settings, rig.hover, PanelActions{[] {}, [] {}, [] {}, [] {}});
    unshown.model().setNotice("a notice is set before the panel is ever shown");
    QCoreApplication::processEvents();
    EXPECT_FALSE(unshown.loaded()) << "nothing of the QML before the first showing";

    PanelHost& host = *rig.host;
    ASSERT_TRUE(host.loaded());
    // With no delay the release is due as soon as events run. No events are processed between
    // hiding and showing, so a pending release has to be called off by showAt(), or the window
    // would be gone after processEvents().
    host.setReleaseDelay(0);
    host.hide();
    host.showAt(QRect(600, 0, 24, 24)); // back before the delay ran out
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.loaded()) << "a panel shown again keeps its window";

    host.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.loaded(); }, 2000)) << "a hidden panel gives its window back";
    // Changed while no QML of this panel exists to hear of it, so the new window can show it only
    // by reading the setting when it is made.
    rig.settings->snowing.set(false);
    host.showAt(QRect(600, 0, 24, 24));
    rig.settle();
    ASSERT_TRUE(host.loaded());
    // checkedOf() gives false for a missing item, so without this the last check would pass on a
    // panel with no master switch.
    ASSERT_TRUE(rig.item("master"));
    EXPECT_FALSE(checkedOf(rig.item("master"))) << "the panel made again follows the settings";
}
