// The New Year's Eve film: the script rehearsed after a short and after the default
// warm-up (the countdown's moments land on the stills' frames either way), and the
// film recorded end to end at the smallest frame with its stills, which a second run
// of the same seed makes byte for byte again.
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "scenes/Countdown.h"
#include "tools/film/CountdownFilm.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace Film;

namespace {

constexpr long countdownFrames = 2040; // 34 s

using CountdownFilmTest = filmtest::FilmScratch;

// What the countdown shows on the frame of each still, rehearsed.
TEST_F(CountdownFilmTest, TheStillsCatchTheCountdownWhateverTheWarmUp) {
    const std::map<long, std::string> expected = {
        {151, ""},      // cd_a: the drones have not risen yet
        {301, "~"},     // cd_b: the waiting line
        {492, "9"},     // cd_c
        {733, "5"},     // cd_d
        {889, "2"},     // cd_e
        {961, "1"},     // cd_f
        {1117, "2027"}, // cd_g
        {1201, "2027"}, // cd_h
    };
    for (const int warm : {30, 1200, 2700}) {
        SCOPED_TRACE(warm);
        Options o;
        o.scene = "countdown";
        o.play = true;
        o.warmSteps = warm;
        Recorder rec(dir_.string(), o);
        rec.setUp();
        rec.startRehearsal();
        const Countdown& cd = rec.world().countdown();
        std::map<long, std::string> shown;
        bool salvoBy961 = false, rainedBy1381 = false, runningAtEnd = false;
        rec.afterFrame = [&] {
            const long f = rec.frames();
            if (expected.count(f)) shown[f] = cd.running ? cd.shown : "";
            if (f == 961) salvoBy961 = cd.salvoFired;
            if (f == 1381) rainedBy1381 = cd.rained;
            if (f == countdownFrames) runningAtEnd = cd.running;
        };
        EXPECT_TRUE(rec.dispatch());
        EXPECT_EQ(rec.frames(), countdownFrames);
        EXPECT_NEAR(rec.length, 34, 1e-9);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(cd.year, 2027);
        EXPECT_EQ(cd.beat, 11);
        EXPECT_TRUE(salvoBy961);
        EXPECT_TRUE(rainedBy1381);
        EXPECT_TRUE(runningAtEnd) << "the show goes on past the film's end";
    }
    EXPECT_FALSE(fs::exists(dir_ / "cd_a.png")) << "a rehearsal saves no still";
}

TEST_F(CountdownFilmTest, RecordsWithItsStillsAndReplaysThemByteForByte) {
    const filmtest::FilmRoom room(dir_ / "run", FILM_DRIVER);
    auto film = [&](const std::string& name, std::map<std::string, std::string> vars) {
        const fs::path d = room.folder(name);
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = "countdown";
        vars["ORVANE_FILM_PLAY"] = "";
        const filmtest::Outcome o = room.film(d, vars);
        EXPECT_EQ(o.status, 0) << o.err;
        if (o.status == 0) {
            EXPECT_EQ(o.out, d.string() + "/film.mp4  34.0 s\n");
        }
        return d;
    };

    const fs::path first = film("first", {});
    std::set<std::string> stills;
    for (const auto& e : fs::directory_iterator(first))
        if (e.path().extension() == ".png" && e.path().filename().string().rfind("cd_", 0) == 0)
            stills.insert(e.path().stem().string());
    EXPECT_EQ(stills, (std::set<std::string>{"cd_a", "cd_b", "cd_c", "cd_d", "cd_e", "cd_f", "cd_g", "cd_h",
                                             "cd_i", "cd_j", "cd_k"}));
    EXPECT_GT(fs::file_size(first / "film.mp4"), 10000u);
    EXPECT_EQ(QImage(QString::fromStdString((first / "cd_g.png").string())).size(), QSize(640, 400));

    // The same seed again, its frames thrown away by a stand-in encoder.
    const fs::path again = film("again", {{"FFMPEG", room.sink()}});
    for (const std::string& still : stills)
        EXPECT_TRUE(filmtest::slurp(again / (still + ".png")) == filmtest::slurp(first / (still + ".png")))
            << still << ".png differs";
}

} // namespace
