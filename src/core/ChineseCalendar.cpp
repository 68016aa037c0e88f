#include "core/ChineseCalendar.h"

#include <lunar-date/lunar-date.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace {
struct GFreeDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

// One converter for the whole process, reused under a lock and never freed. This
// library's lunar_date_free releases what the object holds but not the object itself
// (1.8 kB a date): a converter made per date, with the world asking for today's date
// every second, grows the heap by megabytes an hour. Setting the solar date computes
// every field afresh, so answers do not depend on the dates converted before.
struct Converter {
    std::mutex lock;
    LunarDate* date = lunar_date_new();
};

Converter& converter() {
    static Converter* const shared = new Converter;
    return *shared;
}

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

    Converter& c = converter();
    const std::lock_guard<std::mutex> held(c.lock);
    GError* error = nullptr;
    lunar_date_set_solar_date(c.date, static_cast<GDateYear>(y),
                              static_cast<GDateMonth>(static_cast<unsigned>(date.month())),
                              static_cast<GDateDay>(static_cast<unsigned>(date.day())), 12, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    ChineseDate out;
    const auto month = field(c.date, "%(yue)", &out.leap);
    const auto day = field(c.date, "%(ri)");
    if (!month || !day) return std::nullopt;
    out.month = *month;
    out.day = *day;
    return out;
}
