// The Mid-Autumn film.
//
//   MidAutumnScript   the script rehearsed on the default 1280 x 800 desktop: the
//                     cake dropped beside the rabbit and nibbled, the lantern walk
//   MidAutumnFilmRun  the film recorded end to end in a child process at the smallest
//                     frame: real EGL and ffmpeg, frame count, stills, and a replay
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "residents/Cast.h"
#include "scenes/MidAutumn.h"
#include "tools/film/Film.h"
#include "tools/film/MidAutumnFilm.h"
#include "world/World.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace Film;

namespace {

// Every hold and move is Int(60 s) frames: 480 + 60 + 12 + 48 + 420 + 60 + 60 + 360 + 150 + 120.
constexpr long midAutumnFrames = 1770;  // 29.5 s
constexpr long clickAt = 480 + 60 + 12;
constexpr long cakeHoldTo = clickAt + 48 + 420;
constexpr long walkFrom = cakeHoldTo + 60 + 60;
constexpr long walkTo = walkFrom + 360 + 150;

class MidAutumnScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "midAutumn";
        o.play = true;
        o.warmSteps = 60 * 8;  // the rabbits have risen
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

// The moon rises, the cake lands beside the chosen rabbit and is nibbled, and the
// rabbits come to gaze at the lantern carried along the Dock.
TEST_F(MidAutumnScript, ARabbitNibblesTheDroppedCakeAndGazesAtTheLantern) {
    auto rec = rehearse();
    World& w = rec->world();
    MidAutumn& ma = w.midAutumn();
    ASSERT_FALSE(w.cast().men.empty());
    float chosenX = 0;
    float2 clickPlace{};
    int bites = 0;
    bool gazed = false, lanternEarly = false, optionAtClick = false;
    float moonRise = 0;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        if (f == 480) {
            moonRise = ma.rise;
            std::shared_ptr<Snowman> pick;
            for (const auto& m : w.cast().men)
                if (!Snowman::isBusy(m->act) && m->act != Snowman::Act::pound &&
                    (!pick || std::fabs(m->x - 640) < std::fabs(pick->x - 640)))
                    pick = m;
            chosenX = pick ? pick->x : 640;
        }
        if (f == clickAt) {
            clickPlace = {rec->pointer.x, rec->pointer.y};
            optionAtClick = rec->pointer.option;
        }
        if (f > clickAt && f <= walkFrom)
            for (const auto& c : ma.cakes) bites = std::max(bites, c.bites);
        // The short hold for the click shows the lantern; the 7 s after it do not.
        if (f > clickAt + 48 && f <= cakeHoldTo) lanternEarly |= ma.lantern.has_value();
        if (f > walkFrom && f <= walkTo)
            for (const auto& m : w.cast().men) gazed |= m->act == Snowman::Act::gaze && m->prop == 1;
    };
    MidAutumnFilm(*rec).record();
    EXPECT_EQ(rec->frames(), midAutumnFrames);
    EXPECT_NEAR(rec->length, 29.5, 1e-9);
    EXPECT_GT(moonRise, 0.5f);
    EXPECT_NEAR(clickPlace.x, chosenX + 46, 0.5f);
    EXPECT_FLOAT_EQ(clickPlace.y, 590);
    EXPECT_TRUE(optionAtClick);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(ma.nextCake, 2);
    EXPECT_GE(bites, 1) << "the rabbit nibbles the cake before the lantern comes";
    EXPECT_FALSE(lanternEarly);
    EXPECT_TRUE(gazed) << "a rabbit sits up at the lantern";
    EXPECT_FALSE(rec->pointer.option);
    EXPECT_FALSE(ma.lantern);
}

// ==== MidAutumnFilmRun ============================================================

using filmtest::Outcome;
using filmtest::slurp;

class MidAutumnFilmRun : public MidAutumnScript {
protected:
    void SetUp() override {
        MidAutumnScript::SetUp();
        room_ = std::make_unique<filmtest::FilmRoom>(dir_ / "run", FILM_DRIVER);
    }
    fs::path folder(const std::string& name) { return room_->folder(name); }
    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars) {
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = "midAutumn";
        vars["ORVANE_FILM_PLAY"] = "";
        return room_->film(dir, vars);
    }
    std::unique_ptr<filmtest::FilmRoom> room_;
};

TEST_F(MidAutumnFilmRun, RecordsToTheEndWithItsStillsAndReplays) {
    const std::set<std::string> stills = {"moon_a", "moon_b", "cake_a", "cake_b", "cake_c", "cake_d", "lan_a", "lan_b"};
    const fs::path dir = folder("film");
    const Outcome o = film(dir, {});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  29.5 s\n");
    EXPECT_EQ(room_->frameCount(dir / "film.mp4"), "1770 at 60/1");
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
