// The debugging aids: the ORVANE_STATE dump and the ORVANE_DEMO lines.
#include "CastFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using Act = Snowman::Act;
namespace fs = std::filesystem;

// Checks the cast's text dump, both as the string from stateText and as the file written while the
// world steps, and then the log lines, the environment switches and the demo's earlier timers.
// Each test works in a folder of its own that is removed afterwards. The fixture's make turns the
// dump, the log and the demo off, so a test has to switch on what it needs after calling it.
class CastState : public CastTest {
protected:
    fs::path dir;

    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("orvane-cast-state-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Binary mode keeps the bytes as written, so the check on the last character sees the real end
    // of the file.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A line feed at the very end would not produce an extra entry, which is why the grammar test
    // looks at the last character separately.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream s(text);
        for (std::string line; std::getline(s, line);) out.push_back(line);
        return out;
    }
};

TEST_F(CastState, TheDumpFollowsItsGrammar) {
    make("snow", 9);
    cast().statePath = (dir / "state.txt").string();
    cast().demo = true;
    staged::threeWindows(*world);
    steps(60 * 12);
    const std::string text = read(dir / "state.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << "no line feed after the last line";

    const std::regex head(R"(balls \d+ shots \d+ splats \d+ clumps \d+)");
    // The fields are id, x, y, act, the build stage or -1 without a project, and the hat. A new
    // act must be added to this list, or its line is taken for a malformed ledge.
    const std::regex man(
        R"(\d+ -?\d+ -?\d+ (rise|idle|walk|scoop|windup|recoil|dizzy|carried|air|offstage|fetchHat|build|wave|sink|senko|qing|chew|pounce|shake|pound|nibble|gaze|binky|fly|perch|forage|cache|dive) (-1|[0-7]) hat=(true|false))");
    const std::regex surf(R"(surf \d+ x0=-?\d+ y=-?\d+ n=\d+ snow=\d+ maxh=\d+\.\d rank=\d+ vis=\d+)");
    const std::vector<std::string> all = lines(text);
    ASSERT_GE(all.size(), 1u);
    EXPECT_TRUE(std::regex_match(all[0], head)) << all[0];
    size_t men = 0, surfs = 0;
    // A line that is not a resident must be a ledge. Requiring zero ledges so far at each resident
    // line enforces the order of the two groups.
    for (size_t i = 1; i < all.size(); ++i) {
        if (std::regex_match(all[i], man)) {
            EXPECT_EQ(surfs, 0u) << "residents come before the ledges";
            ++men;
        } else {
            EXPECT_TRUE(std::regex_match(all[i], surf)) << all[i];
            ++surfs;
        }
    }
    // The file is at most a quarter second old: compare with the cast as it is now.
    EXPECT_EQ(men, cast().men.size());
    EXPECT_EQ(surfs, world->winSurf.size());
    EXPECT_EQ(surfs, 3u);
    EXPECT_GE(men, 2u);
    EXPECT_EQ(all[1 + men].rfind("surf 301 ", 0), 0u) << "ledges in window order";
}

TEST_F(CastState, ResidentAndLedgeLinesCarryTheirNumbers) {
    make("snow");
    quiet();
    // The fractions show how each number is made whole: x 100.6 is rounded to 101, while y 300.9
    // is cut to 300.
    stage({{7, {100.6, 300.9, 200, 150}}}, Rect{200, 728, 600, 66});
    step();
    Surface& s = ledge(7);
    // With all other columns at zero, the snow sums to 2.26 + 1.5 = 3.76, printed as 3, and the
    // highest column prints as 2.3. Hiding one of the 200 columns leaves vis=199.
    std::fill(s.h.begin(), s.h.end(), 0.f);
    s.h[3] = 2.26f;
    s.h[4] = 1.5f;
    s.vis[0] = 0;
    auto a = place(world->dockSurf, 500);
    a->id = 3;
    a->x = 812.7f;
    a->y = 604.2f;
    auto b = place(world->dockSurf, 500);
    b->id = 4;
    b->x = -3.7f;
    b->y = 10.9f;
    b->hatOn = false;
    b->act = Act::build;
    b->project = std::make_shared<Project>();
    b->project->stage = 2;
    // The totals line draws on both owners: clumps belong to the world, splats to the cast.
    world->clumps.resize(2);
    cast().splats.resize(1);

    const std::vector<std::string> all = lines(cast().stateText());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "balls 0 shots 0 splats 1 clumps 2");
    EXPECT_EQ(all[1], "3 812 604 idle -1 hat=true");
    EXPECT_EQ(all[2], "4 -3 10 build 2 hat=false") << "truncated toward zero";
    EXPECT_EQ(all[3], "surf 7 x0=101 y=300 n=200 snow=3 maxh=2.3 rank=1 vis=199");

    std::fill(s.h.begin(), s.h.end(), 0.f);
    EXPECT_EQ(lines(cast().stateText())[3], "surf 7 x0=101 y=300 n=200 snow=0 maxh=0.0 rank=1 vis=199");
}

TEST_F(CastState, WrittenAtMostFourTimesASecondAndAFailedWriteIsIgnored) {
    make("snow");
    quiet();
    stageDock(900);
    const fs::path path = dir / "state.txt";
    cast().statePath = path.string();
    // At 60 steps a second, 14 steps are 0.233 s and 17 are 0.283 s, on either side of the first
    // write. Twelve more reach 0.483 s, short of the second write, and the last six pass it.
    steps(14);
    EXPECT_FALSE(fs::exists(path)) << "not before a quarter second";
    steps(3);
    ASSERT_TRUE(fs::exists(path));
    fs::remove(path);
    steps(12);
    EXPECT_FALSE(fs::exists(path));
    steps(6);
    EXPECT_TRUE(fs::exists(path));
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename(), "state.txt") << "no temporary file left behind";
    }

    // A folder that does not exist, and a path that is a folder: nothing written, no harm done.
    for (const fs::path& bad : {dir / "missing" / "state.txt", dir}) {
        cast().statePath = bad.string();
        place(world->dockSurf, 600);
        // A full second covers several write attempts, so a failure has to be survived more than
        // once.
        steps(60);
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_FALSE(cast().men.empty());
    }
}

TEST_F(CastState, DebuggingLinesNameTheThrowsAndTheirTargets) {
    make("snow");
    quiet();
    stageDock(900);
    step();
    auto a = place(world->dockSurf, 500);
    auto b = place(world->dockSurf, 700);
    cast().debugLog = true;
    ::testing::internal::CaptureStderr();
    cast().startThrow(*a, Target::glass(), 0);
    cast().startThrow(*b, Target::snowman(a), 3);
    // Both numbers lie exactly between two tenths and go to the even digit: 812.75 prints as 812.8
    // and 604.25 as 604.2.
    cast().userThrow({812.75f, 604.25f});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "startThrow 1 -> glass chain 0\nstartThrow 2 -> snowman(1) chain 3\nuserThrow (812.8, 604.2)\n");

    cast().debugLog = false;
    ::testing::internal::CaptureStderr();
    cast().startThrow(*a, Target::glass(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CastState, TheEnvironmentSwitchesTheAidsOnWhenTheCastIsMade) {
    const std::string path = (dir / "env.txt").string();
    ::setenv("ORVANE_DEMO", "", 1);
    ::setenv("ORVANE_STATE", path.c_str(), 1);
    {
        // The variables are read while the cast is being made, so each half of the test needs a
        // new world.
        World w(settings);
        EXPECT_TRUE(w.cast().demo) << "any value, even an empty one";
        EXPECT_TRUE(w.cast().debugLog);
        EXPECT_EQ(w.cast().statePath, path);
    }
    ::unsetenv("ORVANE_DEMO");
    ::unsetenv("ORVANE_STATE");
    {
        World w(settings);
        EXPECT_FALSE(w.cast().demo);
        EXPECT_FALSE(w.cast().debugLog);
        EXPECT_FALSE(w.cast().statePath);
    }
}

TEST_F(CastState, TheDemoBringsTheFirstBuildAndFightForward) {
    struct Case {
        bool demo;
        double build, fight;
    };
    for (const Case c : {Case{true, 4, 5}, Case{false, 24, 14}}) {
        make("snow");
        // Set before the first step, because the timers are compared right after it.
        cast().demo = c.demo;
        stageDock(900);
        step();
        EXPECT_NEAR(cast().nextBuild - cast().clock, c.build, 1e-9);
        EXPECT_NEAR(cast().nextFight - cast().clock, c.fight, 1e-9);
    }
}

} // namespace
