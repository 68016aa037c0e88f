// The snow film and the film's pointer moves.
//
//   PointerMoves   the moves' frames, easing, lift, tracking and durations, with a
//                  frame step that only records where the pointer is
//   Casting        the choice of the resident a film plays with, on a staged world
//   SnowScript     the whole script rehearsed on the default 1280 x 800 desktop (the
//                  world steps, nothing is drawn): rider, ride, drag, throw, failures
//   SnowFilmRun    the recorded film end to end in a child process: the real EGL and
//                  ffmpeg at the smallest frame, its frame count, still and replay
#include "FilmScratch.h"
#include "ProcessRun.h"

#include "tools/film/SnowFilm.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "tools/film/Film.h"
#include "tools/film/FilmPointer.h"
#include "world/World.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>


namespace fs = std::filesystem;
using namespace Film;

namespace {

// ==== PointerMoves ===============================================================

// Moves whose every frame step only notes the pointer and flags as they stand.
class PointerMovesTest : public ::testing::Test {
protected:
    struct Frame {
        float x, y;
        bool option, button;
    };
    ScriptPointer pointer{100, 200, false, false};
    double length = 0;
    std::vector<Frame> frames;
    PointerMoves moves{pointer, length, [this] {
                           frames.push_back({pointer.x, pointer.y, pointer.option, pointer.button});
                       }};

    static PointerTarget at(float x, float y) {
        return [x, y] { return float2{x, y}; };
    }
};

TEST_F(PointerMovesTest, FrameCountIsSixtyPerSecondTruncatedAndAtLeastOne) {
    struct Case {
        double seconds;
        int frames;
    };
    // Each of the snow film's durations, and the short ones that still render a frame.
    const Case cases[] = {{0, 1},    {1.0 / 60, 1}, {0.033, 1}, {2.0 / 60, 2}, {0.1, 6},
                          {0.12, 7}, {0.25, 15},    {0.35, 21}, {0.6, 36},     {0.9, 54},
                          {1.2, 72}, {1.3, 78},     {1.4, 84},  {1.5, 90},     {6.5, 390}};
    for (const Case& c : cases)
        EXPECT_EQ(frameCount(c.seconds), c.frames) << c.seconds << " s";
}

TEST_F(PointerMovesTest, BadDurationsAreRefusedWithAMessage) {
    for (const double seconds : {-0.5, double(NAN), double(INFINITY), 1e9}) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW(frameCount(seconds), Failure);
        EXPECT_THROW(moves.move(at(0, 0), seconds, 10), Failure);
        EXPECT_THROW(moves.follow(at(0, 0), seconds), Failure);
    }
    EXPECT_TRUE(frames.empty()) << "a refused move records nothing";
    EXPECT_EQ(length, 0);
}

TEST_F(PointerMovesTest, EasingIsCubicInThenOut) {
    struct Case {
        double u;
        float e;
    };
    const Case cases[] = {{0, 0}, {0.25, 0.0625f}, {0.5, 0.5f},  {0.75, 0.9375f},
                          {1, 1}, {0.1, 0.004f},   {0.9, 0.996f}};
    for (const Case& c : cases)
        EXPECT_NEAR(easeInOut(c.u), c.e, 1e-6f) << "u = " << c.u;
    for (double u = 0; u <= 0.5; u += 1.0 / 64)
        EXPECT_NEAR(easeInOut(u) + easeInOut(1 - u), 1.f, 1e-6f) << "symmetric about the middle, u = " << u;
    EXPECT_FLOAT_EQ(lift(20, 0.5f), 20);
    EXPECT_FLOAT_EQ(lift(20, 0), 0);
    EXPECT_FLOAT_EQ(lift(20, 1), 0);
    EXPECT_FLOAT_EQ(lift(50, 0.25f), 37.5f);
}

TEST_F(PointerMovesTest, AMoveEasesAlongTheLineAndLiftsByTheArcAtMidCourse) {
    moves.move(at(400, 200), 0.2, 30); // 12 frames from (100, 200)
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_DOUBLE_EQ(length, 0.2);
    for (size_t i = 0; i < frames.size(); ++i) {
        const float e = easeInOut(static_cast<double>(i + 1) / 12);
        EXPECT_FLOAT_EQ(frames[i].x, 100 + 300 * e) << "frame " << i;
        EXPECT_FLOAT_EQ(frames[i].y, 200 - 4 * 30 * e * (1 - e)) << "frame " << i;
    }
    EXPECT_GT(frames[0].x, 100.f) << "the first frame is already under way";
    EXPECT_FLOAT_EQ(frames[5].x, 250) << "halfway along the line at the middle frame";
    EXPECT_FLOAT_EQ(frames[5].y, 170) << "and lifted by the whole arc there";
    EXPECT_FLOAT_EQ(frames.back().x, 400);
    EXPECT_FLOAT_EQ(frames.back().y, 200) << "the last frame lands on the target";
}

TEST_F(PointerMovesTest, OnTheSpotAMoveRisesStraightUpAndComesBack) {
    moves.move(at(100, 200), 0.07, 10); // 4 frames
    ASSERT_EQ(frames.size(), 4u);
    for (const Frame& f : frames)
        EXPECT_FLOAT_EQ(f.x, 100);
    EXPECT_FLOAT_EQ(frames[1].y, 190) << "up by the arc at the middle frame";
    EXPECT_LT(frames[0].y, 200.f);
    EXPECT_FLOAT_EQ(frames[3].y, 200);
}

TEST_F(PointerMovesTest, AShortMoveIsOneFrameOnTheTargetWithoutLift) {
    for (const double seconds : {0.0, 0.03}) {
        frames.clear();
        pointer.x = 0;
        pointer.y = 0;
        moves.move(at(50, 60), seconds, 40);
        ASSERT_EQ(frames.size(), 1u) << seconds;
        EXPECT_FLOAT_EQ(frames[0].x, 50);
        EXPECT_FLOAT_EQ(frames[0].y, 60);
    }
    EXPECT_DOUBLE_EQ(length, 0.03) << "the durations are added as given";
}

TEST_F(PointerMovesTest, DurationsAddUpAsGivenNotAsFramesTimesASixtieth) {
    moves.move(at(0, 0), 0.12, 0); // 7 frames, 0.1167 s of them
    moves.follow(at(0, 0), 0.35);
    EXPECT_EQ(frames.size(), 28u);
    EXPECT_DOUBLE_EQ(length, 0.12 + 0.35);
}

TEST_F(PointerMovesTest, AMovingTargetIsChasedAndAFollowSitsOnIt) {
    float tx = 300;
    const PointerTarget moving = [&tx] { return float2{tx, 100}; };
    // The target runs 10 points further every frame; the move ends where it was last read.
    PointerMoves chasing{pointer, length, [&] {
                             frames.push_back({pointer.x, pointer.y, pointer.option, pointer.button});
                             tx += 10;
                         }};
    chasing.move(moving, 0.1, 0);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_FLOAT_EQ(frames.back().x, 350) << "on the target as read on the last frame";
    frames.clear();
    chasing.follow(moving, 0.05);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FLOAT_EQ(frames[0].x, 360);
    EXPECT_FLOAT_EQ(frames[1].x, 370);
    EXPECT_FLOAT_EQ(frames[2].x, 380);
    for (const Frame& f : frames)
        EXPECT_FLOAT_EQ(f.y, 100);
}

// A drag: the action moves a window whose title bar is the target, so the pointer
// keeps one frame behind the window and each frame is recorded with the window moved.
TEST_F(PointerMovesTest, ADragKeepsThePointerOneFrameBehindTheWindow) {
    double windowX = 500;
    std::vector<double> windowAtFrame, progress;
    PointerMoves dragging{pointer, length, [&] {
                              frames.push_back({pointer.x, pointer.y, pointer.option, pointer.button});
                              windowAtFrame.push_back(windowX);
                          }};
    pointer = {630, 263, false, true};
    const PointerTarget titleBar = [&windowX] { return float2{static_cast<float>(windowX) + 130, 263}; };
    dragging.move(titleBar, 0.25, 0, [&](double e) {
        progress.push_back(e);
        windowX = 500 + 170 * e;
    });
    ASSERT_EQ(frames.size(), 15u);
    ASSERT_EQ(progress.size(), 15u);
    EXPECT_DOUBLE_EQ(progress.back(), 1);
    EXPECT_DOUBLE_EQ(windowAtFrame.back(), 670) << "the frame shows the window already moved";
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(progress[i], progress[i - 1]);
        const double e = progress[i];
        // The pointer was placed from last frame's window.
        const double expected = 630 + (windowAtFrame[i - 1] + 130 - 630) * e;
        EXPECT_NEAR(frames[i].x, expected, 1e-3) << "frame " << i;
    }
    const double gap = 670 + 130 - frames.back().x;
    EXPECT_GT(gap, 0) << "one frame behind";
    EXPECT_LT(gap, 1) << "and the easing makes the last step small";
    for (const Frame& f : frames)
        EXPECT_TRUE(f.button) << "a press begun before the move is held throughout";
}

TEST_F(PointerMovesTest, FlagsSetBeforeAMoveStayForAllItsFrames) {
    pointer.option = true;
    moves.move(at(0, 0), 0.1, 5);
    pointer.option = false;
    pointer.button = true;
    moves.follow(at(0, 0), 0.1);
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(frames[i].option && !frames[i].button);
    for (size_t i = 6; i < 12; ++i)
        EXPECT_TRUE(!frames[i].option && frames[i].button);
}

// ==== Casting ===================================================================

// A world on a staged desktop with a Dock and one window, and residents placed by hand.
class Casting : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().sceneMode.set("snow");
        world = std::make_unique<World>(Settings::shared());
        world->desk.stage({Rect{0, 0, 1280, 800}}, {25}, {Win{2, Rect{500, 250, 500, 270}}},
                          Rect{186.786, 712, 906.428, 72});
        world->screensChanged();
        for (int i = 1; i <= 3; ++i)
            world->advance(1000 + i / 60.0);
        ASSERT_TRUE(world->dockSurf);
        ASSERT_EQ(world->stage(), world->dockSurf);
        ASSERT_FALSE(world->grounds.empty());
        ASSERT_TRUE(world->winSurf.count(2));
        world->cast().men.clear();
    }

    std::shared_ptr<Snowman> add(float x, const std::shared_ptr<Surface>& on,
                                 Snowman::Act act = Snowman::Act::idle) {
        auto m = std::make_shared<Snowman>(nextId++, x, on, 10.f, 7.f, 0, 0);
        m->act = act;
        world->cast().men.push_back(m);
        return m;
    }

    std::unique_ptr<World> world;
    int nextId = 1;
};

TEST_F(Casting, BusyResidentsAreNeverChosen) {
    using Act = Snowman::Act;
    for (const Act busy :
         {Act::rise, Act::carried, Act::air, Act::offstage, Act::sink, Act::fly, Act::perch}) {
        SCOPED_TRACE(std::string(Snowman::actName(busy)));
        world->cast().men.clear();
        add(500, world->dockSurf, busy); // right on the spot
        const auto free = add(800, world->dockSurf, Act::idle);
        EXPECT_EQ(snowman(*world, 500, true), free);
        EXPECT_EQ(snowman(*world, 500, false), free);
    }
    // Every other act qualifies, building and fighting ones too.
    for (const Act act : {Act::idle, Act::walk, Act::scoop, Act::windup, Act::recoil, Act::dizzy,
                          Act::fetchHat, Act::build, Act::wave}) {
        SCOPED_TRACE(std::string(Snowman::actName(act)));
        world->cast().men.clear();
        const auto m = add(500, world->dockSurf, act);
        add(800, world->dockSurf, Act::idle);
        EXPECT_EQ(snowman(*world, 510, true), m);
    }
}

TEST_F(Casting, OnStageMeansOnTheStageLedgeItself) {
    const auto onWindow = add(600, world->winSurf.at(2));
    const auto onGround = add(610, world->grounds.front());
    const auto inAir = add(620, nullptr);
    const auto onDock = add(900, world->dockSurf);
    EXPECT_EQ(snowman(*world, 600, true), onDock) << "the window, the ground and the air are not the stage";
    EXPECT_EQ(snowman(*world, 600, false), onWindow);
    EXPECT_EQ(snowman(*world, 612, false), onGround);
    EXPECT_EQ(snowman(*world, 630, false), inAir) << "off stage, a resident without a ledge counts";
    world->cast().men = {onWindow, onGround, inAir};
    EXPECT_EQ(snowman(*world, 600, true), nullptr) << "nobody on the Dock";
    world->cast().men.clear();
    EXPECT_EQ(snowman(*world, 600, false), nullptr) << "nobody at all";
}

TEST_F(Casting, WithoutAStageOnlyResidentsWithoutALedgeAreOnIt) {
    const auto onWindow = add(600, world->winSurf.at(2));
    World bare(Settings::shared()); // no screens, no Dock: no stage
    ASSERT_EQ(bare.stage(), nullptr);
    auto loose = std::make_shared<Snowman>(9, 700.f, nullptr, 10.f, 7.f, 0, 0);
    bare.cast().men = {onWindow, loose};
    EXPECT_EQ(snowman(bare, 600, true), loose);
    EXPECT_EQ(snowman(bare, 600, false), onWindow);
}

TEST_F(Casting, NearestWinsAndTheEarlierOneOnATie) {
    const auto a = add(400, world->dockSurf);
    const auto b = add(600, world->dockSurf);
    const auto c = add(500.5f, world->dockSurf);
    EXPECT_EQ(snowman(*world, 500, true), c);
    c->x = 700; // a and b now lie 100 either side of 500
    EXPECT_EQ(snowman(*world, 500, true), a) << "a tie goes to the earlier one in the cast";
    world->cast().men = {b, a, c};
    EXPECT_EQ(snowman(*world, 500, true), b);

    EXPECT_EQ(nearest640({b, a, c}), b);
    EXPECT_EQ(nearest640({a, c}), c);
    c->x = 580;
    b->x = 700;
    EXPECT_EQ(nearest640({c, b}), c) << "a tie at 60 either side goes to the earlier one";
    EXPECT_EQ(nearest640({b, c}), b);
    EXPECT_EQ(nearest640({}), nullptr);
}

// ==== SnowScript ================================================================

// A recorder on the default desktop, rehearsing: the world steps, nothing is drawn.
class SnowScript : public filmtest::FilmScratch {
protected:
    void SetUp() override {
        FilmScratch::SetUp();
        Settings::shared().sceneMode.set("snow");
        Settings::shared().snowmen.set(true);
    }
    void TearDown() override {
        Settings::shared().snowmen.set(true);
        FilmScratch::TearDown();
    }

    std::unique_ptr<Recorder> rehearse(double warmSeconds, const std::string& size = "1280x800") {
        Options o;
        o.warmSteps = static_cast<int>(warmSeconds * 60);
        o.size = parseSize(size);
        auto rec = std::make_unique<Recorder>(dir_.string(), o);
        rec->setUp();
        rec->startRehearsal();
        return rec;
    }

};

// Frame numbers of the script, counted from 1: the last frame of each stretch.
constexpr long firstHoldEnds = 72;    // the rider is chosen after it
constexpr long grabAfter = 192;       // hold, move to the rider, follow
constexpr long releaseAfter = 285;    // carry and drop
constexpr long dragStartsAfter = 357; // to the title bar, hold
constexpr long dragEnds = 447;
constexpr long targetAfter = 541; // the jerks, the release, a hold
constexpr long throwAfter = 628;  // to the target, Alt held on it
constexpr long lastHoldStarts = 728;
constexpr long allFrames = 1117;

TEST_F(SnowScript, RehearsedFilmHasItsFramesAndLength) {
    auto rec = rehearse(8);
    SnowFilm film(*rec);
    film.record();
    EXPECT_EQ(rec->frames(), allFrames);
    EXPECT_NEAR(rec->length, 18.62, 1e-9);
    ASSERT_TRUE(film.rider() && film.target());
    EXPECT_NE(film.rider(), film.target());
    EXPECT_FALSE(fs::exists(dir_ / "still_splat.png")) << "a rehearsal saves no still";
    EXPECT_FALSE(fs::exists(dir_ / "film.mp4")) << "and makes no film";
}

// The rider: chosen on the Dock nearest its left part, picked up by the head, carried
// with the pointer, dropped onto the front window, and carried along by the drag.
TEST_F(SnowScript, RiderIsCarriedOntoTheWindowAndRidesTheDrag) {
    auto rec = rehearse(8);
    SnowFilm film(*rec);
    World& w = rec->world();
    std::shared_ptr<Snowman> chosenOnDock;
    bool carriedThroughout = true, landedOnWindow = false;
    float2 pointerAtRelease, riderAtRelease;
    std::shared_ptr<Surface> groundAtDragStart, dockAtDragStart;
    // Drag frames in which the window's ledge moved under the standing rider, and how
    // far the rider moved with it.
    struct Ride {
        float ledgeDx, riderDx;
    };
    std::vector<Ride> rides;
    float lastLedgeX = 0, lastRiderX = 0;
    bool lastStanding = false;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        const auto& rider = film.rider();
        if (f == firstHoldEnds) {
            const QRectF dock = rec->dockRect();
            chosenOnDock = Film::snowman(w, static_cast<float>(dock.x() + 0.3 * dock.width()), true);
        }
        if (f > grabAfter && f <= releaseAfter) carriedThroughout &= rider->act == Snowman::Act::carried;
        if (f == releaseAfter) {
            pointerAtRelease = {rec->pointer.x, rec->pointer.y};
            riderAtRelease = {rider->x, rider->y};
        }
        const auto window = w.winSurf.count(2) ? w.winSurf.at(2) : nullptr;
        if (f > releaseAfter && f <= dragStartsAfter && window && rider->surf.lock() == window)
            landedOnWindow = true;
        if (f == dragStartsAfter) {
            groundAtDragStart = w.grounds.empty() ? nullptr : w.grounds.front();
            dockAtDragStart = w.dockSurf;
        }
        if (f == dragEnds && window) {
            EXPECT_EQ(w.grounds.front(), groundAtDragStart)
                << "moving a window changes no screen: the ledges stay";
            EXPECT_EQ(w.dockSurf, dockAtDragStart);
            EXPECT_NEAR(window->rect.x, 670, 1.5) << "the window's ledge went with the drag";
            EXPECT_NEAR(window->rect.y, 220, 1.5);
        }
        if (f >= dragStartsAfter && f <= dragEnds && window) {
            // Standing still on the ledge: no hop under way, whose flight would set x itself.
            const bool standing = rider->surf.lock() == window && rider->hopT < 0;
            if (f > dragStartsAfter && standing && lastStanding && window->x0 != lastLedgeX)
                rides.push_back({window->x0 - lastLedgeX, rider->x - lastRiderX});
            lastStanding = standing;
            lastLedgeX = window->x0;
            lastRiderX = rider->x;
        }
    };
    film.record();
    ASSERT_TRUE(film.rider());
    EXPECT_EQ(film.rider(), chosenOnDock)
        << "the rider is the one nearest the Dock's left part after the first hold";
    EXPECT_TRUE(carriedThroughout) << "it hangs from the pointer from the grab to the release";
    EXPECT_NEAR(pointerAtRelease.x, 500 + 74, 0.01) << "dropped just above the window's top edge";
    EXPECT_NEAR(pointerAtRelease.y, 250 - 50, 0.01);
    EXPECT_LT(riderAtRelease.y, 250.f) << "the rider hangs above the window when let go";
    EXPECT_TRUE(landedOnWindow) << "it lands on the front window's ledge";
    // Left behind it would not move at all; riding, it moves with the ledge, give or
    // take the little an idle pose shifts it.
    EXPECT_GE(rides.size(), 3u) << "the drag moved the window under the standing rider";
    for (const Ride& r : rides)
        EXPECT_NEAR(r.riderDx, r.ledgeDx, 1) << "it rides along with the window";
    EXPECT_DOUBLE_EQ(rec->frontWindow.x(), 670) << "the jerks bring the window back where the drag left it";
    EXPECT_DOUBLE_EQ(rec->frontWindow.y(), 220);
}

// The target: chosen on the Dock nearest its right part; Alt held over it turns the
// gesture on, the cast throws the user's snowball there, and it hits.
TEST_F(SnowScript, SnowballIsThrownAtTheTargetInsideTheGestureAndHitsIt) {
    auto rec = rehearse(8);
    SnowFilm film(*rec);
    World& w = rec->world();
    std::shared_ptr<Snowman> chosenOnDock;
    bool gestureAtThrow = false, optionAfterThrow = true, hit = false;
    float2 aimAtThrow;
    rec->afterFrame = [&] {
        const long f = rec->frames();
        if (f == targetAfter) {
            const QRectF dock = rec->dockRect();
            chosenOnDock = Film::snowman(w, static_cast<float>(dock.right() - 0.22 * dock.width()), true);
        }
        if (f == throwAfter) {
            gestureAtThrow = w.playMode;
            const float2 head = film.target()->headCenter();
            aimAtThrow = {head.x, head.y + 4};
            EXPECT_TRUE(w.cast().userShots.empty()) << "nothing thrown before";
        }
        if (f == lastHoldStarts) optionAfterThrow = rec->pointer.option;
        if (f > throwAfter && film.target() && film.target()->act == Snowman::Act::recoil) hit = true;
    };
    film.record();
    EXPECT_EQ(film.target(), chosenOnDock);
    EXPECT_TRUE(gestureAtThrow) << "Alt held 0.25 s: the hold gesture is on";
    ASSERT_EQ(w.cast().userShots.size(), 1u) << "one snowball, thrown through the cast";
    EXPECT_NEAR(w.cast().userShots[0].target.x, aimAtThrow.x, 0.01) << "4 points below the target's head";
    EXPECT_NEAR(w.cast().userShots[0].target.y, aimAtThrow.y, 0.01);
    EXPECT_EQ(w.clicks, 0) << "the film makes no scripted click";
    EXPECT_FALSE(optionAfterThrow) << "Alt is let go before the pointer moves away";
    EXPECT_TRUE(hit) << "the snowball hits the target";
    EXPECT_FLOAT_EQ(rec->pointer.x, 1280 * 0.64f);
    EXPECT_FLOAT_EQ(rec->pointer.y, 800 * 0.32f);
}

// Each failure ends the film at its step with its message. The fixtures make the
// world refuse at that step: residents switched off, a rider that cannot be picked
// up, nobody left to aim at.
TEST_F(SnowScript, FailuresStopTheFilmAtTheirStep) {
    struct Case {
        const char* name;
        std::function<void(Recorder&, SnowFilm&)> arrange;
        std::string message; // or its start
        long frames;
    };
    const std::vector<Case> cases = {
        {"residents switched off", [](Recorder&, SnowFilm&) { Settings::shared().snowmen.set(false); },
         "no snowman on the Dock", firstHoldEnds},
        {"rider turned to air as the grab comes",
         [](Recorder& rec, SnowFilm& film) {
             rec.afterFrame = [&rec, &film] {
                 if (rec.frames() == grabAfter) film.rider()->alpha = 0; // nothing to catch there
             };
         },
         "grab missed ", grabAfter},
        {"nobody left when the target is chosen",
         [](Recorder& rec, SnowFilm&) {
             rec.afterFrame = [&rec] {
                 if (rec.frames() == targetAfter) rec.world().cast().men.clear();
             };
         },
         "no target", targetAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().snowmen.set(true);
        auto rec = rehearse(8);
        SnowFilm film(*rec);
        c.arrange(*rec, film);
        std::string message;
        try {
            film.record();
        } catch (const Failure& f) {
            message = f.what();
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(rec->frames(), c.frames) << "it stops at once";
        if (c.message == "grab missed ") {
            ASSERT_TRUE(film.rider());
            char at[64];
            std::snprintf(at, sizeof at, " at (%.2f, %.2f)", static_cast<double>(rec->pointer.x),
                          static_cast<double>(rec->pointer.y));
            EXPECT_EQ(message, "grab missed " + std::to_string(film.rider()->id) + at);
        }
    }
}

// ==== SnowFilmRun ===============================================================

using filmtest::Outcome;
using filmtest::runProcess;
using filmtest::slurp;

// The film as the program records it, at the smallest frame (320 x 200 points: the
// script's places lie partly beyond it, which changes nothing of the frame count) and
// a warm-up long enough for snowmen to stand on the Dock.
class SnowFilmRun : public SnowScript {
protected:
    void SetUp() override {
        SnowScript::SetUp();
        room_ = std::make_unique<filmtest::FilmRoom>(dir_ / "run", FILM_DRIVER);
    }

    fs::path folder(const std::string& name) { return room_->folder(name); }

    Outcome film(const fs::path& dir, std::map<std::string, std::string> vars = {}) {
        vars["ORVANE_FILM_WARM"] = "8";
        return room_->film(dir, vars);
    }

    static std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
        std::vector<std::string> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(start, 0) == 0) found.push_back(line);
        return found;
    }

    std::unique_ptr<filmtest::FilmRoom> room_;
};

// One recorded film, checked with ffprobe; then the same seed once more, its frames
// thrown away by a stand-in encoder, for the still alone: byte for byte the same.
TEST_F(SnowFilmRun, RecordsItsFramesAndStillAndReplaysThem) {
    const fs::path dir = folder("film");
    const Outcome o = film(dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, dir.string() + "/film.mp4  18.6 s\n");
    EXPECT_EQ(linesStarting(o.err, "film: rider ").size(), 1u) << o.err;
    EXPECT_FALSE(linesStarting(o.err, "film: man ").empty()) << o.err;
    const auto f = room_->probe(dir / "film.mp4");
    EXPECT_EQ(f.count("nb_read_frames") ? f.at("nb_read_frames") : "", "1117");
    EXPECT_EQ(f.count("r_frame_rate") ? f.at("r_frame_rate") : "", "60/1");
    EXPECT_EQ(f.count("width") ? f.at("width") : "", "640");
    EXPECT_EQ(f.count("height") ? f.at("height") : "", "400");
    std::vector<std::string> stills;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png" && e.path().filename().string().rfind("win_", 0) != 0 &&
            e.path().filename() != "wallpaper.png")
            stills.push_back(e.path().filename().string());
    EXPECT_EQ(stills, std::vector<std::string>{"still_splat.png"});
    const QImage still(QString::fromStdString((dir / "still_splat.png").string()));
    EXPECT_EQ(still.size(), QSize(640, 400));

    const fs::path again = folder("again");
    const Outcome o2 = film(again, {{"FFMPEG", room_->sink()}});
    ASSERT_EQ(o2.status, 0) << o2.err;
    EXPECT_EQ(o2.err, o.err) << "the same choices and log lines";
    ASSERT_TRUE(fs::exists(again / "still_splat.png"));
    EXPECT_TRUE(slurp(again / "still_splat.png") == slurp(dir / "still_splat.png"))
        << "the same seed gives the same still";
}

} // namespace
