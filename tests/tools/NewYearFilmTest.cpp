// The Lunar New Year film.
//
//   NewYearScript   the script rehearsed on the default 1280 x 800 desktop: the
//                   pointer's places, the qing bitten by the lion, the three strings
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "core/Settings.h"
#include "residents/Cast.h"
#include "scenes/NewYear.h"
#include "tools/film/Film.h"
#include "tools/film/NewYearFilm.h"
#include "world/World.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Film;

namespace {

// Every hold and move is Int(60 s) frames: 120 + 72 + 120 + 60 + 420 + 60 + 18 + 3 x 60 + 48 + 300.
constexpr long newYearFrames = 1398;  // 23.3 s
constexpr long optionOn = 192;        // hold 2 s, the move in: Alt goes down after this frame
constexpr long qingHoldFrom = 372;    // ... hold 2 s, move down: the 7 s hold begins after this
constexpr long qingHoldTo = 792;
constexpr long clicksFrom = 870;      // Alt off 1 s, on 0.3 s

class NewYearScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "lunarNewYear";
        o.play = true;
        o.warmSteps = 60 * 8;  // the lions have risen
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

// The qing comes in beside the lion nearest the middle, the lion bites it during the
// long hold, and three clicks hang three strings that pop.
TEST_F(NewYearScript, TheLionTakesTheQingThenThreeStringsPop) {
    auto rec = rehearse();
    World& w = rec->world();
    ASSERT_FALSE(w.cast().men.empty());
    // The chosen lion: the free one nearest x = 640.
    std::shared_ptr<Snowman> lion;
    for (const auto& m : w.cast().men)
        if (!Snowman::isBusy(m->act) && (!lion || std::fabs(m->x - 640) < std::fabs(lion->x - 640))) lion = m;
    bool optionEarly = false, bitten = false, scrollSeen = false;
    float2 firstPlace{}, secondPlace{};
    float chosenX = 0;
    std::vector<float2> strings;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        if (f == 120 + 1) chosenX = lion ? lion->x : 640;  // read when the script chooses
        if (f <= optionOn) optionEarly |= rec->pointer.option;
        if (f == optionOn) firstPlace = {rec->pointer.x, rec->pointer.y};
        if (f == qingHoldFrom) secondPlace = {rec->pointer.x, rec->pointer.y};
        if (f > qingHoldFrom && f <= qingHoldTo) {
            bitten |= w.newYear().qing && w.newYear().qing->eaten;
            for (const SpriteGPU& s : w.frame.gFront) scrollSeen |= s.b.x == rawValue(SK::scroll);
        }
        // Every string hung after the qing, in the order hung.
        if (f > clicksFrom)
            for (const auto& c : w.newYear().crackers)
                if (std::find(strings.begin(), strings.end(), c.top) == strings.end()) strings.push_back(c.top);
    };
    NewYearFilm(*rec).record();
    EXPECT_EQ(rec->frames(), newYearFrames);
    EXPECT_NEAR(rec->length, 23.3, 1e-9);
    EXPECT_FALSE(optionEarly);
    const float k = chosenX < 640 ? 1.f : -1.f;
    EXPECT_NEAR(firstPlace.x, chosenX + 110 * k, 0.5f);
    EXPECT_FLOAT_EQ(firstPlace.y, 560);
    EXPECT_NEAR(secondPlace.x, chosenX + 70 * k, 0.5f);
    EXPECT_FLOAT_EQ(secondPlace.y, 615);
    EXPECT_TRUE(bitten) << "a lion bites the qing during the long hold";
    EXPECT_TRUE(scrollSeen) << "and shows its scroll";
    EXPECT_EQ(w.clicks, 3);
    EXPECT_EQ(strings, (std::vector<float2>{{360, 520}, {700, 470}, {1000, 540}}));
    EXPECT_FALSE(rec->pointer.option);
}

} // namespace
