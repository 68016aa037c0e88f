// Dates of the Chinese lunisolar calendar, for the festival rules.
#pragma once

#include <chrono>
#include <optional>

struct ChineseDate {
    int month = 0;  // 1..12
    int day = 0;    // 1..30
    bool leap = false;
};

// The Chinese month and day of a Gregorian date; none outside the calendar's
// table (1900..2100). Any thread may call it; calls take turns.
std::optional<ChineseDate> chineseDate(std::chrono::year_month_day date);
