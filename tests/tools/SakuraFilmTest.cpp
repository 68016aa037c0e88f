// The cherry-blossom film.
//
//   SakuraScript   the script rehearsed on the default 1280 x 800 desktop: a white-eye
//                  perches on the held sprig and rides it, the toss startles it away
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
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

} // namespace
