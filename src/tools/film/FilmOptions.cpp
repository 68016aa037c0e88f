/*
 * Turns environment variables into a checked Options value. readOptions asks the given EnvLookup
 * for one variable after another and hands the text to the parser for its kind. A parser returns a
 * value within its limits or throws through fail, so a caller gets either a complete Options or a
 * Failure. Variables that are not given leave the defaults of the struct standing. No state is
 * kept between calls, and because the lookup is passed in, another source can replace the process
 * environment.
 */
#include "tools/film/FilmOptions.h"

#include "core/SceneID.h"
#include "core/ShownValue.h"

#include "tools/film/FilmEncoder.h"
#include "tools/film/FilmFailure.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Film {

namespace {

std::string quoted(const char* name, const std::string& text) {
    return std::string(name) + " \"" + shownValue(text) + "\"";
}

// The whole text as a number, an optional "+" allowed in front; none otherwise.
std::optional<double> number(std::string_view s) {
    // from_chars takes a leading minus but no plus, so the plus is removed by hand.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Parsing must reach the end: "12px" stops after 12 and is refused, as is empty text. "inf"
    // and "nan" do parse, so callers test isfinite themselves.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

void log(const std::string& message) {
    const std::string line = "film: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

EnvLookup processEnv() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        // Absent and empty stay distinct here; the switches and FFMPEG in readOptions depend on
        // the difference.
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

FrameSize parseSize(const std::string& text) {
    const char* name = "ORVANE_FILM_SIZE";
    std::vector<double> numbers;
    size_t start = 0;
    // "1280x800" gives the pieces 0 to 4 and 5 to 8; start then becomes 9, past the size of 8,
    // which ends the loop.
    while (start <= text.size()) {
        size_t cut = text.find('x', start);
        if (cut == std::string::npos) cut = text.size();
        const std::string_view piece(text.data() + start, cut - start);
        if (!piece.empty()) {
            const auto v = number(piece);
            if (!v || !std::isfinite(*v) || *v <= 0)
                fail(quoted(name, text) + ": expected width x height in points, such as 1280x800");
            numbers.push_back(*v);
        }
        start = cut + 1;
    }
    if (numbers.empty() || numbers.size() > 2)
        fail(quoted(name, text) + ": expected width x height in points, such as 1280x800");

    FrameSize size;
    size.w = numbers[0];
    // With a single number the height stays at its default: "1024" gives 1024 x 800 points.
    if (numbers.size() > 1) size.h = numbers[1];
    // The pixel sizes stay doubles until the limits are checked, because converting a huge value
    // such as 1e300 to int is undefined.
    const double pw = std::trunc(2 * size.w), ph = std::trunc(2 * size.h);
    char pixels[96];
    std::snprintf(pixels, sizeof pixels, "%.0f x %.0f pixels", pw, ph);
    if (pw < minPixels || ph < minPixels || pw > maxPixels || ph > maxPixels)
        fail(quoted(name, text) + ": " + pixels + ", each must lie from " + std::to_string(minPixels) + " to " +
             std::to_string(maxPixels) + " (two pixels per point)");
    size.pw = static_cast<int>(pw);
    size.ph = static_cast<int>(ph);
    // Half points can cause this: 640.5 points make 1281 pixels, which is refused.
    if (size.pw % 2 || size.ph % 2) fail(quoted(name, text) + ": " + pixels + "; the encoder needs even pixel sizes");
    return size;
}

uint64_t parseSeed(const std::string& text) {
    const char* name = "ORVANE_FILM_SEED";
    std::string_view s(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    uint64_t v = 0;
    const bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The digits are checked apart from the range: 18446744073709551616 is all digits but
    // overflows, which from_chars reports in ec.
    if (!digits || ec != std::errc() || end != s.data() + s.size())
        fail(quoted(name, text) + ": expected a whole number from 1 to 18446744073709551615");
    if (v == 0) fail(quoted(name, text) + ": a seed of 0 would freeze the random generator; use 1 or more");
    return v;
}

double parseSeconds(const char* name, const std::string& text) {
    const auto v = number(text);
    // NaN compares false with both limits, so isfinite has to catch it.
    if (!v || !std::isfinite(*v) || *v < 0 || *v > maxSeconds)
        fail(quoted(name, text) + ": expected seconds from 0 to " + std::to_string(static_cast<int>(maxSeconds)));
    return *v;
}

std::string parseScene(const std::string& text) {
    if (SceneID::fromRaw(text)) return text;
    std::string names;
    for (const SceneID& s : SceneID::allCases) names += std::string(names.empty() ? "" : ", ") + std::string(s.rawValue());
    fail(quoted("ORVANE_FILM_SCENE", text) + ": expected one of " + names);
}

Options readOptions(const EnvLookup& env) {
    Options o;
    // An empty value is as good as none.
    auto given = [&](const char* name) -> std::optional<std::string> {
        auto v = env(name);
        if (v && v->empty()) return std::nullopt;
        return v;
    };
    // Switches go by presence alone, so a variable set to "0" still turns its switch on.
    auto present = [&](const char* name) { return env(name).has_value(); };

    if (auto v = given("ORVANE_FILM_SIZE")) o.size = parseSize(*v);
    if (auto v = given("ORVANE_FILM_SEED")) o.seed = parseSeed(*v);
    // Seconds become steps, truncated: 45 gives 2700. The limit of 86400 s gives 5184000, well
    // within int.
    if (auto v = given("ORVANE_FILM_WARM")) o.warmSteps = static_cast<int>(parseSeconds("ORVANE_FILM_WARM", *v) * 60);
    if (auto v = given("ORVANE_FILM_SECONDS")) {
        o.idleSeconds = parseSeconds("ORVANE_FILM_SECONDS", *v);
        // 0.016 s makes 0.96 of a frame, truncated to 0 and refused; 0.02 s makes 1.2 and passes
        // as one frame.
        if (static_cast<int>(60 * o.idleSeconds) == 0)
            fail(quoted("ORVANE_FILM_SECONDS", *v) + ": a film needs at least one frame (1/60 s)");
    }
    // Asked through env and not given, so that an empty FFMPEG is refused instead of quietly
    // meaning the default encoder.
    if (auto v = env("FFMPEG")) {
        if (v->empty())
            fail(std::string("FFMPEG is empty: give the encoder's path, or unset it to use ") + defaultEncoder);
        o.ffmpeg = *v;
    }
    o.bare = present("ORVANE_FILM_BARE");
    o.coach = present("ORVANE_FILM_COACH");
    o.welcome = present("ORVANE_VELMET");
    o.idle = present("ORVANE_FILM_IDLE");
    o.play = present("ORVANE_FILM_PLAY");
    o.senko = present("ORVANE_FW_SENKO");
    if (auto v = given("ORVANE_FILM_SCENE")) o.scene = parseScene(*v);
    return o;
}

}  // namespace Film
