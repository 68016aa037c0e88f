// The Mid-Autumn film.
//
//   MidAutumnScript   the script rehearsed on the default 1280 x 800 desktop: the
//                     cake dropped beside the rabbit and nibbled, the lantern walk
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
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

} // namespace
