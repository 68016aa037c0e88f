// The Qixi film.
//
//   QixiScript   the script rehearsed on the default desktop: a wish hung by the
//                click beside the bamboo, the bridge called by the long hold and
//                filled, the lovers meeting, the bridge gone after Alt is let go
//   (the film recorded end to end: ScriptedFilmRunTest.cpp)
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "scenes/Qixi.h"
#include "tools/film/Film.h"
#include "tools/film/QixiFilm.h"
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

// 540 + 60 + 12 + 150 + 54 + 840 + 240 frames.
constexpr long qixiFrames = 1896;  // 31.6 s
constexpr long clickAt = 612;       // after the first hold, the move and 0.2 s with Alt
constexpr long longHoldFrom = 816;  // Alt goes down after this frame
constexpr long longHoldTo = 1656;

class QixiScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse() {
        Options o;
        o.scene = "qixi";
        o.play = true;
        o.warmSteps = 60;
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
};

TEST_F(QixiScript, AWishIsHungThenTheLongHoldRaisesAFullBridgeWhereTheLoversMeet) {
    auto rec = rehearse();
    World& w = rec->world();
    size_t stripsBefore = 0, stripsAfter = 0;
    long bridgeFrom = -1, bridgeTo = -1, metAt = -1;
    bool optionBeforeClick = false;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        const Qixi& q = w.qixi();
        if (f == clickAt - 1) stripsBefore = q.strips.size();
        if (f == clickAt + 1) stripsAfter = q.strips.size();
        if (f < clickAt - 12) optionBeforeClick |= rec->pointer.option;
        if (q.bridgeOn && bridgeFrom < 0) bridgeFrom = f;
        if (!q.bridgeOn && bridgeFrom >= 0 && bridgeTo < 0) bridgeTo = f;
        if (q.meet >= 1 && metAt < 0) metAt = f;
    };
    QixiFilm(*rec).record();
    EXPECT_EQ(rec->frames(), qixiFrames);
    EXPECT_NEAR(rec->length, 31.6, 1e-9);
    EXPECT_FALSE(optionBeforeClick);
    EXPECT_EQ(stripsBefore, 5u);
    EXPECT_EQ(stripsAfter, 6u);
    // Up once the hold has lasted 0.4 s (and Alt counts as held after 0.12 s), down
    // right after Alt is let go; the lovers met in between.
    EXPECT_GT(bridgeFrom, longHoldFrom + 24);
    EXPECT_LT(bridgeFrom, longHoldFrom + 60);
    EXPECT_GT(bridgeTo, longHoldTo);
    EXPECT_LT(bridgeTo, longHoldTo + 10);
    EXPECT_GT(metAt, bridgeFrom);
    EXPECT_LT(metAt, longHoldTo);
}

} // namespace
