// Reading the film's environment: strict numbers, clear refusals, the frame size
// rules and the encoder's argument list.
#include "tools/film/FilmEncoder.h"
#include "tools/film/FilmFailure.h"
#include "tools/film/FilmOptions.h"

#include <gtest/gtest.h>
#include <map>

using namespace Film;

namespace {

// Builds an EnvLookup over a fixed map, so no test reads or changes the process's real
// environment. The lambda holds its own copy of the map and so may outlive the argument. An absent
// name gives nullopt and a name set to "" gives an empty string; the tests of switches rest on
// that difference.
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// The failure's message, or "" when the call succeeded.
template <class F> std::string refusal(F&& f) {
    try {
        // Only Failure is caught: another exception type escapes and fails the test instead of
        // passing for a refusal.
        f();
    } catch (const Failure& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(FilmOptions, DefaultsWhenNothingIsSet) {
    const Options o = readOptions(envOf({}));
    // The default frame is 1280 x 800 points at two pixels a point.
    EXPECT_EQ(o.size.pw, 2560);
    EXPECT_EQ(o.size.ph, 1600);
    EXPECT_EQ(o.seed, 7u);
    // 45 seconds of warm-up at 60 steps a second.
    EXPECT_EQ(o.warmSteps, 2700);
    EXPECT_EQ(o.idleSeconds, 16);
    EXPECT_TRUE(o.ffmpeg.empty());
    EXPECT_FALSE(o.bare || o.coach || o.welcome || o.idle || o.play || o.senko);
}

TEST(FilmOptions, SizesThatRead) {
    struct Case {
        const char* text;
        double w, h;
        int pw, ph;
    };
    // A lone number is read as the width on either side of the x, and the height stays at 800:
    // "x720" gives 720 x 800 points. Pixel sizes are whole while points keep their fraction: 101.2
    // points double to 202.4, held as 202 pixels.
    for (const Case& c : {Case{"1920x1080", 1920, 1080, 3840, 2160}, Case{"x720", 720, 800, 1440, 1600},
                          Case{"640x", 640, 800, 1280, 1600}, Case{"320x200", 320, 200, 640, 400},
                          Case{"+320x200", 320, 200, 640, 400}, Case{"101.2x100", 101.2, 100, 202, 200}}) {
        SCOPED_TRACE(c.text);
        const FrameSize s = parseSize(c.text);
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, c.h);
        EXPECT_EQ(s.pw, c.pw);
        EXPECT_EQ(s.ph, c.ph);
    }
}

TEST(FilmOptions, SizesRefusedWithTheirReason) {
    struct Case {
        const char* text;
        const char* says;
    };
    // The shape of the text is checked apart from the pixel rules. "0x400" must be refused as a
    // zero width, not read as hexadecimal 1024. 8 points double to 16 pixels, which is even but
    // under 32; 1000.5 points double to 2001, which is odd.
    for (const Case& c : {Case{"1280X800", "expected width x height"}, Case{"abc", "expected width x height"},
                          Case{"x", "expected width x height"}, Case{"1x2x3", "expected width x height"},
                          Case{"-640x400", "expected width x height"}, Case{"0x400", "expected width x height"},
                          Case{"nanx400", "expected width x height"}, Case{"infx400", "expected width x height"},
                          Case{"1000.5x600", "2001 x 1200 pixels; the encoder needs even pixel sizes"},
                          Case{"8x8", "16 x 16 pixels, each must lie from 32 to 8192"},
                          Case{"100000x100000", "200000 x 200000 pixels"}, Case{" 640x400", "expected"}}) {
        SCOPED_TRACE(c.text);
        const std::string why = refusal([&] { parseSize(c.text); });
        // The message must name the variable and quote the value unchanged, leading blank
        // included.
        EXPECT_NE(why.find(std::string("ORVANE_FILM_SIZE \"") + c.text + "\""), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

TEST(FilmOptions, Seeds) {
    EXPECT_EQ(parseSeed("+42"), 42u);
    // The largest 64-bit value is still a seed; the same number plus one, in the list below, must
    // be refused rather than wrap or be clamped.
    EXPECT_EQ(parseSeed("18446744073709551615"), 18446744073709551615u);
    for (const char* bad : {"-3", "abc", "18446744073709551616", "4 2", "0x10", "++4", "4.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(refusal([&] { parseSeed(bad); }).find("expected a whole number"), std::string::npos);
    }
    // 0 would freeze the xorshift generator on 0 forever.
    for (const char* zero : {"0", "+0", "000"})
        EXPECT_NE(refusal([&] { parseSeed(zero); }).find("would freeze"), std::string::npos) << zero;
    // Any refusal will do here, since "-0" breaks both the sign rule and the zero rule.
    EXPECT_NE(refusal([] { parseSeed("-0"); }), "");
}

TEST(FilmOptions, SecondsAndWarmUpSteps) {
    // Seconds become steps at 60 a second: 2.5 x 60 = 150.
    EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_WARM", "2.5"}})).warmSteps, 150);
    EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_WARM", "0"}})).warmSteps, 0);
    EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_WARM", "1"}})).warmSteps, 60);
    EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_SECONDS", "17"}})).idleSeconds, 17);
    for (const char* bad : {"abc", "-1", "nan", "inf", "1e9", "2s", " 2"}) {
        SCOPED_TRACE(bad);
        const std::string why = refusal([&] { readOptions(envOf({{"ORVANE_FILM_WARM", bad}})); });
        EXPECT_NE(why.find("ORVANE_FILM_WARM"), std::string::npos) << why;
        EXPECT_NE(why.find("expected seconds"), std::string::npos) << why;
        // The same bad texts go through the other variable, whose refusal must carry its own name.
        EXPECT_NE(refusal([&] { readOptions(envOf({{"ORVANE_FILM_SECONDS", bad}})); }).find("ORVANE_FILM_SECONDS"),
                  std::string::npos);
    }
}

TEST(FilmOptions, EmptyValuesCountAsUnsetButSwitchesCountWhenPresent) {
    // SIZE and SEED fall back to their defaults when empty, while IDLE and BARE are on by being
    // present. PLAY is on even with "0", as a switch's value is not looked at.
    const Options o = readOptions(envOf({{"ORVANE_FILM_SIZE", ""},
                                         {"ORVANE_FILM_SEED", ""},
                                         {"ORVANE_FILM_IDLE", ""},
                                         {"ORVANE_FILM_BARE", ""},
                                         {"ORVANE_FILM_PLAY", "0"}}));
    EXPECT_EQ(o.size.pw, 2560);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_TRUE(o.idle);
    EXPECT_TRUE(o.bare);
    EXPECT_TRUE(o.play);
    EXPECT_FALSE(o.senko);
    // FFMPEG keeps neither rule: set but empty, it is refused.
    EXPECT_NE(refusal([] { readOptions(envOf({{"FFMPEG", ""}})); }).find("FFMPEG is empty"), std::string::npos);
}

TEST(FilmOptions, ScenesByTheirIdentifiers) {
    EXPECT_EQ(readOptions(envOf({})).scene, "");
    EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_SCENE", ""}})).scene, "");
    for (const char* id : {"snow", "fireworks", "midAutumn", "lunarNewYear"})
        EXPECT_EQ(readOptions(envOf({{"ORVANE_FILM_SCENE", id}})).scene, id);
    // Identifiers match exactly: a capital letter or a trailing blank is enough to be refused.
    for (const char* bad : {"Fireworks", "moon", "snow ", "auto"}) {
        const std::string why = refusal([&] { readOptions(envOf({{"ORVANE_FILM_SCENE", bad}})); });
        EXPECT_NE(why.find("expected one of snow"), std::string::npos) << bad << ": " << why;
        EXPECT_NE(why.find("midAutumn"), std::string::npos) << why;
    }
}

TEST(FilmEncoder, ArgumentsInOrder) {
    // Order carries meaning for ffmpeg: options before -i describe the raw bgra frames arriving on
    // standard input, those after it the H.264 output. That is why -pix_fmt and -f each appear
    // twice.
    const std::vector<std::string> expected = {
        "-v",       "error",   "-y",  "-f",      "rawvideo", "-pix_fmt",  "bgra",       "-s",
        "3840x2160", "-r",     "60",  "-i",      "-",        "-c:v",      "libx264",    "-preset",
        "slow",     "-crf",    "12",  "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4", "/out dir/film.mp4"};
    // The blank in the path checks that it stays one argument, without quotes or escapes.
    EXPECT_EQ(encoderArguments(3840, 2160, "/out dir/film.mp4"), expected);
}
