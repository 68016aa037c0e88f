// The resident model: its acts and species, its start values and the geometry that
// places its body, head and hands in the world.
#include "CastFixture.h"

#include <cmath>

namespace {

using Act = Snowman::Act;

TEST(ResidentModel, TheTwentyEightActsKeepTheirOrderAndNames) {
    const char* names[] = {"rise",  "idle",   "walk",   "scoop",    "windup", "recoil", "dizzy",
                           "carried", "air",  "offstage", "fetchHat", "build", "wave",  "sink",
                           "senko", "qing",   "chew",   "pounce",   "shake",  "pound",  "nibble",
                           "gaze",  "binky",  "fly",    "perch",    "forage", "cache",  "dive"};
    // The names array takes its length from its own initialiser, so this count has to match it. If
    // an act were added without a name, the loop below would read past the end.
    static_assert(Snowman::actCount == 28);
    for (int i = 0; i < Snowman::actCount; ++i) {
        EXPECT_EQ(Snowman::actName(static_cast<Act>(i)), names[i]) << "act " << i;
    }
    // Going through every act checks both directions: these seven are busy, and each of the other
    // 21 is not.
    const std::set<Act> busy = {Act::rise, Act::carried, Act::air, Act::offstage, Act::sink, Act::fly, Act::perch};
    for (int i = 0; i < Snowman::actCount; ++i) {
        const Act a = static_cast<Act>(i);
        EXPECT_EQ(Snowman::isBusy(a), busy.count(a) == 1) << names[i];
    }
}

TEST(ResidentModel, EveryScenesResidentsAndTheirFigureCodes) {
    const std::pair<SceneID, Species> table[] = {
        {SceneID::snow, Species::snowman},     {SceneID::countdown, Species::snowman},
        {SceneID::fireworks, Species::yukata}, {SceneID::lunarNewYear, Species::lion},
        {SceneID::midAutumn, Species::rabbit}, {SceneID::sakura, Species::mejiro},
        {SceneID::rain, Species::frog},        {SceneID::autumn, Species::squirrel},
        {SceneID::qixi, Species::magpie},
    };
    for (const auto& [scene, species] : table) EXPECT_EQ(speciesOf(scene), species) << scene.rawValue();
    // The codes are compared exactly, as floats.
    EXPECT_EQ(speciesCode(Species::snowman), 0.f);
    EXPECT_EQ(speciesCode(Species::squirrel), 6.f);
    EXPECT_EQ(speciesCode(Species::magpie), 7.f);
}

TEST(ResidentModel, ANewResidentStandsInThePileAndDrawsItsSeedThenItsSide) {
    auto ledge = std::make_shared<Surface>(Surface::Kind::dock, 0, 15, 15, 0);
    ledge->reset({100, 700, 400, 0});
    std::fill(ledge->h.begin(), ledge->h.end(), 4.f);

    rng.s = 99;
    // The copy is taken before the constructor runs, so it replays the same two numbers. Swapping
    // the draws inside the constructor would swap seed and side and fail here.
    RNG copy = rng;
    const float u1 = copy.unit();
    const float u2 = copy.unit();
    const Snowman m(5, 250, ledge, 10, 7.5f, 2, 3);
    EXPECT_EQ(rng.s, copy.s) << "two draws";
    EXPECT_FLOAT_EQ(m.seed, 100 * u1);
    EXPECT_EQ(m.side, u2 < 0.5f ? -1.f : 1.f);
    // World y grows downward, so adding 1.3 puts the feet below the surface of the pile.
    EXPECT_FLOAT_EQ(m.y, ledge->topAt(250) + 1.3f);
    EXPECT_EQ(m.groundY, m.y);
    EXPECT_EQ(m.surf.lock(), ledge);
    EXPECT_EQ(m.act, Act::idle);
    EXPECT_EQ(m.hopT, -1.f);
    EXPECT_EQ(m.armF.x, -0.45f);
    EXPECT_EQ(m.squash.k, 340.f);

    // Over many births both sides come up about equally.
    int right = 0;
    // Each birth advances the shared generator by two draws. An even split gives 200 of 400 with a
    // standard deviation of 10, so the bounds lie five deviations out.
    for (int i = 0; i < 400; ++i) right += Snowman(i, 250, ledge, 10, 7.5f, 0, 0).side > 0;
    EXPECT_GT(right, 150);
    EXPECT_LT(right, 250);
}

TEST(ResidentModel, LocalPointsMapToTheWorldTurnedScaledAndFlipped) {
    Snowman m;
    m.x = 300;
    m.y = 500;
    // At scale 1 a local unit is 1.3 points, and local up is world minus y: 10 units up from y 500
    // gives 487.
    EXPECT_EQ(m.world({0, 10}), (float2{300, 487}));

    m.scale = 2;
    // The scale multiplies the 1.3: 5 * 1.3 * 2 = 13 points to the right.
    EXPECT_FLOAT_EQ(m.world({5, 0}).x, 313);

    m.scale = 1;
    m.lean.x = 0.5f;  // tilted: local up leans toward -x
    const float2 p = m.world({0, 10});
    EXPECT_NEAR(p.x, 300 - 13 * std::sin(0.5f), 1e-4);
    EXPECT_NEAR(p.y, 500 - 13 * std::cos(0.5f), 1e-4);
}

TEST(ResidentModel, TheHeadSitsOnTheBodyAsTheFigureDrawsIt) {
    Snowman m;
    m.x = 300;
    m.y = 500;
    m.bodyR = 10;
    m.headR = 7.5f;
    // The body's top is at two radii, 20, and the head centre 0.72 head radii above it, 5.4, so
    // 25.4 * 1.3 = 33.02.
    EXPECT_NEAR(m.headCenter().y, 500 - 33.02f, 1e-3);
    EXPECT_EQ(m.headCenter().x, 300);
    EXPECT_NEAR(m.world(m.headTopLocal()).y, 500 - 1.3f * (20 + 12), 1e-3);
    EXPECT_NEAR(m.bodyCenter().y, 500 - 13, 1e-4);

    m.squash.x = 0.5f;  // squashed: the head comes down with the body
    // Half a squash halves the body's height from 20 to 10, while the head's own 5.4 stays whole.
    EXPECT_NEAR(m.headCenter().y, 500 - 1.3f * (10 + 5.4f), 1e-3);
}

TEST(ResidentModel, ASquirrelsHeadGoesFromCrouchedForwardToSittingHigh) {
    Snowman m;
    m.species = Species::squirrel;
    m.bodyR = 6;
    m.side = 1;
    struct Case {
        float up;
        float2 local;
    };
    // The head runs between two poses measured in body radii, with up held to 0..1. For radius 6
    // it goes from (6.48, 7.8) to (1.68, 13.8).
    const Case cases[] = {
        {0, {1.08f * 6, 1.3f * 6}},
        {-0.4f, {1.08f * 6, 1.3f * 6}},  // a spring overshooting below 0 is clamped
        {1, {0.28f * 6, 2.3f * 6}},
        {1.3f, {0.28f * 6, 2.3f * 6}},
    };
    for (const Case& c : cases) {
        m.up.x = c.up;
        EXPECT_NEAR(m.sqHeadLocal().x, c.local.x, 1e-5) << c.up;
        EXPECT_NEAR(m.sqHeadLocal().y, c.local.y, 1e-5) << c.up;
    }
    // The loop left up at 1.3, so it is set back to the crouch before the mirrored side is
    // checked.
    m.up.x = 0;
    m.side = -1;
    EXPECT_NEAR(m.sqHeadLocal().x, -1.08f * 6, 1e-5);
    EXPECT_EQ(m.headCenter(), m.world(m.sqHeadLocal())) << "the squirrel's head centre is its own";
}

TEST(ResidentModel, TheFacingArmIsTheFrontArmOnEitherSide) {
    Snowman m;
    m.x = 0;
    m.y = 0;
    m.bodyR = 10;
    m.armF.x = 1.2f;   // raised
    m.armB.x = -0.8f;  // lowered
    // The angles stay with front and back, not left and right: when side flips, the raised arm
    // must change sides too.
    for (float side : {1.f, -1.f}) {
        m.side = side;
        const float2 front = m.hand(side);
        const float2 back = m.hand(-side);
        // Raised to 1.2 the hand is about 34.3 points above the feet; lowered to -0.8, about 5.4.
        EXPECT_NEAR(front.y, -10 * (1.38f + 1.35f * std::sin(1.2f)) * 1.3f, 1e-3) << side;
        EXPECT_NEAR(back.y, -10 * (1.38f + 1.35f * std::sin(-0.8f)) * 1.3f, 1e-3) << side;
        EXPECT_GT(front.x * side, 0) << "the hand is on its own side";
        EXPECT_LT(back.x * side, 0);
    }
}

TEST(ResidentModel, AChildsHandsHangFromItsShoulders) {
    Snowman m;
    m.species = Species::yukata;
    m.x = 0;
    m.y = 0;
    m.bodyR = 9;
    m.side = -1;
    // The droop is 0.6, so this arm ends at angle 0 and reaches its full 0.95 body radii sideways.
    m.armF.x = 0.6f;  // level once the sleeve's own droop is taken off
    m.armB.x = -0.45f;
    const float2 front = m.kidHand(-1);
    EXPECT_NEAR(front.x, -1.3f * 9 * (0.57f + 0.95f), 1e-3);
    EXPECT_NEAR(front.y, -1.3f * (2 * 9 - 2), 1e-3);
    const float2 back = m.kidHand(1);
    // The back arm has the same droop taken off: -0.45 - 0.6 = -1.05, which hangs the hand below
    // the shoulder.
    EXPECT_NEAR(back.x, 1.3f * 9 * (0.57f + 0.95f * std::cos(-1.05f)), 1e-3);
    EXPECT_NEAR(back.y, -1.3f * (18 + 0.95f * 9 * std::sin(-1.05f) - 2), 1e-3);
}

TEST(ResidentModel, ALionsMouthRisesAndDrawsBackAsItRears) {
    Snowman m;
    m.species = Species::lion;
    m.x = 100;
    m.y = 400;
    m.bodyR = 6.6f;
    m.headR = 12.6f;
    m.side = 1;
    const float2 level = m.lionMouth();
    // Level, the mouth is 0.45 head radii below the head centre, about 7.4 points.
    EXPECT_NEAR(level.y, m.headCenter().y + 1.3f * 0.45f * 12.6f, 1e-3);
    m.rear.x = 1;
    const float2 reared = m.lionMouth();
    // A full rear lifts the mouth 15 local units, 19.5 points, and draws it back 2.25, about 2.9
    // points, against the facing side.
    EXPECT_NEAR(level.y - reared.y, 1.3f * 15, 1e-3);
    EXPECT_NEAR(level.x - reared.x, 1.3f * 2.25f, 1e-3);
}

} // namespace
