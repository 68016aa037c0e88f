// Starts the film director as the program's main does: a QGuiApplication on the
// offscreen platform, then Film::run on $ORVANE_FILM, its status the exit status.
// The scene is pinned to $ORVANE_TEST_SCENE (default snow) in the in-memory
// settings, so the films of the tests do not follow today's date.
#include "core/Settings.h"
#include "tools/film/Film.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* dir = std::getenv("ORVANE_FILM");
    if (!dir) {
        std::fprintf(stderr, "film_driver: ORVANE_FILM is not set\n");
        return 2;
    }
    const char* scene = std::getenv("ORVANE_TEST_SCENE");
    Settings::shared().sceneMode.set(scene ? scene : "snow");
    return Film::run(dir);
}
