/*
 * Describes the seasonal scenes and picks one for a date. Identifiers, labels and guides are
 * looked up by switching on the stored value, and texts go through pick, so they are fixed in the
 * language current at the call and must be asked for again after a change. The date rules run from
 * the most specific to the most general: fixed days, then Chinese festivals, then the Gregorian
 * month.
 */
#include "core/SceneID.h"

#include "core/ChineseCalendar.h"
#include "core/Lang.h"

#include <ctime>

using namespace std::chrono;
using lang::pick;

// fromRaw searches this list, so a scene left out of it could not be restored from its identifier.
// A new scene needs an entry here, a larger array size and a case in the switches below.
const std::array<SceneID, 9> SceneID::allCases = {snow, countdown, lunarNewYear, sakura, rain,
                                                  qixi, fireworks, midAutumn, autumn};

// The hold tip appears only where the guide has one: snow gives click, drag, rest, while sakura
// gives hold, click.
std::vector<SceneGuide::Tip> SceneGuide::tips() const {
    std::vector<Tip> out;
    if (hold) out.push_back({Gesture::hold, *hold});
    out.push_back({Gesture::click, click});
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// These strings are identifiers rather than labels and are not translated; changing one would stop
// fromRaw from recognising values saved earlier.
std::string_view SceneID::rawValue() const {
    switch (v_) {
    case snow: return "snow";
    case countdown: return "countdown";
    case lunarNewYear: return "lunarNewYear";
    case sakura: return "sakura";
    case rain: return "rain";
    case qixi: return "qixi";
    case fireworks: return "fireworks";
    case midAutumn: return "midAutumn";
    case autumn: return "autumn";
    }
    return "snow";
}

// Compares against rawValue() itself, so the two directions cannot drift apart. Unknown text, an
// empty string or "Snow" with a capital gives none, and the caller chooses the fallback.
std::optional<SceneID> SceneID::fromRaw(std::string_view raw) {
    for (SceneID s : allCases)
        if (s.rawValue() == raw) return s;
    return std::nullopt;
}

std::string SceneID::name() const {
    switch (v_) {
    case snow: return pick("奥凡", "奥凡", "Velmet");
    case countdown: return pick("跨年", "跨年", "New Year\u2019s Eve");
    case lunarNewYear: return pick("新春", "新春", "Lunar New Year");
    case sakura: return pick("花吹雪", "花吹雪", "Cherry Blossom");
    case rain: return pick("梅雨", "梅雨", "Rainy Season");
    case qixi: return pick("七夕", "七夕", "Qixi");
    case fireworks: return pick("花火大会", "花火大會", "Fireworks Festival");
    case midAutumn: return pick("中秋", "中秋", "Mid-Autumn");
    case autumn: return pick("红叶", "紅葉", "Autumn Leaves");
    }
    return {};
}

SceneID::Fall SceneID::fall() const {
    switch (v_) {
    case snow:
    case countdown: return Fall::snow;
    case sakura: return Fall::petals;
    case rain: return Fall::rain;
    case autumn: return Fall::leaves;
    case lunarNewYear:
    case qixi:
    case fireworks:
    case midAutumn: break;
    }
    return Fall::none;
}

// Only the name is translated; the two symbol names are the same in every language.
std::optional<SceneID::Fall::Amount> SceneID::Fall::amount() const {
    switch (v_) {
    case none: return std::nullopt;
    case snow: return Amount{pick("雪量", "雪量", "Snowfall"), "snowflake", "cloud.snow.fill"};
    case petals: return Amount{pick("落花", "落花", "Petals"), "camera.macro", "camera.macro"};
    case leaves: return Amount{pick("落叶", "落葉", "Leaves"), "leaf", "leaf.fill"};
    case rain: return Amount{pick("雨量", "雨量", "Rainfall"), "cloud.drizzle", "cloud.heavyrain.fill"};
    }
    return std::nullopt;
}

// Snow's wording is also the answer for none and rain, so a returned label does not show that the
// scene's material settles on windows. shakeName() follows the same rule.
std::string SceneID::Fall::pileName() const {
    switch (v_) {
    case petals: return pick("窗口落花", "視窗落花", "Petals on windows");
    case leaves: return pick("窗口落叶", "視窗落葉", "Leaves on windows");
    case none:
    case snow:
    case rain: break;
    }
    return pick("窗口积雪", "視窗積雪", "Snow on windows");
}

std::string SceneID::Fall::shakeName() const {
    switch (v_) {
    case petals: return pick("抖落花瓣", "抖落花瓣", "Shake off the petals");
    case leaves: return pick("抖落落叶", "抖落落葉", "Shake off the leaves");
    case none:
    case snow:
    case rain: break;
    }
    return pick("抖落积雪", "抖落積雪", "Shake off the snow");
}

// The braces fill SceneGuide by position: when, hold, click, more, residents. A scene without a
// hold action therefore needs the explicit nullopt, and one without further tips needs the empty
// braces, or the later texts would land in the wrong fields.
SceneGuide SceneID::guide() const {
    using G = SceneGuide::Gesture;
    // Shared by snow and countdown, the two scenes with snowmen.
    const auto fling = SceneGuide::Tip{G::drag, pick("拎起雪人，甩出去", "拎起雪人，甩出去", "Pick up a snowman and fling it")};
    switch (v_) {
    case snow:
        return {pick("冬天 · 12 月至 3 月中", "冬天 · 12 月至 3 月中", "Winter · December to mid-March"),
                std::nullopt,
                pick("扔一个雪球", "扔一個雪球", "Throw a snowball"),
                {fling,
                 {G::rest, pick("指针在雪人旁停一会儿，它会回敬你", "指標在雪人旁停一會兒，它會回敬你",
                                "Linger by a snowman and it throws one back")}},
                pick("雪人", "雪人", "Snowmen")};
    case countdown:
        return {pick("12 月 31 日 · 午夜自动倒数", "12 月 31 日 · 午夜自動倒數", "December 31 · counts down at midnight"),
                std::nullopt,
                pick("倒数时放一发烟花，平时扔雪球", "倒數時放一發煙花，平時扔雪球",
                     "Launch a shell during the show, a snowball otherwise"),
                {fling},
                pick("雪人", "雪人", "Snowmen")};
    case lunarNewYear:
        return {pick("除夕至正月十五", "除夕至正月十五", "Lunar New Year\u2019s Eve to the Lantern Festival"),
                pick("吊一棵青，引醒狮来采", "吊一棵青，引醒獅來採", "Dangle the greens for the lion to catch"),
                pick("点一串鞭炮", "點一串鞭炮", "Set off firecrackers"),
                {},
                pick("醒狮", "醒獅", "Lions")};
    case sakura:
        return {pick("3 月中至 4 月", "3 月中至 4 月", "Mid-March to April"),
                pick("举一枝樱花，绣眼鸟会飞来停", "舉一枝櫻花，繡眼鳥會飛來停", "Hold out a sprig and a white-eye perches"),
                pick("撒一把花瓣", "撒一把花瓣", "Toss a handful of petals"),
                {},
                pick("绣眼鸟", "繡眼鳥", "White-eyes")};
    case rain:
        return {pick("5 月至 7 月下旬", "5 月至 7 月下旬", "May to late July"),
                pick("撑一把伞，青蛙会来躲雨", "撐一把傘，青蛙會來躲雨", "Open an umbrella and the frogs shelter"),
                pick("放出几只萤火虫", "放出幾隻螢火蟲", "Let out a few fireflies"),
                {{G::rest, pick("指针在青蛙旁停一会儿，它会伸舌头", "指標在青蛙旁停一會兒，牠會伸舌頭",
                                "Linger by a frog and out comes its tongue")}},
                pick("青蛙", "青蛙", "Frogs")};
    case qixi:
        return {pick("农历七月初七前后", "農曆七月初七前後", "Around the 7th of the 7th lunar month"),
                pick("唤喜鹊搭桥，牛郎织女相会", "喚喜鵲搭橋，牛郎織女相會", "Call the magpies to bridge the Milky Way"),
                pick("在竹枝上挂一张愿望签", "在竹枝上掛一張願望籤", "Hang a wish on the bamboo"),
                {},
                pick("喜鹊", "喜鵲", "Magpies")};
    case fireworks:
        return {pick("7 月下旬至 8 月", "7 月下旬至 8 月", "Late July to August"),
                pick("点一根线香花火，手稳住别晃", "點一根線香花火，手穩住別晃", "Light a sparkler and keep it steady"),
                pick("放一发烟花，按得越久越大", "放一發煙花，按得越久越大", "Launch a shell; hold for a bigger one"),
                {},
                pick("浴衣小孩", "浴衣小孩", "Kids in yukata")};
    case midAutumn:
        return {pick("农历八月十五前后", "農曆八月十五前後", "Around the 15th of the 8th lunar month"),
                pick("提一盏兔子灯", "提一盞兔子燈", "Carry a rabbit lantern"),
                pick("丢一块月饼，玉兔会来啃", "丟一塊月餅，玉兔會來啃", "Drop a mooncake for the rabbits"),
                {},
                pick("玉兔", "玉兔", "Moon rabbits")};
    case autumn:
        return {pick("9 月至 11 月", "9 月至 11 月", "September to November"),
                pick("拿耙子把落叶扫成堆", "拿耙子把落葉掃成堆", "Rake the leaves into a heap"),
                pick("丢几颗橡果", "丟幾顆橡果", "Drop a few acorns"),
                {{G::rest, pick("扫成一堆，松鼠会钻进去", "掃成一堆，松鼠會鑽進去", "Squirrels dive into the heaps")}},
                pick("松鼠", "松鼠", "Squirrels")};
    }
    return {};
}

// The first matching rule wins, so the order of the blocks matters: a festival must be tested
// before the month that contains it. For 10 August 2024, the 7th of the 7th Chinese month, the
// answer is qixi although August alone would give fireworks.
SceneID SceneID::forDate(year_month_day date) {
    // A date that does not exist reads as 1 January of its year, as a missing
    // month and day would.
    const unsigned m = date.month().ok() ? static_cast<unsigned>(date.month()) : 1;
    // A valid month is kept even when the day is not: 31 April becomes m = 4, d = 1 and ends as
    // sakura, while month 13 becomes 1 January and ends as countdown.
    const unsigned d = date.ok() ? static_cast<unsigned>(date.day()) : 1;

    if ((m == 1 && d == 1) || (m == 12 && d == 31)) return countdown;

    // Leap months are skipped because a leap 7th month repeats the number 7 and would bring the
    // festival round twice. Dates the converter cannot handle, such as those after 2100, drop
    // through to the month rules.
    if (const auto c = chineseDate(date); c && !c->leap) {
        if (c->month == 8 && c->day >= 12 && c->day <= 17) return midAutumn;
        if (c->month == 7 && c->day >= 5 && c->day <= 7) return qixi;
        if (c->month == 1 && c->day <= 15) return lunarNewYear;
    }
    if (date.ok()) {
        // New Year's Eve has no fixed number, since the last Chinese month has 29 or 30 days, so
        // the test is whether tomorrow is the 1st of the 1st. 9 February 2024 qualifies because
        // the 10th is New Year's Day. Adding the day through sys_days carries over month ends, and
        // needs the valid date checked above.
        const year_month_day tomorrow{sys_days(date) + days(1)};
        if (const auto c = chineseDate(tomorrow); c && !c->leap && c->month == 1 && c->day == 1) return lunarNewYear;
    }

    // Reached only when no festival claimed the date. The mid-month switches fall between 14 and
    // 15 March and between 20 and 21 July; December, January and February take the default.
    switch (m) {
    case 3: return d <= 14 ? snow : sakura;
    case 4: return sakura;
    case 5:
    case 6: return rain;
    case 7: return d <= 20 ? rain : fireworks;
    case 8: return fireworks;
    case 9:
    case 10:
    case 11: return autumn;
    default: return snow;
    }
}

// Reads the clock and time zone anew on each call, so the result changes at local midnight. tm
// counts years from 1900 and months from 0: 124 and 0 mean January 2024.
year_month_day SceneID::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                          day{static_cast<unsigned>(local.tm_mday)}};
}

// There is no upper bound, so the 16th to the end of the month also answer true, although forDate
// stops giving lunarNewYear after the 15th.
bool SceneID::isLanternFestival(year_month_day date) {
    const auto c = chineseDate(date);
    return c && !c->leap && c->month == 1 && c->day > 12;
}

bool SceneID::isHalloween(year_month_day date) {
    // ok() supplies the upper limit: without it a day such as 32 October would pass.
    return date.ok() && date.month() == October && static_cast<unsigned>(date.day()) > 24;
}
