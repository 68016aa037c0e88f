// What the overlay's renderer leaves unmade until a frame needs it: the programs that
// draw every kind at once, and the label atlas's storage.
#include "RenderFixture.h"
#include "StagedDesk.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "render/LabelAtlas.h"
#include "render/RetainedFrame.h"
#include "render/ShaderBindings.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <GL/glcorearb.h>

#include <malloc.h>

#include <algorithm>

namespace {

// A parameter of a texture's first level (its width, its internal format...).
GLint levelParameter(unsigned texture, GLenum name) {
    GLint bound = 0, value = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return value;
}

int levelWidth(unsigned texture) { return levelParameter(texture, GL_TEXTURE_WIDTH); }
GLint internalFormat(unsigned texture) { return levelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT); }

}  // namespace

// A renderer that makes its programs as the frames ask draws the staged snowy desktop
// (flakes of every kind, piles, snowmen, the Dock's lights) byte for byte as one that
// made them all at the start, and never makes the programs for every kind.
TEST_F(RenderTest, ProgramsMadeOnDemandDrawTheSamePictures) {
    StagedDesk desk("snow", 11, 0);
    World& world = *desk.world;
    int& step = desk.step;
    auto lean = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(lean);
    const WorldRect& rect = desk.rect;
    const int W = desk.W, H = desk.H;
    RetainedFrame a, b;
    FrameArena arenaA, arenaB;
    for (int frame = 0; frame < 3; ++frame) {
        for (int k = 0; k < 20 * 60; ++k, ++step) world.advance(step / 60.0);
        a.invalidate();
        b.invalidate();
        a.draw(*renderer(), world.frame, arenaA, rect, 1, W, H);
        b.draw(*lean, world.frame, arenaB, rect, 1, W, H);
        const std::vector<uint8_t> pa = a.picture()->readBGRA(), pb = b.picture()->readBGRA();
        size_t differ = 0, lit = 0;
        for (size_t i = 0; i < pa.size(); ++i) {
            differ += pa[i] != pb[i];
            lit += pa[i] != 0;
        }
        EXPECT_GT(lit, 0u) << "nothing drawn at " << step / 60 << " s";
        EXPECT_EQ(differ, 0u) << "bytes that differ at " << step / 60 << " s";
    }
    EXPECT_EQ(lean->flakePSO, 0u);
    EXPECT_EQ(lean->pilePSO, 0u);
    EXPECT_EQ(lean->spritePSO, 0u);
    EXPECT_EQ(lean->figurePSO, 0u);
    EXPECT_EQ(lean->starPSO, 0u) << "no firework in the snow";
    EXPECT_EQ(lean->labelPSO, 0u) << "no text in the snow";

    // The first frame with stars makes their program and draws them as a renderer
    // that had it from the start.
    FrameRecords f;
    StarGPU s;
    s.a = {40, 60, 30, -20};
    s.b = {0, 2, 2.2f, 30};
    s.c = {1, 0.5f, 0.2f, 1};
    s.d = {1, 0.5f, 0.2f, 2};
    s.e = {0, 0, 0, 2.5f};
    f.gStars = {s};
    f.fireworksClock = 0.4;
    std::vector<uint8_t> pictures[2];
    Renderer* both[2] = {renderer().get(), lean.get()};
    for (int i = 0; i < 2; ++i) {
        auto target = OffscreenTarget::create(96, 96);
        ASSERT_TRUE(target);
        target->bind();
        target->clear(0, 0, 0, 0);
        FrameArena arena;
        both[i]->encode(f, arena, WorldRect{0, 0, 96, 96}, 1);
        pictures[i] = target->readBGRA();
    }
    EXPECT_NE(lean->starPSO, 0u);
    EXPECT_GT(std::count_if(pictures[1].begin(), pictures[1].end(), [](uint8_t v) { return v != 0; }), 0);
    EXPECT_EQ(pictures[0], pictures[1]);
}

// Variants drawn with their family's shared vertex stage draw the same bytes as
// variants linked whole, in scenes of flakes, piles, snowmen, lights, leaves and
// festive sprites.
TEST_F(RenderTest, SharedVertexStagesDrawTheSamePictures) {
    for (const char* scene : {"snow", "autumn", "lunarNewYear"}) {
        SCOPED_TRACE(scene);
        StagedDesk desk(scene, 7, 0);
        auto shared = Renderer::create(Renderer::Programs::onDemand);
        auto linked = Renderer::create(Renderer::Programs::onDemand);
        ASSERT_TRUE(shared && linked);
        linked->setSharedVertexStages(false);
        RetainedFrame a, b;
        FrameArena arenaA, arenaB;
        for (int frame = 0; frame < 2; ++frame) {
            for (int k = 0; k < 15 * 60; ++k, ++desk.step) desk.world->advance(desk.step / 60.0);
            a.draw(*shared, desk.world->frame, arenaA, desk.rect, 1, desk.W, desk.H);
            b.draw(*linked, desk.world->frame, arenaB, desk.rect, 1, desk.W, desk.H);
            const std::vector<uint8_t> pa = a.picture()->readBGRA(), pb = b.picture()->readBGRA();
            EXPECT_GT(std::count_if(pa.begin(), pa.end(), [](uint8_t v) { return v != 0; }), 0);
            size_t differ = 0;
            for (size_t i = 0; i < pa.size(); ++i) differ += pa[i] != pb[i];
            EXPECT_EQ(differ, 0u) << "bytes that differ at " << desk.step / 60 << " s";
        }
        // The same variants either way, with fewer vertex stages than variants.
        const size_t stages = shared->sharedVertexStages();
        EXPECT_GT(stages, 0u);
        EXPECT_EQ(shared->liveVariants(), linked->liveVariants() + stages);
        EXPECT_EQ(linked->sharedVertexStages(), 0u);
    }
    auto r = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(r);
    for (int kinds : {FlakeFamily::crystal, FlakeFamily::dot, FlakeFamily::blob})
        ASSERT_NE(r->variant(Renderer::Family::flake, kinds), 0u);
    EXPECT_EQ(r->sharedVertexStages(), 1u) << "the flake variants do not share their vertex stage";
}

// A variant that no frame has drawn with for a while gives its program back, and
// so does the occluder mask's when the windows stay put; the next frame that needs
// one makes it again (from its binary) and draws the same.
TEST_F(RenderTest, IdleVariantsAreReleasedAndComeBackDrawingTheSame) {
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    rng.s = 11;
    World world(settings);
    staged::threeWindows(world);
    for (int k = 1; k <= 20 * 60; ++k) world.advance(k / 60.0);
    auto lean = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(lean);
    const Rect screen = world.desk.screens.at(0);
    const WorldRect rect{screen.x, screen.y, screen.w, screen.h};
    auto target = OffscreenTarget::create(int(screen.w), int(screen.h));
    ASSERT_TRUE(target);
    FrameArena arena;
    auto picture = [&](const FrameRecords& frame) {
        target->clear(0, 0, 0, 0);
        lean->encode(frame, arena, rect, 1);
        return target->readBGRA();
    };

    const std::vector<uint8_t> first = picture(world.frame);
    const size_t made = lean->liveVariants();
    ASSERT_GT(made, 2u) << "flakes, piles and snowmen each draw with variants";
    const unsigned crystal = lean->variant(Renderer::Family::flake, FlakeFamily::crystal);
    ASSERT_NE(crystal, 0u);
    const size_t live = lean->liveVariants();

    // Frames of nothing: each variant drawn last before them goes, once.
    const FrameRecords empty;
    const uint64_t idle = Renderer::kVariantIdleFrames + Renderer::kVariantSweepFrames;
    auto nothing = [&] { lean->encode(empty, arena, rect, 1); };
    for (uint64_t i = 0; i + 1 < Renderer::kVariantIdleFrames; ++i) nothing();
    EXPECT_EQ(lean->liveVariants(), live) << "released before their time";
    for (uint64_t i = Renderer::kVariantIdleFrames; i <= idle; ++i) nothing();
    EXPECT_EQ(lean->liveVariants(), 0u);
    EXPECT_FALSE(glIsProgram(crystal)) << "the program is deleted, not kept";

    const std::vector<uint8_t> again = picture(world.frame);
    EXPECT_EQ(lean->liveVariants(), made);
    EXPECT_GT(std::count_if(again.begin(), again.end(), [](uint8_t v) { return v != 0; }), 0);
    EXPECT_TRUE(again == first) << "a variant made again draws otherwise";
}

// A variant idle since another of its family was made (a snowman's old set of
// hats) goes at the first sweep after a whole sweep idle; the one made after it,
// and an idle variant of a family that made nothing since, keep theirs.
TEST_F(RenderTest, AVariantReplacedByAnotherOfItsFamilyGoesSoon) {
    auto lean = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(lean);
    auto target = OffscreenTarget::create(32, 32);
    ASSERT_TRUE(target);
    target->bind();
    FrameArena arena;
    auto nothing = [&] { lean->encode(FrameRecords{}, arena, WorldRect{0, 0, 32, 32}, 1); };
    const unsigned crystal = lean->variant(Renderer::Family::flake, FlakeFamily::crystal);
    const unsigned pile = lean->variant(Renderer::Family::pile, 1);
    ASSERT_NE(crystal, 0u);
    ASSERT_NE(pile, 0u);
    nothing();
    const unsigned dot = lean->variant(Renderer::Family::flake, FlakeFamily::dot);
    ASSERT_NE(dot, 0u);
    for (uint64_t i = 0; i < 2 * Renderer::kVariantSweepFrames; ++i) nothing();
    EXPECT_FALSE(glIsProgram(crystal)) << "the replaced variant is kept";
    EXPECT_TRUE(glIsProgram(dot)) << "the variant that replaced it went too";
    EXPECT_TRUE(glIsProgram(pile)) << "a variant no other replaced went before its time";
}

// The compiler's own state (in Mesa its built-in functions, megabytes) is given
// back with the first frame after a compile, not kept for the renderer's life.
TEST_F(RenderTest, TheCompilerIsGivenBackAfterTheFrameThatCompiled) {
    auto lean = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(lean);
    ASSERT_NE(lean->variant(Renderer::Family::flake, FlakeFamily::crystal), 0u);
    const size_t compiling = mallinfo2().uordblks;
    auto target = OffscreenTarget::create(32, 32);
    ASSERT_TRUE(target);
    target->bind();
    FrameArena arena;
    lean->encode(FrameRecords{}, arena, WorldRect{0, 0, 32, 32}, 1);
    const size_t drawing = mallinfo2().uordblks;
    EXPECT_GT(double(compiling) - double(drawing), 2e6) << "heap in use: " << compiling << " while compiling, "
                                                         << drawing << " after a frame";
}

// The atlas's texture gets its storage, one byte a pixel, with the first text that
// fits, not before, and the texture bound at the time stays bound.
TEST_F(RenderTest, AtlasStorageComesWithTheFirstText) {
    auto atlas = LabelAtlas::create();
    ASSERT_TRUE(atlas);
    EXPECT_FALSE(atlas->stored());
    EXPECT_EQ(levelWidth(atlas->texture()), 0);
    EXPECT_FALSE(atlas->entry(LabelSpec::brush("冬", 700, false))) << "too large to place";
    EXPECT_EQ(levelWidth(atlas->texture()), 0) << "a text that cannot be placed stores nothing";

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_TRUE(atlas->entry(LabelSpec::brush("冬", 20, false)));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
    EXPECT_TRUE(atlas->stored());
    EXPECT_EQ(levelWidth(atlas->texture()), LabelAtlas::W);
    // A byte a pixel (the text's coverage), a quarter of four channels.
    EXPECT_EQ(internalFormat(atlas->texture()), GL_R8);
}

// The occluder mask holds indices in a byte a pixel while they count exactly there,
// and in full floats from the first frame with more occluders than that on.
TEST_F(RenderTest, OccluderMaskIsBytesUntilIndicesOutgrowThem) {
    auto target = OffscreenTarget::create(64, 48);
    ASSERT_TRUE(target);
    target->bind();
    FrameArena arena;
    FrameRecords frame;
    frame.gOcc = {{10, 10, 30, 20}};
    renderer()->encode(frame, arena, WorldRect{0, 0, 64, 48}, 1);
    ASSERT_NE(renderer()->occluderMask(), 0u);
    EXPECT_EQ(internalFormat(renderer()->occluderMask()), GL_R8);

    frame.gOcc.assign(Renderer::kByteIndices, float4{10, 10, 30, 20});
    renderer()->encode(frame, arena, WorldRect{0, 0, 64, 48}, 1);
    EXPECT_EQ(internalFormat(renderer()->occluderMask()), GL_R8) << "every index still exact";
    frame.gOcc.push_back({10, 10, 30, 20});
    renderer()->encode(frame, arena, WorldRect{0, 0, 64, 48}, 1);
    EXPECT_EQ(internalFormat(renderer()->occluderMask()), GL_R32F);
    frame.gOcc.resize(1);
    renderer()->encode(frame, arena, WorldRect{0, 0, 64, 48}, 1);
    EXPECT_EQ(internalFormat(renderer()->occluderMask()), GL_R32F) << "the mask does not narrow again";
}

// Every index keeps exact, up to the last of as many occluders as a byte counts
// and past that in full floats: a pile hides behind the first `rank` entries only,
// the last one among them or not. (A renderer of its own: the mask never narrows.)
TEST_F(RenderTest, OccluderMaskKeepsTheLastIndexExact) {
    for (size_t count : {Renderer::kByteIndices, Renderer::kByteIndices + 1}) {
        auto lean = Renderer::create(Renderer::Programs::onDemand);
        ASSERT_TRUE(lean);
        for (bool hidden : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + " occluders, rank " + (hidden ? "past" : "before") + " the last");
            FrameRecords f;
            PileGPU p;
            p.p0 = {12, 50, 40, 0};
            p.p1 = {0, 12, float(count - 1) + (hidden ? 1 : 0), 2};
            p.p2 = {1, 0, 0.37f, 0};
            f.gPiles = {p};
            f.gHeights.assign(40, 6);
            f.gOcc.assign(count, float4{-1000, -1000, 10, 10});
            f.gOcc.back() = {0, 40, 30, 24};  // over the pile's left end
            auto target = OffscreenTarget::create(64, 64);
            ASSERT_TRUE(target);
            target->bind();
            target->clear(0, 0, 0, 0);
            FrameArena arena;
            lean->encode(f, arena, WorldRect{0, 0, 64, 64}, 1);
            const std::vector<uint8_t> px = target->readBGRA();
            auto alpha = [&](int x, int y) { return px[(size_t(y) * 64 + x) * 4 + 3]; };
            EXPECT_EQ(alpha(20, 47) == 0, hidden);
            EXPECT_GT(alpha(45, 47), 0) << "no occluder there";
        }
        EXPECT_EQ(internalFormat(lean->occluderMask()), count > Renderer::kByteIndices ? GL_R32F : GL_R8);
    }
}

// The lean renderer loads the moon's and the Milky Way's pictures with the first
// sprite that draws one, and draws it as a renderer that had them from the start.
TEST_F(RenderTest, PicturesComeWithTheFirstSpriteThatDrawsThem) {
    auto lean = Renderer::create(Renderer::Programs::onDemand);
    ASSERT_TRUE(lean);
    std::vector<uint8_t> pictures[2];
    Renderer* both[2] = {renderer().get(), lean.get()};
    for (const auto& list : {std::vector<SpriteGPU>{sprite(SK::skyRect, 0, 0, 0, {0, 0.1f, 0.2f, 0.3f}, {96, 96, 0, 0})},
                             std::vector<SpriteGPU>{sprite(SK::moon, 48, 48, 14)}}) {
        const bool moon = list[0].b.x == rawValue(SK::moon);
        if (!moon) {
            EXPECT_EQ(lean->moonTex(), 0u);
        }
        for (int i = 0; i < 2; ++i) {
            auto target = OffscreenTarget::create(96, 96);
            ASSERT_TRUE(target);
            target->bind();
            target->clear(0, 0, 0, 0);
            FrameRecords f;
            f.gFront = list;
            FrameArena arena;
            both[i]->encode(f, arena, WorldRect{0, 0, 96, 96}, 1);
            pictures[i] = target->readBGRA();
        }
        EXPECT_EQ(lean->moonTex() != 0, moon) << "loaded with the moon, not before";
        EXPECT_EQ(lean->skyTex() != 0, moon);
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}
