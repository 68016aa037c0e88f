// The autumn film.
//
//   AutumnScript   the script rehearsed on the default 1280 x 800 desktop: three acorns
//                  dropped, the rake dragged along the Dock, a squirrel in the heap
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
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

} // namespace
