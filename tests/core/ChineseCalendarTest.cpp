// The Chinese calendar conversion: dates around leap months and year ends, in any
// order, and what a long run of conversions leaves in memory.
#include "core/ChineseCalendar.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <string>

using namespace std::chrono;

namespace {

struct Case {
    int y;
    unsigned m, d;
    int month, day;
    bool leap;
};

std::string show(const Case& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.y, c.m, c.d);
    return buf;
}

// Both ends of the leap 2nd month of 2023 and the leap 6th month of 2025, the days
// around them, and New Year's Days on either side of a 29-day last month.
constexpr Case kCases[] = {
    {2023, 3, 21, 2, 30, false}, {2023, 3, 22, 2, 1, true},  {2023, 4, 19, 2, 29, true}, {2023, 4, 20, 3, 1, false},
    {2025, 7, 24, 6, 30, false}, {2025, 7, 25, 6, 1, true},  {2025, 8, 22, 6, 29, true}, {2025, 8, 23, 7, 1, false},
    {2024, 2, 10, 1, 1, false},  {2026, 2, 16, 12, 29, false}, {2026, 2, 17, 1, 1, false}, {2027, 2, 6, 1, 1, false},
};

void expectCase(const Case& c, const char* order) {
    const auto got = chineseDate(year{c.y} / month{c.m} / day{c.d});
    ASSERT_TRUE(got) << show(c) << " (" << order << ")";
    EXPECT_EQ(got->month, c.month) << show(c) << " (" << order << ")";
    EXPECT_EQ(got->day, c.day) << show(c) << " (" << order << ")";
    EXPECT_EQ(got->leap, c.leap) << show(c) << " (" << order << ")";
}

// Bytes the allocator has handed out and not had back, heap and mapped blocks both.
long long bytesInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
}

}  // namespace

// A leap month read just before an ordinary one (and the other way round) must not
// carry over: every answer is the same whatever was converted before it.
TEST(ChineseCalendar, AnswersDoNotDependOnTheDatesConvertedBefore) {
    for (const Case& c : kCases) expectCase(c, "forward");
    for (auto it = std::rbegin(kCases); it != std::rend(kCases); ++it) expectCase(*it, "backward");
    for (size_t i = 0; i < std::size(kCases); i += 2) expectCase(kCases[i], "even first");
    for (size_t i = 1; i < std::size(kCases); i += 2) expectCase(kCases[i], "then odd");
}

// A refused date leaves nothing behind: the next one converts as usual.
TEST(ChineseCalendar, DatesOutsideTheTableOrTheCalendarHaveNone) {
    const year_month_day refused[] = {year{1850} / 2 / 20, year{1900} / 1 / 31,  // before the first lunar year
                                      year{2101} / 1 / 1, year{2025} / 2 / 30};
    for (const year_month_day& d : refused) {
        EXPECT_FALSE(chineseDate(d)) << static_cast<int>(d.year()) << "-" << static_cast<unsigned>(d.month()) << "-"
                                     << static_cast<unsigned>(d.day());
        expectCase(kCases[1], "after a refused date");
    }
    EXPECT_TRUE(chineseDate(year{1900} / 2 / 1));
    EXPECT_TRUE(chineseDate(year{2100} / 12 / 31));
}

// The world converts today's date every second for as long as it runs: a
// conversion must give back all it takes. 2000 conversions are half an hour of
// running; a converter made and dropped per date kept 1.8 kB each.
TEST(ChineseCalendar, ConversionsKeepNoMemory) {
    ASSERT_TRUE(chineseDate(year{2026} / 12 / 17));  // what is made once, on first use
    const long long before = bytesInUse();
    const sys_days first = year{2026} / 1 / 1;
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(chineseDate(year_month_day{first + days{i % 730}})) << i;
    const long long kept = bytesInUse() - before;
    EXPECT_LT(kept, 64 * 1024) << kept << " bytes kept by 2000 conversions";
}
