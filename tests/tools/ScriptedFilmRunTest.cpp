// Every new scene's scripted film recorded end to end by the real program in a child
// process at the smallest frame (real EGL and ffmpeg): its summary line, its frame
// count, its named stills, and a second take with the same seed, its frames thrown
// away, whose stills come out byte for byte the same. One line per scene.
#include "FilmScratch.h"
#include "ProcessRun.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using filmtest::Outcome;
using filmtest::slurp;

struct ScriptedFilm {
    const char* scene;
    std::vector<const char*> stills;
    const char* length;  // as the summary line gives it
    const char* frames;  // as ffprobe counts them
};

// Cases print by their scene.
void PrintTo(const ScriptedFilm& f, std::ostream* os) { *os << f.scene; }

class ScriptedFilmRun : public filmtest::FilmScratch, public ::testing::WithParamInterface<ScriptedFilm> {
protected:
    Outcome film(const filmtest::FilmRoom& room, const fs::path& dir, std::map<std::string, std::string> vars) {
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = GetParam().scene;
        vars["ORVANE_FILM_PLAY"] = "";
        return room.film(dir, vars);
    }
};

TEST_P(ScriptedFilmRun, RecordsToTheEndWithItsStillsAndReplays) {
    const ScriptedFilm& f = GetParam();
    const filmtest::FilmRoom room(dir_ / "run", FILM_DRIVER);
    const fs::path dir = room.folder("film");
    const Outcome o = film(room, dir, {});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  " + f.length + "\n");
    EXPECT_EQ(room.frameCount(dir / "film.mp4"), f.frames);
    for (const std::string s : f.stills)
        EXPECT_EQ(QImage(QString::fromStdString((dir / (s + ".png")).string())).size(), QSize(640, 400)) << s;

    const fs::path again = room.folder("again");
    const Outcome o2 = film(room, again, {{"FFMPEG", room.sink()}});
    ASSERT_EQ(o2.status, 0) << o2.err;
    for (const std::string s : f.stills)
        EXPECT_TRUE(slurp(again / (s + ".png")) == slurp(dir / (s + ".png"))) << s << ".png differs";
}

INSTANTIATE_TEST_SUITE_P(
    Films, ScriptedFilmRun,
    ::testing::Values(
        ScriptedFilm{"lunarNewYear",
                     {"qing_a", "qing_b", "qing_c", "qing_d", "qing_e", "qing_f", "pop_a", "pop_b"},
                     "23.3 s",
                     "1398 at 60/1"},
        ScriptedFilm{"rain",
                     {"rain_a", "rain_b", "tongue_a", "tongue_b", "tongue_c", "umb_a", "umb_b", "ff_a", "ff_b", "ff_c"},
                     "21.7 s",
                     "1302 at 60/1"},
        ScriptedFilm{"sakura",
                     {"sak_a", "sak_b", "sprig_a", "sprig_b", "sprig_c", "toss_a", "toss_b", "toss_c"},
                     "20.3 s",
                     "1218 at 60/1"},
        ScriptedFilm{"qixi",
                     {"qx_a", "qx_b", "wish_a", "wish_b", "br_a", "br_b", "br_c", "br_d", "br_e", "br_f", "br_g", "br_h",
                      "br_i"},
                     "31.6 s",
                     "1896 at 60/1"},
        ScriptedFilm{"midAutumn",
                     {"moon_a", "moon_b", "cake_a", "cake_b", "cake_c", "cake_d", "lan_a", "lan_b"},
                     "29.5 s",
                     "1770 at 60/1"},
        ScriptedFilm{"autumn",
                     {"au_a", "au_b", "ac_a", "ac_b", "ac_c", "ac_d", "ac_e", "rake_a", "rake_b", "dive_a", "dive_b",
                      "dive_c", "dive_d", "dive_e", "dive_f"},
                     "27.7 s",
                     "1659 at 60/1"}),
    [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
