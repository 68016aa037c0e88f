#include "core/ChineseCalendar.h"

#include <lunar-date/lunar-date.h>

#include <charconv>
#include <memory>
#include <string_view>

namespace {
struct LunarDateDeleter {
    void operator()(LunarDate* d) const { lunar_date_free(d); }
};
struct GFreeDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

// A number printed by the library; a leading '*' marks a leap month.
std::optional<int> field(LunarDate* d, const char* format, bool* leap = nullptr) {
    std::unique_ptr<gchar, GFreeDeleter> text(lunar_date_strftime(d, format));
    if (!text) return std::nullopt;
    std::string_view s(text.get());
    if (leap) *leap = !s.empty() && s.front() == '*';
    if (!s.empty() && s.front() == '*') s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}
} // namespace

std::optional<ChineseDate> chineseDate(std::chrono::year_month_day date) {
    if (!date.ok()) return std::nullopt;
    const int y = static_cast<int>(date.year());
    if (y < 1900 || y > 2100) return std::nullopt;

    std::unique_ptr<LunarDate, LunarDateDeleter> lunar(lunar_date_new());
    GError* error = nullptr;
    lunar_date_set_solar_date(lunar.get(), static_cast<GDateYear>(y),
                              static_cast<GDateMonth>(static_cast<unsigned>(date.month())),
                              static_cast<GDateDay>(static_cast<unsigned>(date.day())), 12, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    ChineseDate out;
    const auto month = field(lunar.get(), "%(yue)", &out.leap);
    const auto day = field(lunar.get(), "%(ri)");
    if (!month || !day) return std::nullopt;
    out.month = *month;
    out.day = *day;
    return out;
}
