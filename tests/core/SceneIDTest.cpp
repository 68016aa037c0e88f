/*
 * Pins which scene a date gives, and the names, guide texts and labels the scenes show in three
 * languages. The calendar tests pass fixed dates, so their results do not depend on the day they
 * run. The text tests set the global language first and ask for the strings afterwards, because
 * the texts follow the language in force; their fixture then clears the choice so that it cannot
 * reach a later test.
 */
#include "core/Lang.h"
#include "core/SceneID.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono;

namespace {
// Does not validate: 2025-02-30 yields a year_month_day whose ok() is false, and a test below
// depends on being able to build it.
year_month_day ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

// One row of the calendar table. The expected scene is the plain enum value, so that a row can
// name it directly; the check wraps it in a SceneID to compare raw names.
struct DateCase {
    int y;
    unsigned m, d;
    SceneID::Value expected;
};

// The date in the form 2025-01-02 for the failure message, which would otherwise give two scene
// names and no hint of the row.
std::string show(const DateCase& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.y, c.m, c.d);
    return buf;
}
} // namespace

// Every boundary of every scene over three years, with the festival dates of the
// official Chinese calendar pinned (Lunar New Year 2027-02-06, Mid-Autumn 2027-09-15,
// Qixi 2027-08-08).
TEST(SceneCalendar, ChoosesTheSceneForEveryBoundary) {
    // Rows mostly sit on either side of a boundary, so a rule that is off by one day fails. In
    // 2025 the Chinese 1/1 is January 29: the eve, January 28, opens the scene, the 15th day,
    // February 12, is its last, and February 13 is snow again.
    const DateCase cases[] = {
        // New Year's Eve and Day win over everything.
        {2025, 1, 1, SceneID::countdown}, {2025, 1, 2, SceneID::snow}, {2025, 12, 30, SceneID::snow},
        {2025, 12, 31, SceneID::countdown}, {2026, 1, 1, SceneID::countdown}, {2027, 12, 31, SceneID::countdown},
        // Lunar New Year: the eve (day before 1/1) through the 15th.
        {2025, 1, 27, SceneID::snow}, {2025, 1, 28, SceneID::lunarNewYear}, {2025, 1, 29, SceneID::lunarNewYear},
        {2025, 2, 12, SceneID::lunarNewYear}, {2025, 2, 13, SceneID::snow},
        {2026, 2, 15, SceneID::snow}, {2026, 2, 16, SceneID::lunarNewYear}, {2026, 3, 3, SceneID::lunarNewYear},
        {2026, 3, 4, SceneID::snow},
        {2027, 2, 4, SceneID::snow}, {2027, 2, 5, SceneID::lunarNewYear}, {2027, 2, 6, SceneID::lunarNewYear},
        {2027, 2, 20, SceneID::lunarNewYear}, {2027, 2, 21, SceneID::snow},
        {2028, 1, 25, SceneID::lunarNewYear}, {2030, 2, 2, SceneID::lunarNewYear}, {2030, 2, 3, SceneID::lunarNewYear},
        // Spring and summer by the Gregorian calendar.
        {2025, 3, 14, SceneID::snow}, {2025, 3, 15, SceneID::sakura}, {2026, 3, 14, SceneID::snow},
        {2026, 3, 15, SceneID::sakura}, {2027, 4, 30, SceneID::sakura}, {2025, 5, 1, SceneID::rain},
        {2026, 6, 30, SceneID::rain}, {2025, 7, 20, SceneID::rain}, {2025, 7, 21, SceneID::fireworks},
        {2027, 7, 20, SceneID::rain}, {2027, 7, 21, SceneID::fireworks},
        // Qixi: Chinese 7/5 to 7/7.
        {2025, 8, 26, SceneID::fireworks}, {2025, 8, 27, SceneID::qixi}, {2025, 8, 29, SceneID::qixi},
        {2025, 8, 30, SceneID::fireworks}, {2026, 8, 16, SceneID::fireworks}, {2026, 8, 17, SceneID::qixi},
        {2026, 8, 20, SceneID::fireworks}, {2027, 8, 6, SceneID::qixi}, {2027, 8, 8, SceneID::qixi},
        {2027, 8, 9, SceneID::fireworks}, {2027, 8, 31, SceneID::fireworks}, {2027, 9, 1, SceneID::autumn},
        // Mid-Autumn: Chinese 8/12 to 8/17.
        {2025, 10, 2, SceneID::autumn}, {2025, 10, 3, SceneID::midAutumn}, {2025, 10, 8, SceneID::midAutumn},
        {2025, 10, 9, SceneID::autumn}, {2026, 9, 21, SceneID::autumn}, {2026, 9, 22, SceneID::midAutumn},
        {2026, 9, 27, SceneID::midAutumn}, {2026, 9, 28, SceneID::autumn}, {2027, 9, 11, SceneID::autumn},
        {2027, 9, 12, SceneID::midAutumn}, {2027, 9, 15, SceneID::midAutumn}, {2027, 9, 17, SceneID::midAutumn},
        {2027, 9, 18, SceneID::autumn},
        // Autumn into winter.
        {2026, 11, 30, SceneID::autumn}, {2026, 12, 1, SceneID::snow},
        // Leap months never give a Chinese-calendar scene: 2006 had a leap 7th month,
        // 1995 a leap 8th month.
        {2006, 7, 31, SceneID::qixi}, {2006, 8, 28, SceneID::fireworks}, {2006, 8, 30, SceneID::fireworks},
        {1995, 9, 9, SceneID::midAutumn}, {1995, 10, 8, SceneID::autumn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SceneID::forDate(ymd(c.y, c.m, c.d)).rawValue(), SceneID(c.expected).rawValue()) << show(c);
}

TEST(SceneCalendar, DatesOutsideTheChineseTableFallBackToTheGregorianRules) {
    // Without a Chinese date the festivals drop out, but a scene must still come back: autumn from
    // the month alone, countdown from December 31, and snow even for a day that does not exist.
    EXPECT_EQ(SceneID::forDate(ymd(1850, 9, 9)), SceneID::autumn);
    EXPECT_EQ(SceneID::forDate(ymd(2200, 12, 31)), SceneID::countdown);
    EXPECT_EQ(SceneID::forDate(ymd(2025, 2, 30)), SceneID::snow);  // not a date
}

TEST(SceneCalendar, LanternFestivalAndHalloweenWindows) {
    // Chinese 1/1 is February 6 in 2027, so 1/13 is twelve days later, February 18. The window
    // runs on to 1/20, five days beyond the end of the lunarNewYear scene on 1/15, so it can be
    // true while forDate already gives snow.
    EXPECT_FALSE(SceneID::isLanternFestival(ymd(2027, 2, 17)));  // 1/12
    EXPECT_TRUE(SceneID::isLanternFestival(ymd(2027, 2, 18)));   // 1/13
    EXPECT_TRUE(SceneID::isLanternFestival(ymd(2027, 2, 25)));   // 1/20
    EXPECT_FALSE(SceneID::isLanternFestival(ymd(2027, 3, 8)));   // 2/1
    EXPECT_FALSE(SceneID::isLanternFestival(ymd(1850, 2, 20)));  // outside the table

    // The window is the last seven days of October, the 25th to the 31st.
    EXPECT_FALSE(SceneID::isHalloween(ymd(2026, 10, 24)));
    EXPECT_TRUE(SceneID::isHalloween(ymd(2026, 10, 25)));
    EXPECT_TRUE(SceneID::isHalloween(ymd(2026, 10, 31)));
    EXPECT_FALSE(SceneID::isHalloween(ymd(2026, 11, 1)));
}

// These names are also saved as the scene mode and form part of the coach keys, so renaming one
// would orphan settings already stored under it.
TEST(SceneIdentity, IdentifiersRoundTripExactly) {
    const char* ids[] = {"snow", "countdown", "lunarNewYear", "sakura", "rain", "qixi", "fireworks", "midAutumn", "autumn"};
    // Has to be fatal: the loop indexes ids by the length of allCases and would read past the
    // array if that were longer.
    ASSERT_EQ(std::size(ids), SceneID::allCases.size());
    for (size_t i = 0; i < SceneID::allCases.size(); ++i) {
        EXPECT_EQ(SceneID::allCases[i].rawValue(), ids[i]);
        EXPECT_EQ(SceneID::fromRaw(ids[i]), SceneID::allCases[i]);
    }
    // Matching is by exact case, and an unknown name gives no value instead of some default scene.
    EXPECT_FALSE(SceneID::fromRaw("Snow"));
    EXPECT_FALSE(SceneID::fromRaw(""));
    for (SceneID s : SceneID::allCases)
        EXPECT_EQ(s.hasSnowmen(), s == SceneID::snow || s == SceneID::countdown) << s.rawValue();
}

// The chosen language is global. Clearing it in TearDown, not at the end of each test, also covers
// a test that a failed ASSERT leaves early.
class SceneTexts : public ::testing::Test {
protected:
    void TearDown() override { lang::setChosen(std::nullopt); }
};

TEST_F(SceneTexts, NamesFollowTheChosenLanguage) {
    lang::setChosen(Lang::hant);
    EXPECT_EQ(SceneID(SceneID::fireworks).name(), "花火大會");
    EXPECT_EQ(SceneID(SceneID::autumn).name(), "紅葉");
    lang::setChosen(Lang::hans);
    EXPECT_EQ(SceneID(SceneID::autumn).name(), "红叶");
    lang::setChosen(Lang::en);
    EXPECT_EQ(SceneID(SceneID::countdown).name(), "New Year\u2019s Eve");
    EXPECT_EQ(SceneID(SceneID::snow).name(), "Velmet");
}

TEST_F(SceneTexts, GuideTipsListHoldThenClickThenMore) {
    using G = SceneGuide::Gesture;
    lang::setChosen(Lang::en);
    // Snow has no hold tip, so its list begins with click; an absent gesture is left out, not
    // listed with an empty text. Rain below has one and therefore begins with hold.
    const auto snow = SceneID(SceneID::snow).guide().tips();
    ASSERT_EQ(snow.size(), 3u);
    EXPECT_EQ(snow[0].gesture, G::click);
    EXPECT_EQ(snow[0].text, "Throw a snowball");
    EXPECT_EQ(snow[1].gesture, G::drag);
    EXPECT_EQ(snow[2].gesture, G::rest);

    const auto rain = SceneID(SceneID::rain).guide().tips();
    ASSERT_EQ(rain.size(), 3u);
    EXPECT_EQ(rain[0].gesture, G::hold);
    EXPECT_EQ(rain[1].gesture, G::click);
    EXPECT_EQ(rain[2].gesture, G::rest);

    const auto lny = SceneID(SceneID::lunarNewYear).guide();
    EXPECT_EQ(lny.tips().size(), 2u);
    EXPECT_EQ(lny.when, "Lunar New Year\u2019s Eve to the Lantern Festival");

    lang::setChosen(Lang::hant);
    EXPECT_EQ(SceneID(SceneID::snow).guide().when, "冬天 · 12 月至 3 月中");
    EXPECT_EQ(SceneID(SceneID::rain).guide().more[0].text, "指標在青蛙旁停一會兒，牠會伸舌頭");
    EXPECT_FALSE(SceneID(SceneID::countdown).guide().hold);
}

TEST_F(SceneTexts, FallingMaterialLabels) {
    lang::setChosen(Lang::en);
    using F = SceneID::Fall;
    // The kind none has no amount label, but its shake label uses the snow wording, as rain's pile
    // label does. allTexts collects the pile and shake labels of every kind, so none of them may
    // be empty.
    EXPECT_FALSE(F(F::none).amount());
    EXPECT_EQ(F(F::rain).pileName(), "Snow on windows");
    EXPECT_EQ(F(F::none).shakeName(), "Shake off the snow");
    EXPECT_EQ(F(F::leaves).pileName(), "Leaves on windows");
    const auto rain = F(F::rain).amount();
    // Fatal, because the lines after it dereference the optional.
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->name, "Rainfall");
    EXPECT_EQ(rain->high, "cloud.heavyrain.fill");
    lang::setChosen(Lang::hant);
    EXPECT_EQ(F(F::leaves).amount()->name, "落葉");
    EXPECT_EQ(F(F::petals).pileName(), "視窗落花");
    EXPECT_EQ(SceneID(SceneID::sakura).fall(), F::petals);
    EXPECT_EQ(SceneID(SceneID::countdown).fall(), F::snow);
    EXPECT_EQ(SceneID(SceneID::qixi).fall(), F::none);
}

namespace {
// Every text the scenes show, in the current language.
std::vector<std::string> allTexts() {
    // The texts are read in whatever language is set at the time of the call, so the caller has to
    // set it first.
    std::vector<std::string> out;
    for (SceneID s : SceneID::allCases) {
        out.push_back(s.name());
        const SceneGuide g = s.guide();
        out.push_back(g.when);
        out.push_back(g.residents);
        // The hold, click and further tips all arrive through tips(), which omits the absent ones;
        // an empty string here would fail the emptiness check.
        for (const auto& tip : g.tips()) out.push_back(tip.text);
    }
    for (auto f : {SceneID::Fall::none, SceneID::Fall::snow, SceneID::Fall::petals, SceneID::Fall::leaves,
                   SceneID::Fall::rain}) {
        const SceneID::Fall fall(f);
        if (const auto a = fall.amount()) out.push_back(a->name);
        out.push_back(fall.pileName());
        out.push_back(fall.shakeName());
    }
    return out;
}
} // namespace

// Typewriter stand-ins for the typographic marks slip in easily when a text is edited.
TEST_F(SceneTexts, TypographyHoldsInEveryLanguage) {
    // Strings and not single characters, because in UTF-8 the middle dot takes two bytes and the
    // other two marks take three each.
    const std::string_view midDot = "\u00B7", fullComma = "\uFF0C", apostrophe = "\u2019";
    for (Lang l : {Lang::hans, Lang::hant, Lang::en}) {
        lang::setChosen(l);
        for (const std::string& text : allTexts()) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find('\''), std::string::npos) << "straight apostrophe";
            EXPECT_EQ(text.find('\n'), std::string::npos);
            // Each side bans the other's punctuation: no full-width comma in English, no
            // half-width comma or curly apostrophe in Chinese. The straight apostrophe is banned
            // in all three.
            if (l == Lang::en) {
                EXPECT_EQ(text.find(fullComma), std::string::npos);
            } else {
                EXPECT_EQ(text.find(','), std::string::npos) << "half-width comma";
                EXPECT_EQ(text.find(apostrophe), std::string::npos);
            }
            // Each middle dot needs a plain space on both sides. The ASSERTs come before the
            // indexing because a dot at the very start would make at - 1 wrap around. In "Winter ·
            // December" the dot is found at 7 and fills bytes 7 and 8, so the spaces checked are
            // at 6 and 9.
            for (size_t at = text.find(midDot); at != std::string::npos; at = text.find(midDot, at + 1)) {
                ASSERT_GT(at, 0u);
                EXPECT_EQ(text[at - 1], ' ');
                ASSERT_LT(at + midDot.size(), text.size());
                EXPECT_EQ(text[at + midDot.size()], ' ');
            }
        }
    }
    lang::setChosen(Lang::en);
    EXPECT_EQ(SceneID(SceneID::snow).guide().when, "Winter \u00B7 December to mid-March");
    EXPECT_EQ(SceneID(SceneID::countdown).guide().when, "December 31 \u00B7 counts down at midnight");
    lang::setChosen(Lang::hans);
    EXPECT_EQ(SceneID(SceneID::countdown).guide().click, "倒数时放一发烟花\uFF0C平时扔雪球");
}
