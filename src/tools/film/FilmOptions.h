// What the environment asks of a film: frame size, seed, lengths and switches.
//
// Numbers are read strictly: a value that does not parse whole, or lies outside
// its range, is refused with a message naming the variable, never read as 0 or
// silently replaced. An empty value counts as not given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Film {

// Looks up one environment variable; none when it is absent.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
EnvLookup processEnv();

struct FrameSize {
    double w = 1280, h = 800;  // points
    int pw = 2560, ph = 1600;  // pixels: twice the points, truncated
};

struct Options {
    FrameSize size;
    uint64_t seed = 7;          // state of the generator
    int warmSteps = 2700;       // unrendered steps of 1/60 s before recording
    double idleSeconds = 16;    // length of an idle hold
    std::string ffmpeg;         // the encoder's path; empty: defaultEncoder
    bool bare = false;          // no windows, menu bar or pointer
    bool coach = false;         // run the coach and print its reports
    bool welcome = false;       // the welcome snowfall starts with the warm-up
    bool idle = false;          // the snow scene records the idle hold
    bool play = false;          // the other scenes follow their scripts
    bool senko = false;         // the long sparkler script
    std::string scene;          // the scene to film; empty: the one the settings choose
};

// Pixel sizes the recorder accepts, each of width and height.
inline constexpr int minPixels = 32;
inline constexpr int maxPixels = 8192;
// Longest warm-up or hold, seconds.
inline constexpr double maxSeconds = 86400;

// "WxH" in points, split at every "x" with empty pieces dropped: one number sets
// the width alone. Throws Failure on a piece that is not a number, more than two
// numbers, an odd pixel size (x264 refuses them) or one outside the limits.
FrameSize parseSize(const std::string& text);
// Optional "+", then decimal digits; 0 is refused (it would freeze the generator).
uint64_t parseSeed(const std::string& text);
// A finite number of seconds from 0 to maxSeconds; `name` goes into the message.
double parseSeconds(const char* name, const std::string& text);

// A scene's identifier ("snow", "fireworks", ...); throws Failure naming them all
// for any other text.
std::string parseScene(const std::string& text);

// Reads every variable of the film. Throws Failure on the first bad value.
Options readOptions(const EnvLookup& env);

}  // namespace Film
