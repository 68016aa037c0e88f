// The autumn film.
//
//   AutumnScript   the script rehearsed on the default 1280 x 800 desktop: three acorns
//                  dropped, the rake dragged along the Dock, a squirrel in the heap
//   AutumnFilmRun  the film recorded end to end in a child process at the smallest
//                  frame: real EGL and ffmpeg, frame count, stills, and a replay
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "residents/Cast.h"
#include "scenes/Autumn.h"
#include "tools/film/AutumnFilm.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace Film;

namespace {

// Every hold and move is Int(60 s) frames: 240 + 54 + 12 + 48 + 480 + 60 + 18 + 96 + 3 + 96 + 24 + 48 + 480.
constexpr long autumnFrames = 1659;  // 27.65 s
constexpr long rakeFrom = 240 + 54 + 12 + 48 + 480 + 60 + 18;
constexpr long rakeTo = rakeFrom + 96 + 3 + 96 + 24;

class AutumnScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "autumn";
        o.play = true;
        o.warmSteps = 60 * 8;  // the squirrels have risen and leaves lie on the Dock
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

TEST_F(AutumnScript, AcornsFallThenTheRakeGathersAHeapASquirrelDivesInto) {
    auto rec = rehearse();
    World& w = rec->world();
    size_t acorns = 0;
    bool raked = false, heapMade = false, dived = false;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        acorns = std::max(acorns, w.autumn().acorns.size());
        if (f > rakeFrom + 10 && f <= rakeTo) raked |= w.autumn().rake.has_value();
        if (f == rakeTo) heapMade = w.autumn().heap.has_value();
        for (const auto& m : w.cast().men) dived |= f > rakeTo && m->act == Snowman::Act::dive;
    };
    AutumnFilm(*rec).record();
    EXPECT_EQ(rec->frames(), autumnFrames);
    EXPECT_NEAR(rec->length, 27.65, 1e-9);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(acorns, 3u);
    EXPECT_TRUE(raked);
    EXPECT_TRUE(heapMade) << "the stroke leaves a heap";
    EXPECT_TRUE(dived) << "a squirrel dives into it once the rake is let go";
    EXPECT_FALSE(rec->pointer.option);
}

// ==== AutumnFilmRun ===============================================================

using filmtest::Outcome;
using filmtest::slurp;

class AutumnFilmRun : public AutumnScript {
protected:
    void SetUp() override {
        AutumnScript::SetUp();
        room_ = std::make_unique<filmtest::FilmRoom>(dir_ / "run", FILM_DRIVER);
    }
    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars) {
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = "autumn";
        vars["ORVANE_FILM_PLAY"] = "";
        return room_->film(dir, vars);
    }
    std::unique_ptr<filmtest::FilmRoom> room_;
};

TEST_F(AutumnFilmRun, RecordsToTheEndWithItsStillsAndReplays) {
    const std::set<std::string> stills = {"au_a", "au_b", "ac_a", "ac_b", "ac_c", "ac_d", "ac_e", "rake_a", "rake_b",
                                          "dive_a", "dive_b", "dive_c", "dive_d", "dive_e", "dive_f"};
    const fs::path dir = room_->folder("film");
    const Outcome o = film(dir, {});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  27.7 s\n");
    EXPECT_EQ(room_->frameCount(dir / "film.mp4"), "1659 at 60/1");
    for (const std::string& s : stills)
        EXPECT_EQ(QImage(QString::fromStdString((dir / (s + ".png")).string())).size(), QSize(640, 400)) << s;

    // The same seed again, its frames thrown away: the stills come out byte for byte the same.
    const fs::path again = room_->folder("again");
    const Outcome o2 = film(again, {{"FFMPEG", room_->sink()}});
    ASSERT_EQ(o2.status, 0) << o2.err;
    for (const std::string& s : stills)
        EXPECT_TRUE(slurp(again / (s + ".png")) == slurp(dir / (s + ".png"))) << s << ".png differs";
}

} // namespace
