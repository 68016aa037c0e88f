// The film director at 1280 x 800 points (2560 x 1600 pixels), two cases:
//   snow steps  the world's step through the snow film, rehearsed (the world steps,
//               nothing is drawn) after the default 45 s warm-up, seed 7: the mean
//               and worst step of the film's busiest second. Target: mean below 0.8 ms.
//   frames      frames per second of an idle hold of the snow scene: world step,
//               backdrop, render, read-back, menu bar, pointer and the real ffmpeg.
//
//   bench_film [seconds of the idle hold, default 3]
#include "core/Settings.h"
#include "tools/film/Film.h"
#include "tools/film/SnowFilm.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The snow film rehearsed; the time of each frame (the world's step and the script's
// few pointer sums), then the second (60 frames) whose steps took longest.
int snowSteps(const fs::path& dir) {
    Film::Options options;  // 1280 x 800, seed 7, 45 s warm-up
    Film::Recorder rec(dir.string(), options);
    rec.setUp();
    rec.startRehearsal();
    std::vector<double> ms;
    ms.reserve(1200);
    Clock::time_point last = Clock::now();
    rec.afterFrame = [&] {
        const Clock::time_point now = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    last = Clock::now();
    Film::SnowFilm(rec).record();
    if (ms.size() < 60) return 1;

    size_t busiest = 0;
    double busiestSum = 0, sum = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        sum += ms[i];
        if (i >= 60) sum -= ms[i - 60];
        if (i >= 59 && sum > busiestSum) {
            busiestSum = sum;
            busiest = i - 59;
        }
    }
    const auto first = ms.begin() + static_cast<long>(busiest);
    const double worst = *std::max_element(first, first + 60);
    double all = 0;
    for (const double t : ms) all += t;
    std::printf("snow film, world steps: %zu frames, mean %.3f ms; busiest second (frames %zu-%zu, %.2f-%.2f s): "
                "mean %.3f ms, worst %.3f ms (target: mean below 0.8 ms)\n",
                ms.size(), all / static_cast<double>(ms.size()), busiest + 1, busiest + 60, busiest / 60.0,
                (busiest + 60) / 60.0, busiestSum / 60, worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    Settings::shared().sceneMode.set("snow");

    char tmpl[] = "/tmp/orvane-bench-film-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;
    for (const char* p : {"wallpaper.png", "win_notes.png", "win_terminal.png"})
        fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "resources/film" / p, dir / p);

    int status = 0;
    try {
        status = snowSteps(dir);

        Film::Options options;  // 1280 x 800, seed 7
        options.warmSteps = 600;
        if (const char* ffmpeg = std::getenv("FFMPEG")) options.ffmpeg = ffmpeg;  // another encoder to compare
        Film::Recorder rec(dir.string(), options);
        const auto t0 = Clock::now();
        rec.setUp();
        const auto t1 = Clock::now();
        rec.startEncoder();
        rec.hold(seconds);
        rec.finish();
        const auto t2 = Clock::now();
        const double setup = std::chrono::duration<double>(t1 - t0).count();
        const double film = std::chrono::duration<double>(t2 - t1).count();
        std::printf("set-up with %d warm-up steps: %.2f s (%.0f steps/s)\n", options.warmSteps, setup,
                    options.warmSteps / setup);
        std::printf("film 1280x800: %ld frames in %.2f s: %.2f frames/s (render + read-back + encode)\n",
                    rec.frames(), film, rec.frames() / film);
    } catch (const Film::Failure& f) {
        std::fprintf(stderr, "bench_film: %s\n", f.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
