// The rainy season's film.
//
//   RainScript   the script rehearsed on the default 1280 x 800 desktop: the pointer's
//                places, the frog's tongue at the lingering pointer, the frogs under
//                the umbrella, the fireflies of the click
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "residents/Cast.h"
#include "scenes/Rain.h"
#include "tools/film/Film.h"
#include "tools/film/RainFilm.h"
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

// Every hold and move is Int(60 s) frames: 300 + 72 + 132 + 48 + 300 + 30 + 12 + 48 + 360.
constexpr long rainFrames = 1302;  // 21.7 s
// Sums of the steps above: 300 + 72 = 372, and 132 frames of lingering end at 504.
constexpr long lingerFrom = 372, lingerTo = 504;
// 504 + 48 = 552, then the 300 frame hold ends at 852.
constexpr long umbrellaFrom = 552, umbrellaTo = 852;
// 852 + 30 + 12 = 894, which leaves 48 + 360 frames to reach 1302.
constexpr long clickAt = 894;

class RainScript : public filmtest::FilmScratch {
protected:
    // The recorder owns the world, so the caller must keep it for as long as it uses references
    // into that world.
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "rain";
        o.play = true;
        o.warmSteps = 60 * 8;  // the frogs have risen
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

TEST_F(RainScript, TheFrogTonguesThePointerShelterIsTakenThenFirefliesRise) {
    auto rec = rehearse();
    World& w = rec->world();
    ASSERT_FALSE(w.cast().men.empty());
    // The free frog nearest the middle: of two at 500 and 700 the second wins, 60 against 140. On
    // a tie the first in the list stays.
    std::shared_ptr<Snowman> frog;
    for (const auto& m : w.cast().men)
        if (!Snowman::isBusy(m->act) && (!frog || std::fabs(m->x - 640) < std::fabs(frog->x - 640))) frog = m;
    ASSERT_TRUE(frog);
    float2 chosen{}, lingerPlace{}, umbrellaPlace{};
    bool tongued = false, canopyEarly = false, sheltered = false, canopyAll = true;
    size_t fliesAfter = 0;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        // The frog may move during the first hold, so its place is taken at frame 301 and not when
        // it was picked.
        if (f == 300 + 1) chosen = {frog->x, frog->headCenter().y};  // read when the script chooses
        if (f == lingerFrom) lingerPlace = {rec->pointer.x, rec->pointer.y};
        if (f > lingerFrom && f <= lingerTo)
            for (const auto& m : w.cast().men) tongued |= m->tongueT >= 0 && m->tongueTgt.y < m->y - 10;
        if (f < umbrellaFrom) canopyEarly |= w.rain().canopy.has_value();
        if (f == umbrellaFrom) umbrellaPlace = {rec->pointer.x, rec->pointer.y};
        // Skips the first 30 frames of the hold, so the canopy has half a second to open. From
        // frame 583 to 852 a single frame without it makes canopyAll false.
        if (f > umbrellaFrom + 30 && f <= umbrellaTo) {
            canopyAll &= w.rain().canopy.has_value();
            for (const auto& m : w.cast().men) sheltered |= m->sheltering;
        }
        if (f == clickAt + 1) fliesAfter = w.rain().flies.size();
    };
    RainFilm(*rec).record();
    EXPECT_EQ(rec->frames(), rainFrames);
    EXPECT_NEAR(rec->length, 21.7, 1e-9);
    // With the head at (600, 700) the pointer should linger at (618, 660).
    EXPECT_NEAR(lingerPlace.x, chosen.x + 18, 0.5f);
    EXPECT_NEAR(lingerPlace.y, chosen.y - 40, 0.5f);
    EXPECT_TRUE(tongued) << "a frog flicks its tongue at the lingering pointer";
    EXPECT_FALSE(canopyEarly);
    // Still measured from the place read at frame 301, however far the frog has walked since.
    EXPECT_NEAR(umbrellaPlace.x, chosen.x + 30, 0.5f);
    EXPECT_FLOAT_EQ(umbrellaPlace.y, 620);
    EXPECT_TRUE(canopyAll) << "the umbrella stays open through its hold";
    EXPECT_TRUE(sheltered) << "and a frog shelters under it";
    EXPECT_EQ(fliesAfter, 6u);
    EXPECT_EQ(w.clicks, 1);
    EXPECT_FALSE(rec->pointer.option);
}

} // namespace
