// The cherry-blossom film.
//
//   SakuraScript   the script rehearsed on the default 1280 x 800 desktop: a white-eye
//                  perches on the held sprig and rides it, the toss startles it away
//   SakuraFilmRun  the film recorded end to end in a child process at the smallest
//                  frame: real EGL and ffmpeg, frame count, stills, and a replay
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "residents/Cast.h"
#include "scenes/Sakura.h"
#include "tools/film/Film.h"
#include "tools/film/SakuraFilm.h"
#include "world/World.h"

#include <QGuiApplication>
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

// Every hold and move is Int(60 s) frames: 300 + 72 + 240 + 150 + 120 + 36 + 12 + 48 + 240.
constexpr long sakuraFrames = 1218;  // 20.3 s
constexpr long sprigFrom = 372;      // Alt goes down after the first hold and the move in
constexpr long sprigTo = 882;        // ... through the long hold, the move and the short hold
constexpr long tossAt = 930;         // Alt off 0.6 s, on 0.2 s, then the click

class SakuraScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "sakura";
        o.play = true;
        o.warmSteps = 60 * 8;  // the white-eyes have flown in
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

TEST_F(SakuraScript, AWhiteEyeRidesTheHeldSprigUntilTheTossStartlesIt) {
    auto rec = rehearse();
    World& w = rec->world();
    ASSERT_FALSE(w.cast().men.empty());
    bool sprigEarly = false, sprigDrawn = false;
    long perchedFrames = 0;
    int mostOnSprig = 0;
    std::shared_ptr<Snowman> rider;
    bool riderFled = false;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        bool drawn = false;
        for (const SpriteGPU& s : w.frame.gGlass) drawn |= s.b.x == rawValue(SK::sprig);
        if (f <= sprigFrom) sprigEarly |= drawn;
        int onSprig = 0;
        for (const auto& m : w.cast().men) {
            if (m->act != Snowman::Act::perch) continue;
            ++onSprig;
            if (f <= sprigTo) rider = m;
        }
        mostOnSprig = std::max(mostOnSprig, onSprig);
        if (f > sprigFrom && f <= sprigTo) {
            sprigDrawn |= drawn;
            perchedFrames += onSprig;
        }
        if (f > tossAt && rider) riderFled |= rider->act == Snowman::Act::fly && !rider->perching;
    };
    SakuraFilm(*rec).record();
    EXPECT_EQ(rec->frames(), sakuraFrames);
    EXPECT_NEAR(rec->length, 20.3, 1e-9);
    EXPECT_FALSE(sprigEarly);
    EXPECT_TRUE(sprigDrawn);
    EXPECT_GT(perchedFrames, 120) << "a white-eye sits on the sprig for seconds";
    EXPECT_EQ(mostOnSprig, 1);
    EXPECT_EQ(w.clicks, 1);
    ASSERT_TRUE(rider);
    EXPECT_TRUE(riderFled) << "dropped sprig or toss: the rider flies to a ledge";
    EXPECT_FALSE(rec->pointer.option);
}

// ==== SakuraFilmRun ===============================================================

using filmtest::Outcome;
using filmtest::slurp;

class SakuraFilmRun : public SakuraScript {
protected:
    void SetUp() override {
        SakuraScript::SetUp();
        room_ = std::make_unique<filmtest::FilmRoom>(dir_ / "run", FILM_DRIVER);
    }
    fs::path folder(const std::string& name) { return room_->folder(name); }
    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars) {
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = "sakura";
        vars["ORVANE_FILM_PLAY"] = "";
        return room_->film(dir, vars);
    }
    std::unique_ptr<filmtest::FilmRoom> room_;
};

TEST_F(SakuraFilmRun, RecordsToTheEndWithItsStillsAndReplays) {
    const std::set<std::string> stills = {"sak_a", "sak_b", "sprig_a", "sprig_b", "sprig_c", "toss_a", "toss_b", "toss_c"};
    const fs::path dir = folder("film");
    const Outcome o = film(dir, {});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  20.3 s\n");
    EXPECT_EQ(room_->frameCount(dir / "film.mp4"), "1218 at 60/1");
    for (const std::string& s : stills) {
        EXPECT_EQ(QImage(QString::fromStdString((dir / (s + ".png")).string())).size(), QSize(640, 400)) << s;
    }

    // The same seed again, its frames thrown away: the stills come out byte for byte the same.
    const fs::path again = folder("again");
    const Outcome o2 = film(again, {{"FFMPEG", room_->sink()}});
    ASSERT_EQ(o2.status, 0) << o2.err;
    for (const std::string& s : stills)
        EXPECT_TRUE(slurp(again / (s + ".png")) == slurp(dir / (s + ".png"))) << s << ".png differs";
}

} // namespace
