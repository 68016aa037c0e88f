// Frames per second of the film director at 1280 x 800 points (2560 x 1600
// pixels): world step, backdrop, render, read-back, menu bar, pointer and the
// real ffmpeg encoding, as an idle hold of the snow scene records them.
//
//   bench_film [seconds of film, default 3]
#include "core/Settings.h"
#include "tools/film/Film.h"

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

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

    Film::Options options;  // 1280 x 800, seed 7
    options.warmSteps = 600;
    if (const char* ffmpeg = std::getenv("FFMPEG")) options.ffmpeg = ffmpeg;  // another encoder to compare
    int status = 0;
    try {
        Film::Recorder rec(dir.string(), options);
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        rec.setUp();
        const auto t1 = clock::now();
        rec.startEncoder();
        rec.hold(seconds);
        rec.finish();
        const auto t2 = clock::now();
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
