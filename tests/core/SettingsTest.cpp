/*
 * Runs Settings over an in-memory map: what an empty or damaged store loads as, how a set value
 * reaches the store, and who hears of a change. Each Settings from make() works on the fixture's
 * one map, so a second instance reads what the first wrote, as after a restart. Loading or setting
 * the language also changes the program-wide choice, which the fixture clears after each test.
 */
#include "core/Lang.h"
#include "core/Settings.h"
#include "support/SharedSettingsStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
// Takes the place of the desktop's login entry, so that a test can switch it without touching the
// real one.
struct FakeLoginItem final : LoginItem {
    bool on = false;
    bool enabled() const override { return on; }
    void setEnabled(bool v) override { on = v; }
};

class SettingsTest : public ::testing::Test {
protected:
    // The store gets a pointer to this map, so a test can fill it before make() and inspect it
    // afterwards. GoogleTest builds a new fixture for each test, so it starts out empty.
    std::map<std::string, std::string> file;
    Settings make() { return Settings(std::make_unique<orvane::test::SharedSettingsStore>(&file)); }
    void TearDown() override { lang::setChosen(std::nullopt); }
};
} // namespace

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
    Settings s = make();
    EXPECT_TRUE(s.snowing());
    EXPECT_DOUBLE_EQ(s.amount(), 0.45);
    EXPECT_DOUBLE_EQ(s.wind(), 0.12);
    EXPECT_TRUE(s.windowSnow());
    EXPECT_TRUE(s.snowmen());
    EXPECT_TRUE(s.lights());
    EXPECT_FALSE(s.music());
    EXPECT_DOUBLE_EQ(s.volume(), 0.55);
    EXPECT_EQ(s.track(), 0);
    EXPECT_EQ(s.sceneMode(), "auto");
    EXPECT_FALSE(s.sound());
    EXPECT_EQ(s.language(), "system");
    EXPECT_EQ(lang::chosen(), std::nullopt);
    EXPECT_TRUE(file.empty()) << "loading must not write";
}

TEST_F(SettingsTest, EverySetterWritesThroughAndReloads) {
    {
        // The scope ends this instance before the next one loads, so the values read back can only
        // have come through the map.
        Settings s = make();
        s.snowing.set(false);
        s.amount.set(0.8);
        s.wind.set(-0.25);
        s.track.set(-3);
        s.sceneMode.set("qixi");
        s.language.set("hant");
        s.volume.set(0.1);
    }
    EXPECT_EQ(file["snowing"], "false");
    EXPECT_EQ(file["sceneMode"], "qixi");
    Settings again = make();
    EXPECT_FALSE(again.snowing());
    EXPECT_DOUBLE_EQ(again.amount(), 0.8);
    EXPECT_DOUBLE_EQ(again.wind(), -0.25);
    EXPECT_DOUBLE_EQ(again.volume(), 0.1);
    EXPECT_EQ(again.track(), -3);
    EXPECT_EQ(again.chosenScene(), SceneID::qixi);
    EXPECT_EQ(lang::current(), Lang::hant);
}

TEST_F(SettingsTest, GarbageNonFiniteAndOutOfRangeValuesLoadSafely) {
    file = {{"snowing", "maybe"}, {"amount", "nan"},      {"wind", "7.5"},    {"volume", "0.3x"},
            {"track", "12abc"},   {"music", "true"},      {"lights", ""},     {"windowSnow", "inf"},
            {"sceneMode", "Snow"}, {"language", "klingon"}, {"sound", "1"}};
    Settings s = make();
    EXPECT_TRUE(s.snowing());          // default
    EXPECT_DOUBLE_EQ(s.amount(), 0.45);  // NaN -> default
    EXPECT_DOUBLE_EQ(s.wind(), 1.0);     // clamped into -1..1
    EXPECT_DOUBLE_EQ(s.volume(), 0.55);  // trailing garbage -> default
    EXPECT_EQ(s.track(), 0);
    // Music and sound are off by default, so finding them on shows that both "true" and "1" are
    // read as yes.
    EXPECT_TRUE(s.music());
    EXPECT_TRUE(s.lights());
    EXPECT_TRUE(s.windowSnow());
    EXPECT_TRUE(s.sound());
    // Unknown names are kept as stored but mean snow and the system language.
    EXPECT_EQ(s.sceneMode(), "Snow");
    EXPECT_EQ(s.chosenScene(), SceneID::snow);
    EXPECT_EQ(file["sceneMode"], "Snow");
    EXPECT_EQ(lang::chosen(), std::nullopt);

    // A finite number outside the range goes to the nearest end, -0.5 to 0 and 1e300 to 1. An
    // infinity is not clamped: "-inf" gives the default wind of 0.12, not -1.
    file = {{"amount", "-0.5"}, {"volume", "1e300"}, {"wind", "-inf"}};
    Settings t = make();
    EXPECT_DOUBLE_EQ(t.amount(), 0.0);
    EXPECT_DOUBLE_EQ(t.volume(), 1.0);
    EXPECT_DOUBLE_EQ(t.wind(), 0.12);
}

TEST_F(SettingsTest, AMelodyIndexLoadsOnlyWhenItFitsAnInt) {
    // The next-melody action adds one and the music box takes an int: an index at the
    // edge of 64 bits would overflow there. Negative indices are the music box's to wrap.
    const std::pair<const char*, int64_t> cases[] = {
        {"3", 3},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", 0},
        {"9223372036854775807", 0},
        {"-9223372036854775808", 0},
        {"99999999999999999999", 0},
    };
    // Both ends of the 32-bit range load unchanged. One step beyond, 2147483648, gives the default
    // 0 and is not clamped as an amount would be; the last case does not even fit 64 bits.
    for (const auto& [stored, expected] : cases) {
        file = {{"track", stored}};
        const Settings s = make();
        EXPECT_EQ(s.track(), expected) << stored;
    }
}

TEST_F(SettingsTest, SubscribersGetTheCurrentValueThenEachChangeAfterWillChange) {
    Settings s = make();
    std::vector<std::string> events;
    auto willChange = s.objectWillChange.connect([&] { events.push_back("will"); });
    // Subscribing reports the current value at once, hence the first "off". Setting true gives
    // "will" and then "on". After sub.reset() the second set adds only "will", because the other
    // connection is still held.
    auto sub = s.music.subscribe([&](bool v) { events.push_back(v ? "on" : "off"); });
    s.music.set(true);
    sub.reset();
    s.music.set(false);
    EXPECT_EQ(events, (std::vector<std::string>{"off", "will", "on", "will"}));
}

TEST_F(SettingsTest, LanguageSwitchesTextsAtOnceAndBack) {
    Settings s = make();
    s.language.set("hant");
    EXPECT_EQ(SceneID(SceneID::autumn).name(), "紅葉");
    s.language.set("en");
    EXPECT_EQ(SceneID(SceneID::autumn).name(), "Autumn Leaves");
    // "system" removes the explicit choice, so the language comes from the system again.
    s.language.set("system");
    EXPECT_EQ(lang::chosen(), std::nullopt);
    EXPECT_EQ(lang::current(), lang::system());
}

TEST_F(SettingsTest, ChosenSceneFollowsModeOrCalendar) {
    Settings s = make();
    s.sceneMode.set("countdown");
    EXPECT_EQ(s.chosenScene(), SceneID::countdown);
    s.sceneMode.set("auto");
    // Compared with the calendar's own answer for today, since the scene under "auto" changes with
    // the day the test runs.
    EXPECT_EQ(s.chosenScene(), SceneID::forDate(SceneID::today()));
}

TEST_F(SettingsTest, LaunchAtLoginGoesThroughTheLoginItemAndNotifies) {
    auto item = std::make_unique<FakeLoginItem>();
    // Taken before the move, because s owns the item from then on; the pointer is good only as
    // long as s lives.
    FakeLoginItem* raw = item.get();
    Settings s(std::make_unique<orvane::test::SharedSettingsStore>(&file), std::move(item));
    int notified = 0;
    auto c = s.objectWillChange.connect([&] { ++notified; });
    EXPECT_FALSE(s.launchAtLogin());
    s.setLaunchAtLogin(true);
    EXPECT_TRUE(raw->on);
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_EQ(notified, 1);

    // With no login item there is nothing to switch, so the setting stays off even after being
    // set.
    Settings without = make();
    without.setLaunchAtLogin(true);
    EXPECT_FALSE(without.launchAtLogin());
}

TEST_F(SettingsTest, CoachRecordsArePerSceneWriteThroughAndLoadSafely) {
    // Each entry is unusable in its own way: a negative count, trailing text, a word that is not a
    // yes, and a count too large for a 32-bit int. They load as 0 or false.
    file = {{"coach.rain.shown", "-4"}, {"coach.qixi.shown", "2x"}, {"coach.autumn.done", "yes"},
            {"coach.sakura.shown", "99999999999"}};
    {
        Settings s = make();
        EXPECT_EQ(s.coach(SceneID::rain).shown(), 0) << "a negative count is no count";
        EXPECT_EQ(s.coach(SceneID::qixi).shown(), 0);
        EXPECT_EQ(s.coach(SceneID::sakura).shown(), 0);
        EXPECT_FALSE(s.coach(SceneID::autumn).done());
        s.coach(SceneID::fireworks).shown.set(2);
        s.coach(SceneID::midAutumn).done.set(true);
    }
    // The key joins the scene's raw name and the field name, which keeps the records of different
    // scenes apart in one flat store.
    EXPECT_EQ(Settings::coachKey(SceneID::rain, "done"), "coach.rain.done");
    EXPECT_EQ(file["coach.fireworks.shown"], "2");
    EXPECT_EQ(file["coach.midAutumn.done"], "true");
    Settings again = make();
    EXPECT_EQ(again.coach(SceneID::fireworks).shown(), 2);
    EXPECT_TRUE(again.coach(SceneID::midAutumn).done());
    EXPECT_EQ(again.coach(SceneID::snow).shown(), 0) << "each scene keeps its own record";
    EXPECT_FALSE(again.coach(SceneID::fireworks).done());
}
