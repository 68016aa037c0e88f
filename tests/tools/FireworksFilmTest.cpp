// The fireworks festival's films: the fireworks script and the long sparkler script.
//
//   FireworksDispatch  which film the switches choose, rehearsed (the world steps,
//                      nothing is drawn): frames, length and summary of each
//   FireworksScript    the two scripts rehearsed on the default 1280 x 800 desktop:
//                      the pointer's places, the sparkler, the clicks and launches
//   FireworksFilmRun   both films recorded end to end in a child process at the
//                      smallest frame: real EGL and ffmpeg, frame counts, stills,
//                      the missing summary line, and a replay of the stills
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "tools/film/FireworksFilm.h"
#include "core/Settings.h"
#include "scenes/Fireworks.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace fs = std::filesystem;
using namespace Film;

namespace {

// Frames of the two scripts: every hold and move is Int(60 s) frames (a move at least
// one), so the 0.12 s shakes and 0.08 s taps lose a part frame each.
constexpr long fireworksFrames = 1480; // 24.7 s
constexpr long sparklerFrames = 1692;  // 28.2 s

// Frame numbers of the fireworks script, counted from 1: the last frame of a stretch.
constexpr long fwOptionFrom = 192;   // hold 2 s, move in
constexpr long fwShakeEnds = 566;    // sparkler hold, shake
constexpr long fwFirstTap = 669;     // shake hold, move to the first point
constexpr long fwChargeFrom = 815;   // both taps, move to the charge point
constexpr long fwReleaseAfter = 970; // the 2.6 s press
constexpr long fwOptionUntil = 1360; // the launch's hold
// Of the long sparkler script.
constexpr long lsOptionFrom = 120;
constexpr long lsMoveEnds = 732;
constexpr long lsLong21 = lsMoveEnds + 660 + 1;

// A recorder on the default desktop, rehearsing.
class FireworksScript : public filmtest::FilmScratch {
protected:
    std::unique_ptr<Recorder> rehearse(Options o) {
        o.warmSteps = 30;
        o.idleSeconds = 0.5;
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }
    std::unique_ptr<Recorder> rehearseFireworks() {
        Options o;
        o.scene = "fireworks";
        o.play = true;
        return rehearse(o);
    }

};

using FireworksDispatch = FireworksScript;

TEST_F(FireworksDispatch, SwitchesChooseTheFilm) {
    struct Case {
        const char* scene;
        bool idle, play, senko;
        long frames;
        double length;
        bool summary;
    };
    constexpr long idleFrames = 30;
    const Case cases[] = {
        {"fireworks", false, true, false, fireworksFrames, 24.7, true},
        {"fireworks", false, true, true, sparklerFrames, 28.2, false},
        {"fireworks", false, false, false, idleFrames, 0.5, true},
        {"fireworks", false, false, true, idleFrames, 0.5, true},   // the sparkler needs the play switch
        {"snow", true, true, false, fireworksFrames, 24.7, true},   // snow sent on by the idle switch
        {"snow", true, true, true, sparklerFrames, 28.2, false},
        {"snow", true, false, true, idleFrames, 0.5, true},
        {"countdown", false, true, true, 2040, 34.0, true},  // its own 34 s script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + (c.idle ? " idle" : "") + (c.play ? " play" : "") +
                     (c.senko ? " senko" : ""));
        Options o;
        o.scene = c.scene;
        o.idle = c.idle;
        o.play = c.play;
        o.senko = c.senko;
        auto rec = rehearse(o);
        EXPECT_EQ(rec->dispatch(), c.summary);
        EXPECT_EQ(rec->frames(), c.frames);
        EXPECT_NEAR(rec->length, c.length, 1e-9);
    }
    EXPECT_FALSE(fs::exists(dir_ / "sk1.png")) << "a rehearsal saves no still";
    EXPECT_FALSE(fs::exists(dir_ / "film.mp4"));
}

// Alt held lights the sparkler on the pointer; it is shaken, two taps launch shells
// from the hand, and the long press sends the big ball up once let go.
TEST_F(FireworksScript, SparklerTapsAndChargedLaunch) {
    auto rec = rehearseFireworks();
    World& w = rec->world();
    Fireworks& fw = w.fireworks();
    float2 pointerIn{}, pointerAtCharge{};
    bool optionBeforeMoveIn = true, sparklerLit = false, gestureAtTap = false, optionHeld = true;
    bool shakuBeforeRelease = false, shakuAfterRelease = false;
    std::set<std::pair<float, float>> shellsUp; // where the hand shells climb to
    float2 shakuTo{};
    long clicksAtTaps = -1, clicksBeforeCharge = -1;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        if (f == fwOptionFrom) {
            pointerIn = {rec->pointer.x, rec->pointer.y};
            optionBeforeMoveIn = rec->pointer.option;
        }
        if (f == fwShakeEnds) sparklerLit = fw.senko && !fw.senko->gone;
        if (f == fwFirstTap) gestureAtTap = w.playMode && rec->pointer.button;
        if (f == fwChargeFrom - 1) {
            clicksAtTaps = w.clicks;
        }
        if (f == fwChargeFrom) {
            pointerAtCharge = {rec->pointer.x, rec->pointer.y};
            clicksBeforeCharge = w.clicks;
        }
        bool shaku = false;
        for (const auto& r : fw.rising) {
            if (r.shaku) shakuTo = r.to;
            shaku |= r.shaku;
            if (f >= fwFirstTap && f < fwChargeFrom) shellsUp.insert({r.to.x, r.to.y});
        }
        if (f <= fwReleaseAfter) shakuBeforeRelease |= shaku;
        if (f > fwReleaseAfter && f <= fwOptionUntil) shakuAfterRelease |= shaku;
        if (f > fwOptionFrom && f <= fwOptionUntil) optionHeld &= rec->pointer.option;
    };
    FireworksFilm(*rec).record();
    EXPECT_EQ(rec->frames(), fireworksFrames);
    EXPECT_NEAR(rec->length, 24.7, 1e-9);
    EXPECT_FALSE(optionBeforeMoveIn) << "Alt goes down only after the pointer came in";
    EXPECT_FLOAT_EQ(pointerIn.x, 820);
    EXPECT_FLOAT_EQ(pointerIn.y, 300);
    EXPECT_TRUE(optionHeld) << "Alt stays held from the sparkler to the launch's end";
    EXPECT_TRUE(sparklerLit) << "the sparkler burns on the pointer through the shake";
    EXPECT_TRUE(gestureAtTap) << "the first tap comes inside the hold gesture";
    EXPECT_EQ(clicksAtTaps, 2) << "each tap clicks once, on its first frame";
    EXPECT_EQ(shellsUp, (std::set<std::pair<float, float>>{{300.f, 200.f}, {980.f, 180.f}}))
        << "and sends a shell up to the point tapped";
    EXPECT_FLOAT_EQ(pointerAtCharge.x, 560);
    EXPECT_FLOAT_EQ(pointerAtCharge.y, 250);
    EXPECT_EQ(clicksBeforeCharge, 3) << "the long press clicks on its first frame too";
    EXPECT_EQ(w.clicks, 3);
    EXPECT_FALSE(shakuBeforeRelease);
    EXPECT_TRUE(shakuAfterRelease) << "the fully charged press sends the big ball up when let go";
    EXPECT_FLOAT_EQ(shakuTo.x, 560);
    EXPECT_FLOAT_EQ(shakuTo.y, 250);
    EXPECT_FALSE(rec->pointer.option || rec->pointer.button);
}

// One sparkler, lit once and carried to its second place without going out early.
TEST_F(FireworksScript, LongSparklerIsCarriedAndBurnsOn) {
    Options o;
    o.scene = "fireworks";
    o.play = true;
    o.senko = true;
    auto rec = rehearse(o);
    Fireworks& fw = rec->world().fireworks();
    float2 pointerAfterMove{};
    float ageAt21 = -1;
    long relit = 0;
    float lastAge = 0;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        if (f == lsMoveEnds) pointerAfterMove = {rec->pointer.x, rec->pointer.y};
        if (f > lsOptionFrom + 30 && f <= lsLong21 && fw.senko) {
            if (fw.senko->t < lastAge) ++relit;
            lastAge = fw.senko->t;
        }
        if (f == lsLong21 && fw.senko && !fw.senko->gone) ageAt21 = fw.senko->t;
    };
    EXPECT_FALSE(rec->dispatch()) << "no summary line after the long sparkler";
    EXPECT_EQ(rec->frames(), sparklerFrames);
    EXPECT_NEAR(rec->length, 28.2, 1e-9);
    EXPECT_FLOAT_EQ(pointerAfterMove.x, 900);
    EXPECT_FLOAT_EQ(pointerAfterMove.y, 260);
    EXPECT_EQ(relit, 0) << "the same sparkler throughout";
    EXPECT_GT(ageAt21, 20.f) << "still burning 21 s after it was lit, moved and all";
    EXPECT_EQ(rec->world().clicks, 0) << "the long sparkler makes no click";
    EXPECT_FALSE(rec->pointer.option);
}

// ==== FireworksFilmRun ===========================================================

using filmtest::Outcome;
using filmtest::runProcess;
using filmtest::slurp;

// The films as the program records them, at the smallest frame (320 x 200 points:
// the script's places lie beyond it, which changes nothing of the frame count) after
// a one-second warm-up.
class FireworksFilmRun : public FireworksScript {
protected:
    void SetUp() override {
        FireworksScript::SetUp();
        room_ = std::make_unique<filmtest::FilmRoom>(dir_ / "run", FILM_DRIVER);
    }

    fs::path folder(const std::string& name) { return room_->folder(name); }

    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars) {
        vars["ORVANE_FILM_WARM"] = "1";
        vars["ORVANE_FILM_SCENE"] = "fireworks";
        return room_->film(dir, vars);
    }

    static std::set<std::string> stills(const fs::path& dir) {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".png" && name.rfind("win_", 0) != 0 && name != "wallpaper.png")
                found.insert(name.substr(0, name.size() - 4));
        }
        return found;
    }

    std::unique_ptr<filmtest::FilmRoom> room_;
};

TEST_F(FireworksFilmRun, BothFilmsRecordWithTheirStillsAndReplay) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string summary;
        std::string frames;
        std::set<std::string> stills;
    };
    const std::vector<Case> cases = {
        {"fireworks",
         {{"ORVANE_FILM_PLAY", ""}},
         "/film.mp4  24.7 s\n",
         "1480 at 60/1",
         {"sk1", "senko_a", "sk3", "sk4", "senko_b", "senko_shake", "charge_a", "charge_b", "shaku_rise", "shaku_a",
          "shaku_b", "shaku_c"}},
        {"sparkler",
         {{"ORVANE_FILM_PLAY", "1"}, {"ORVANE_FW_SENKO", ""}},
         "",
         "1692 at 60/1",
         {"long_08", "long_moved", "long_21", "long_done", "long_out"}},
    };
    std::map<std::string, fs::path> recorded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder(c.name);
        const Outcome o = film(dir, c.vars);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.summary.empty() ? "" : dir.string() + c.summary);
        EXPECT_EQ(room_->frameCount(dir / "film.mp4"), c.frames);
        EXPECT_EQ(stills(dir), c.stills);
        EXPECT_EQ(QImage(QString::fromStdString((dir / (*c.stills.begin() + ".png")).string())).size(),
                  QSize(640, 400));
        recorded[c.name] = dir;
    }

    // The same seed once more, its frames thrown away by a stand-in encoder: the
    // stills come out byte for byte the same.
    const fs::path again = folder("again");
    const Outcome o = film(again, {{"ORVANE_FILM_PLAY", ""}, {"FFMPEG", room_->sink()}});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const std::string& still : cases[0].stills)
        EXPECT_TRUE(slurp(again / (still + ".png")) == slurp(recorded["fireworks"] / (still + ".png")))
            << still << ".png differs";
}

} // namespace
