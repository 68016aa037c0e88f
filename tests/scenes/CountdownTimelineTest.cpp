// The countdown's timeline through the real world step, with the wall clock pinned
// (UTC) and running with the world: rehearsals and the real midnight, the beats, the
// salvo, the gold rain and the end; then the drones' formations and their drawing.
#include "world/WorldFixture.h"

#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using std::chrono::system_clock;

system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hh) + minutes(mm) + seconds(ss);
}

class CountdownTimeline : public WorldTest {
protected:
    void SetUp() override {
        // Local time is UTC here, whatever the machine's zone.
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // The countdown scene, `mode` as the scene setting, the wall clock at `start` when
    // the world first steps and running on with the world's time.
    Countdown& countdownAt(system_clock::time_point start, const std::string& mode = "countdown") {
        make(mode);
        stage({}, Rect{187, 720, 906, 72});
        World* w = world.get();
        world->wallClock = [w, start] {
            return start +
                   std::chrono::duration_cast<system_clock::duration>(std::chrono::duration<double>(w->time));
        };
        return world->countdown();
    }
    system_clock::time_point wall() const { return world->wallClock(); }
    // Stars of the gold rain's colour.
    int goldStars() const {
        int n = 0;
        for (const StarGPU& s : world->fireworks().stars)
            n += s.c.x == 1 && s.c.y == 0.72f && s.c.z == 0.36f;
        return n;
    }

private:
    std::optional<std::string> savedTz_;
};

TEST_F(CountdownTimeline, APickedSceneRehearsesFromFourSecondsOnAtThePartsTimes) {
    Countdown& cd = countdownAt(utc(2026, 12, 31, 15, 0, 0));
    step();
    ASSERT_TRUE(cd.armed);
    EXPECT_NEAR(cd.rehearseAt, cd.clock + 4, 1e-9);

    ASSERT_TRUE([&] {
        for (int i = 0; i < 300 && !cd.running; ++i)
            step();
        return cd.running;
    }());
    EXPECT_NEAR(cd.clock, 4 + 1.0 / 60, 1.5 / 60);
    EXPECT_EQ(cd.year, 2027);
    EXPECT_NEAR(cd.zeroAt - cd.clock, 12.5, 1e-9);
    EXPECT_EQ(cd.shown, "~");
    ASSERT_EQ(cd.drones.size(), 480u);

    // Step to the end, noting when each thing first happened (e = clock - zeroAt).
    struct Seen {
        double at = 1e9;
        void note(double e) { at = std::min(at, e); }
    } salvo, zero, rain, firstDigit, year, end;
    std::vector<std::string> digits;
    std::vector<int> beats;
    size_t risingBefore = 0;
    size_t salvoRising = 0;
    int lit = -1, rainStars = -1;
    while (cd.running) {
        const bool salvoBefore = cd.salvoFired, rainedBefore = cd.rained;
        risingBefore = world->fireworks().rising.size();
        int litBefore = 0;
        for (const auto& d : cd.drones)
            litBefore += d.on > 0.5f;
        const int goldBefore = goldStars();
        step();
        const double e = cd.clock - cd.zeroAt;
        if (!cd.running) {
            end.note(e);
            break;
        }
        if (!salvoBefore && cd.salvoFired) {
            salvo.note(e);
            salvoRising = world->fireworks().rising.size() - risingBefore;
        }
        if (!rainedBefore && cd.rained) {
            rain.note(e);
            lit = litBefore;
            rainStars = goldStars() - goldBefore;
        }
        if (cd.zeroFired) zero.note(e);
        if (cd.shown == "2027") year.note(e);
        if (cd.shown != "~" && cd.shown != "2027" && (digits.empty() || digits.back() != cd.shown)) {
            firstDigit.note(e);
            digits.push_back(cd.shown);
            beats.push_back(cd.beat);
        }
    }
    const double dt = 1.0 / 60 + 1e-6;
    EXPECT_EQ(digits, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(beats, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(cd.beat, 11); // ten digits and the zero moment
    EXPECT_GE(firstDigit.at, -10);
    EXPECT_LT(firstDigit.at, -10 + dt);
    EXPECT_GT(salvo.at, -0.8);
    EXPECT_LT(salvo.at, -0.8 + dt);
    EXPECT_GE(salvoRising, 4u);
    EXPECT_GE(zero.at, 0);
    EXPECT_LT(zero.at, dt);
    EXPECT_GE(year.at, 0);
    EXPECT_LT(year.at, dt);
    EXPECT_GT(rain.at, 5);
    EXPECT_LT(rain.at, 5 + dt);
    EXPECT_GT(lit, 300);       // the year was lit when it burnt out
    EXPECT_EQ(rainStars, lit); // one gold star per lit drone
    EXPECT_GT(end.at, 30);
    EXPECT_LT(end.at, 30 + dt);
    EXPECT_TRUE(cd.drones.empty());
    EXPECT_EQ(cd.rehearseAt, -1);
}

TEST_F(CountdownTimeline, InTheLastMinuteTheRealMidnightIsCountedInsteadOfARehearsal) {
    Countdown& cd = countdownAt(utc(2026, 12, 31, 23, 59, 1));
    step();
    EXPECT_EQ(cd.rehearseAt, -1);
    while (!cd.running && world->time < 60)
        step();
    ASSERT_TRUE(cd.running);
    const double leftAtStart = std::chrono::duration<double>(utc(2027, 1, 1, 0, 0, 0) - wall()).count();
    EXPECT_LE(leftAtStart, 13.5);
    EXPECT_GT(leftAtStart, 13.5 - 1.0 / 60 - 1e-6);
    EXPECT_EQ(cd.year, 2027);
    EXPECT_EQ(cd.lastMidnight, std::optional<int64_t>(1798761600)); // 2027-01-01 00:00 UTC
    // Zero falls on the midnight of the wall clock.
    EXPECT_NEAR(cd.zeroAt - cd.clock, leftAtStart, 1e-6);
    while (cd.running)
        step();
    // Once counted, the same midnight is not counted again.
    const double ended = world->time;
    while (world->time < ended + 2)
        step();
    EXPECT_FALSE(cd.running);
}

TEST_F(CountdownTimeline, TheRehearsalsYearAndWhoRehearses) {
    struct Case {
        system_clock::time_point at;
        std::string mode;
        std::optional<int> year; // none: no rehearsal
    };
    const Case cases[] = {
        {utc(2027, 1, 10, 12, 0, 0), "countdown", 2027},     {utc(2027, 1, 15, 23, 0, 0), "countdown", 2027},
        {utc(2027, 1, 16, 0, 0, 0), "countdown", 2028},      {utc(2026, 12, 31, 15, 0, 0), "countdown", 2027},
        {utc(2026, 12, 31, 23, 58, 59), "countdown", 2027},  // a minute and a second before midnight
        {utc(2026, 12, 31, 15, 0, 0), "auto", std::nullopt}, // the calendar chose it: no rehearsal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(std::chrono::system_clock::to_time_t(c.at)));
        Countdown& cd = countdownAt(c.at, c.mode);
        steps(60 * 5);
        EXPECT_EQ(cd.running, c.year.has_value());
        if (c.year) {
            EXPECT_EQ(cd.year, *c.year);
        }
    }
}

TEST_F(CountdownTimeline, LeavingTheSceneResetsAndComingBackArmsAgain) {
    Countdown& cd = countdownAt(utc(2026, 12, 31, 15, 0, 0));
    steps(60 * 6);
    ASSERT_TRUE(cd.running);
    settings.snowing.set(false);
    step();
    EXPECT_FALSE(cd.running);
    EXPECT_FALSE(cd.armed);
    EXPECT_TRUE(cd.drones.empty());
    settings.snowing.set(true);
    step();
    EXPECT_TRUE(cd.armed);
    EXPECT_NEAR(cd.rehearseAt, cd.clock + 4, 1e-9);
}

TEST_F(CountdownTimeline, WithoutALedgeNothingStartsAndTheRehearsalIsUsedUp) {
    make("countdown");
    world->desk.stage({}, {}, {}, std::nullopt);
    world->screensChanged();
    world->wallClock = [] { return utc(2026, 12, 31, 15, 0, 0); };
    Countdown& cd = world->countdown();
    steps(60 * 5);
    EXPECT_FALSE(cd.running);
    EXPECT_EQ(cd.rehearseAt, -1);
}

// ---- Formations and drawing, on a countdown set up by hand ----

class CountdownDrones : public WorldTest {
protected:
    Countdown& ready() {
        make("countdown");
        stage({}, Rect{187, 720, 906, 72});
        step();
        Countdown& cd = world->countdown();
        cd.box = Countdown::Box{{640, 224}, 136};
        cd.drones.assign(480, Countdown::Drone{});
        // Drones along x, so their rank is their index.
        for (int i = 0; i < 480; ++i)
            cd.drones[static_cast<size_t>(i)].p = {100.f + 2.f * static_cast<float>(i), 700};
        return cd;
    }
};

TEST_F(CountdownDrones, FewerPointsThanDronesLightAnEvenSpreadAndTheRestStayDark) {
    Countdown& cd = ready();
    std::vector<float2> pts;
    for (int i = 0; i < 48; ++i)
        pts.push_back({-1.f + static_cast<float>(i) / 24.f, 0});
    cd.show("x", pts);
    EXPECT_EQ(cd.shown, "x");
    for (int i = 0; i < 480; ++i) {
        const Countdown::Drone& d = cd.drones[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        if (i % 10 == 0) {
            EXPECT_EQ(d.want, 1);
            // The i-th lit drone flies to the i-th point from the left.
            EXPECT_FLOAT_EQ(d.target.x, 640 + 136 * pts[static_cast<size_t>(i / 10)].x);
            EXPECT_FLOAT_EQ(d.target.y, 224);
        } else {
            EXPECT_EQ(d.want, 0);
            EXPECT_EQ(d.target, d.p);
        }
    }
    // The same text again changes nothing.
    cd.drones[5].want = 0.5f;
    cd.show("x", pts);
    EXPECT_EQ(cd.drones[5].want, 0.5f);
}

TEST_F(CountdownDrones, DronesGlowInTheSkyOrInFrontAndFlashGoldAtMidnight) {
    Countdown& cd = ready();
    cd.running = true;
    for (auto& d : cd.drones)
        d.on = 1;
    cd.drones[3].on = 0.005f; // too dim to draw
    std::vector<SpriteGPU> sky, front;
    std::vector<LabelDraw> labels;

    auto draw = [&](double e) {
        sky.clear(), front.clear();
        cd.zeroAt = cd.clock - e;
        cd.emit(sky, front, labels, 1);
    };
    draw(-3);
    ASSERT_EQ(sky.size(), 2u * 479u);
    EXPECT_TRUE(front.empty());
    EXPECT_TRUE(labels.empty());
    const SpriteGPU& halo = sky[0];
    const SpriteGPU& core = sky[1];
    EXPECT_EQ(halo.b.x, rawValue(SK::glow));
    EXPECT_FLOAT_EQ(halo.a.z, 6.f); // 6 u with u = 136 / 136
    EXPECT_FLOAT_EQ(core.a.z, 1.9f);
    EXPECT_EQ(halo.c, (float4{1, 0.93f, 0.82f, 1}));
    EXPECT_NEAR(halo.a.w / core.a.w, 0.32 / 0.95, 1e-5);

    draw(0); // midnight: gold, flashing to 1.8 times
    EXPECT_EQ(sky[0].c, (float4{1, 0.78f, 0.42f, 1}));
    EXPECT_NEAR(sky[0].a.w / sky[1].a.w, 1.8 * 0.32 / 0.95, 1e-5);
    draw(4); // settled again within a few seconds
    EXPECT_NEAR(sky[0].a.w / sky[1].a.w, 0.32 / 0.95, 0.01);

    cd.inFront = true;
    draw(1);
    EXPECT_TRUE(sky.empty());
    EXPECT_EQ(front.size(), 2u * 479u);

    cd.box.reset();
    draw(1);
    EXPECT_TRUE(front.empty());
}

TEST_F(CountdownDrones, ADroneFliesToItsTargetOnAStiffSpringAndLightsUp) {
    Countdown& cd = ready();
    cd.running = true;
    cd.zeroAt = cd.clock + 100; // waiting line; the test owns the formation
    cd.endAt = cd.zeroAt + 30;
    cd.shown = "~";
    Countdown::Drone& d = cd.drones[0];
    d.target = {d.p.x, d.p.y - 100};
    d.want = 1;
    float highest = d.p.y, awayAfterAThird = 0, onAfterAThird = 0;
    for (int i = 1; i <= 120; ++i) {
        step();
        highest = std::min(highest, d.p.y);
        if (i == 20) awayAfterAThird = d.p.y - d.target.y, onAfterAThird = d.on;
    }
    // Stiffness 70 near critical damping: about a quarter of the way left after 1/3 s.
    EXPECT_NEAR(awayAfterAThird, 19.7f, 1.5f) << "stiffness 70, damping 15.9";
    EXPECT_NEAR(d.p.y, d.target.y, 0.5f);
    EXPECT_GT(highest, d.target.y - 0.1f); // no more than a hair past it
    // Brightness eases in at 5 per second.
    EXPECT_NEAR(onAfterAThird, 1 - std::pow(1 - 5.f / 60, 20.f), 1e-4f);
    EXPECT_GT(d.on, 0.99f);
}

} // namespace
